// Shows the shell on its home tab in a window of its own, for looking at the
// home page while developing. Point ZLDK_API_HOST, ZLDK_WEB_HOST and
// ZLDK_EXTRA_CA_FILE at a running stand-in platform and ZLDK_DATA_DIR at a
// scratch folder.
//
//   home_preview [--sign-in TOKEN] [--width W] [--height H] [--dark] [--preload]
//                [--force-mobile] [--hover] [--more] [--project] [--scroll-forum]
//                [--forum-more] [--forum-create] [--forum-moderate] [--forum-thread ID]
//                [--blog-create] [--manage-topics] [--scroll-topics] [--scroll-projects] [--demo]
//                [--blog-post ID [--blog-edit] [--narrow]] [--competition URL]
//                [--screenshot FILE --after MS]

#include "dev_support.h"
#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_editor_page.h"
#include "pages/community/home/article_section.h"
#include "pages/community/home/home_page.h"
#include "pages/community/home/home_page_navigator.h"
#include "platform/detached_task.h"
#include "services/community/blog_detail_page_state.h"
#include "services/community/blog_editor_page_state.h"
#include "services/community/my_home_page_state.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/startup/bootstrap_preload_store.h"
#include "shell/main_shell.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QScrollArea>
#include <QTimer>

using namespace zl;

// Stores the settings and sign-in first, builds the shell from them, then polls until the home
// page has its data and carries out the requested actions once. The actions are independent checks
// in a fixed order, so several options can be combined.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("home_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(3000);
    const QCommandLineOption preload(QStringLiteral("preload"), QStringLiteral("Run the launch preload first."));
    const QCommandLineOption forceMobile(QStringLiteral("force-mobile"), QStringLiteral("Force the mobile form."));
    const QCommandLineOption hover(QStringLiteral("hover"), QStringLiteral("Preview the first post once loaded."));
    const QCommandLineOption more(QStringLiteral("more"), QStringLiteral("Open the full blog list once loaded."));
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("Open the first project's dialog."));
    const QCommandLineOption scrollForum(QStringLiteral("scroll-forum"), QStringLiteral("Scroll to the forum section."));
    const QCommandLineOption forumMore(QStringLiteral("forum-more"), QStringLiteral("Open the full forum list."));
    const QCommandLineOption forumCreate(QStringLiteral("forum-create"), QStringLiteral("Open the new-thread dialog."));
    const QCommandLineOption forumModerate(QStringLiteral("forum-moderate"), QStringLiteral("Open the moderation dialog."));
    const QCommandLineOption forumThread(QStringLiteral("forum-thread"), QStringLiteral("Open a forum thread."),
                                         QStringLiteral("id"));
    const QCommandLineOption blogCreate(QStringLiteral("blog-create"), QStringLiteral("Open the blog post dialog."));
    const QCommandLineOption manageTopics(QStringLiteral("manage-topics"),
                                          QStringLiteral("Open topic management (without the administrator check)."));
    const QCommandLineOption scrollTopics(QStringLiteral("scroll-topics"), QStringLiteral("Scroll to the topic strip."));
    const QCommandLineOption scrollProjects(QStringLiteral("scroll-projects"),
                                            QStringLiteral("Scroll to the project updates."));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Demo mode (the strip turns every 2.6 s)."));
    const QCommandLineOption blogPost(QStringLiteral("blog-post"), QStringLiteral("Open a blog post."),
                                      QStringLiteral("id"));
    const QCommandLineOption blogEdit(QStringLiteral("blog-edit"),
                                      QStringLiteral("Then open its editor in preview (needs the rights)."));
    const QCommandLineOption narrow(QStringLiteral("narrow"), QStringLiteral("Set the narrow desktop content setting."));
    const QCommandLineOption competition(QStringLiteral("competition"),
                                         QStringLiteral("Set the competition address and open its page."),
                                         QStringLiteral("url"));
    parser.addOptions({common.signIn, common.width, common.height, common.dark, preload, forceMobile, hover, more,
                       project, scrollForum, forumMore, forumCreate, forumModerate, forumThread, blogCreate,
                       manageTopics, scrollTopics, scrollProjects, demo, blogPost, blogEdit, narrow, competition, common.screenshot,
                       common.after});
    // Handles --help and unknown options by exiting, so nothing below has to deal with a failed
    // parse.
    parser.process(app);
    // Stores the --sign-in token, so it must run before the auth store is loaded further down.
    common.prepare(parser);

    // Starts from defaults and sets each switch from its option, so a flag left out on this run is
    // off even if an earlier run had turned it on.
    AppConfig config;
    config.defaultLaunchPage = QStringLiteral("home");
    config.forceMobileHome = parser.isSet(forceMobile);
    config.globalDemoMode = parser.isSet(demo);
    // Applies to the whole run and does not depend on --blog-post, although the usage text lists
    // the two together.
    config.narrowDesktopContent = parser.isSet(narrow);
    config.competitionSpecialUrl = parser.value(competition);
    config.themeMode = parser.isSet(common.dark) ? QStringLiteral("dark") : QStringLiteral("light");
    // Waits for the save to finish, because the shell built below should start with these
    // settings.
    QCoro::waitFor(AppConfigStore().save(config));

    MainShell::Fields fields;
    fields.auth = QCoro::waitFor(AuthStore().load());
    // Runs to the end before the shell exists, so the page can be given its data at construction.
    // Without the option the page loads for itself and the timer below waits for it.
    if (parser.isSet(preload))
        fields.homePreload = QCoro::waitFor(BootstrapPreloadStore::instance().preloadHome());
    MainShell shell(fields);
    common.show(shell, QStringLiteral("主页"), parser);

    auto *poll = new QTimer(&shell);
    poll->setInterval(100);
    // The pointer to the timer is captured by value and everything else by reference; main() stays
    // in app.exec() while the timer runs, so the references hold.
    QObject::connect(poll, &QTimer::timeout, &shell, [&, poll] {
        MyHomePage *home = shell.homePage();
        // The page, its article section and the base data can each be missing at first, and the
        // actions below use all three without checking again. A tick that comes too early simply
        // leaves it to the next.
        if (!home || !home->articleSection() || !home->state()->base())
            return;
        // Stopped before the first action, so the actions happen once even if one of them lets
        // events through.
        poll->stop();
        MyHomePageState *state = home->state();
        // The blog list is checked separately because the gate above covers only the base data,
        // and first() needs a list that is not empty. If there are no posts at this moment the
        // option does nothing; it is not tried again.
        if (parser.isSet(hover) && state->blog() && !state->blog()->posts.items.isEmpty())
            home->articleSection()->hover()->enterRow(state->blog()->posts.items.first().id);
        // The page actions are coroutines started detached, so the tick does not wait for one to
        // finish before it starts the next.
        if (parser.isSet(more))
            runDetached(state->_openBlogMorePage(), QStringLiteral("home_preview.more"));
        if (parser.isSet(scrollForum))
            QTimer::singleShot(800, home, [home] {
                if (QWidget *forum = home->findChild<QWidget *>(QStringLiteral("forumSection")))
                    home->scrollArea()->ensureWidgetVisible(forum, 0, 0);
            });
        if (parser.isSet(forumMore))
            runDetached(state->_openForumMorePage(state->forum() && state->forum()->isAdmin, state->forumMorePage()),
                        QStringLiteral("home_preview.forumMore"));
        if (parser.isSet(forumCreate))
            runDetached(state->_openCreateForumDialog(), QStringLiteral("home_preview.forumCreate"));
        if (parser.isSet(forumModerate))
            runDetached(state->_openForumModerationDialog(), QStringLiteral("home_preview.forumModerate"));
        if (parser.isSet(forumThread)) {
            // Only the id is filled in, since that is all the command line provides; the other
            // fields keep their defaults.
            ZeltoForumThread thread;
            thread.id = parser.value(forumThread);
            runDetached(state->_openForumThreadDetail(thread), QStringLiteral("home_preview.forumThread"));
        }
        if (parser.isSet(blogCreate))
            runDetached(state->_openCreateBlogDialog(), QStringLiteral("home_preview.blogCreate"));
        if (parser.isSet(manageTopics))
            runDetached(home->navigator()->openTopicManage(home->fields().narrowDesktopContent),
                        QStringLiteral("home_preview.manageTopics"));
        if (parser.isSet(scrollTopics))
            QTimer::singleShot(800, home, [home] {
                if (home->topicSection())
                    home->scrollArea()->ensureWidgetVisible(home->topicSection(), 0, 40);
            });
        if (parser.isSet(blogPost)) {
            runDetached(state->open({MyHomePageState::OpenRequest::Kind::article, parser.value(blogPost)}),
                        QStringLiteral("home_preview.blogPost"));
            // Read only inside --blog-post, as there is no post to edit without it. Opening the
            // post is asynchronous, so a second timer follows the pages as they appear.
            if (parser.isSet(blogEdit)) {
                auto *wait = new QTimer(&shell);
                wait->setInterval(100);
                // The timer pointer is copied because this local variable is gone by the first
                // tick; the shell, its parent, keeps the timer itself alive.
                QObject::connect(wait, &QTimer::timeout, &shell, [&shell, wait] {
                    auto *detail = shell.findChild<BlogDetailPage *>();
                    // Looked for before anything else, so that once the editor exists the timer
                    // stops and no second one is opened. Only then can the preview be switched on.
                    if (auto *editor = shell.findChild<BlogEditorPage *>()) {
                        wait->stop();
                        editor->state()->setPreview(true);
                        return;
                    }
                    // Each tick without an editor comes here. The post must have loaded with
                    // editing rights, and openingEditor() keeps later ticks from starting another
                    // opening while one is under way. Without the rights the timer just goes on
                    // ticking.
                    if (detail && detail->state()->canEdit() && !detail->state()->openingEditor())
                        runDetached(detail->state()->openEditor(), QStringLiteral("home_preview.blogEdit"));
                });
                wait->start();
            }
        }
        if (parser.isSet(scrollProjects))
            QTimer::singleShot(800, home, [home] {
                if (QWidget *projects = home->findChild<QWidget *>(QStringLiteral("projectSection")))
                    home->scrollArea()->ensureWidgetVisible(projects, 0, 40);
            });
        if (parser.isSet(competition))
            runDetached(state->_openCompetitionSpecial(), QStringLiteral("home_preview.competition"));
        // The base data is known to be there from the check at the top of the tick, but its
        // project list may be empty, and first() needs at least one entry.
        if (parser.isSet(project) && !state->base()->projects.items.isEmpty())
            runDetached(state->_openProjectDetail(state->base()->projects.items.first()),
                        QStringLiteral("home_preview.project"));
    });
    poll->start();
    // Counts from now and not from the end of the actions, so with slow loading or the 800 ms
    // scrolls --after has to be long enough for them to show in the picture.
    common.scheduleScreenshot(shell, parser);
    return app.exec();
}
