// Shows one social page in a window of its own, for looking at it while
// developing. Point ZLDK_API_HOST and ZLDK_EXTRA_CA_FILE at a running
// stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   social_preview --page friends|groups|dm|group [--token TOK] [--me NAME]
//                  [--search TEXT] [--peer USER_ID --peer-name NAME]
//                  [--group ID --group-name NAME] [--pick FILE] [--text TEXT]
//                  [--invite-dialog] [--x X] [--width W] [--height H] [--dark]
//                  [--screenshot FILE --after MS]
//
// --pick puts FILE on the chat's picked line (the picker answers with it);
// --text types into the chat's field; --invite-dialog opens "邀请成员" for the
// first group (a dialog is a window of its own: take the screen, not --screenshot).

#include "dev_support.h"
#include "pages/social/direct_chat_page.h"
#include "pages/social/friends_and_dm_page.h"
#include "pages/social/group_chat_page.h"
#include "pages/social/my_groups_page.h"
#include "pages/social/social_lazy_list.h"
#include "platform/detached_task.h"
#include "services/social/direct_chat_page_state.h"
#include "services/social/group_chat_page_state.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace zl;

// Builds one social page from the command line, drives it through its own widgets and runs the
// event loop until the page ends. --page picks the branch, and a name it doesn't know gives the
// friends page. Each branch leaves its page in `shown`, so the window, the quit on `finished`, the
// move and the screenshot are handled once at the end. Text and the attach click go in before the
// window shows; the search and invite clicks wait on timers, which fire only once the loop runs.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("social_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(2500);
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("friends, groups, dm or group."), QStringLiteral("page"),
                                  QStringLiteral("friends"));
    const QCommandLineOption token(QStringLiteral("token"), QStringLiteral("The token the page acts with."), QStringLiteral("token"),
                                   QStringLiteral("tok-demo"));
    const QCommandLineOption me(QStringLiteral("me"), QStringLiteral("The signed-in user name."), QStringLiteral("name"),
                                QStringLiteral("demo"));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Search for TEXT once shown."), QStringLiteral("text"));
    const QCommandLineOption peer(QStringLiteral("peer"), QStringLiteral("The direct chat's friend id."), QStringLiteral("id"),
                                  QStringLiteral("u-admin"));
    const QCommandLineOption peerName(QStringLiteral("peer-name"), QStringLiteral("The friend's name."), QStringLiteral("name"),
                                      QStringLiteral("admin"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("The group chat's id."), QStringLiteral("id"),
                                   QStringLiteral("grp-web-101"));
    const QCommandLineOption groupName(QStringLiteral("group-name"), QStringLiteral("The group's name."), QStringLiteral("name"),
                                       QStringLiteral("Web 安全入门小组"));
    const QCommandLineOption pick(QStringLiteral("pick"), QStringLiteral("Pick FILE in the chat."), QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Type TEXT into the chat's field."), QStringLiteral("text"));
    const QCommandLineOption inviteDialog(QStringLiteral("invite-dialog"), QStringLiteral("Open the invite dialog."));
    const QCommandLineOption x(QStringLiteral("x"), QStringLiteral("Move the window to X."), QStringLiteral("x"));
    parser.addOptions({page, token, me, search, peer, peerName, group, groupName, pick, text, inviteDialog, x, common.signIn,
                       common.width, common.height, common.dark, common.screenshot, common.after});
    parser.process(app);
    common.prepare(parser);

    const QString which = parser.value(page);
    RoutePage *shown = nullptr;
    if (which == u"groups") {
        auto *groups = new MyGroupsPage(parser.value(token), parser.value(me));
        shown = groups;
        if (parser.isSet(inviteDialog)) {
            auto *poll = new QTimer(groups);
            poll->setInterval(100);
            // The invite button is pressed only after the group list has loaded, checked every 100
            // ms. The timer is a child of the page and the page is the connection's context, so
            // deleting the page ends the polling.
            QObject::connect(poll, &QTimer::timeout, groups, [groups, poll] {
                if (groups->state()->loadingGroups())
                    return;
                // Stopped before the click: if the click ran a dialog with an event loop of its
                // own, a further tick would press the button again.
                poll->stop();
                // Found by object name, so renaming the button in the page makes this lookup give
                // null. Nothing is clicked then, and there is no second try because the timer has
                // already stopped.
                if (auto *invite = groups->findChild<QPushButton *>(QStringLiteral("groupsInvite")))
                    invite->click();
            });
            poll->start();
        }
    } else if (which == u"dm" || which == u"group") {
        // Held as base pointers so that --pick and --text below work the same for both kinds of
        // chat. Each branch keeps its own `s` as well, because the page's constructor is given the
        // derived type.
        SocialChatPage *chat = nullptr;
        SocialChatState *state = nullptr;
        if (which == u"dm") {
            auto *s = new DirectChatPageState(parser.value(token), parser.value(peer), parser.value(peerName), parser.value(me));
            state = s;
            chat = new DirectChatPage(s);
        } else {
            auto *s = new GroupChatPageState(parser.value(token), parser.value(group), parser.value(groupName), parser.value(me));
            state = s;
            chat = new GroupChatPage(s);
        }
        if (parser.isSet(pick)) {
            const QString file = parser.value(pick);
            // Must be set before the click, which would otherwise ask the picker in place until
            // then. `file` lives in the lambda and not in the coroutine's frame; a QCoro task
            // starts at once and nothing is awaited here, so it is read during the call. A
            // co_await added before it would need the lambda to outlive the wait.
            state->setPicker([file]() -> QCoro::Task<QString> { co_return file; });
            chat->attachButton()->click();
        }
        if (parser.isSet(text))
            chat->field()->setPlainText(parser.value(text));
        shown = chat;
    } else {
        auto *friends = new FriendsAndDmPage(parser.value(token), parser.value(me));
        shown = friends;
        if (parser.isSet(search)) {
            friends->searchField()->setText(parser.value(search));
            // The text is in the field at once, but the search starts 300 ms into the event loop,
            // when the page is already on screen.
            QTimer::singleShot(300, friends, [friends] { friends->searchButton()->click(); });
        }
    }
    QObject::connect(shown, &RoutePage::finished, &app, &QApplication::quit);
    common.show(*shown, QStringLiteral("social_preview · ") + which, parser);
    // Done after the window is shown, keeping the height it was given: with y at 40, --x 100 moves
    // it to (100, 40). Text that is no number counts as 0, the left edge.
    if (parser.isSet(x))
        shown->move(parser.value(x).toInt(), shown->y());
    common.scheduleScreenshot(*shown, parser);
    const int status = app.exec();
    // The page has no parent to delete it, and a widget must be gone before `app` is destroyed at
    // the end of main.
    delete shown;
    return status;
}
