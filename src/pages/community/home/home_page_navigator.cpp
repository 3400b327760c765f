/*
 * Opens the pages and dialogs of the home tab over the host widget and hands results back through
 * QCoro tasks. A page is built, passed to RoutePage::push and awaited; dialogs are awaited in the
 * same way, so the calling coroutine goes on once the task for the opened view is done. Messages
 * from those views go to one snack bar, which their callbacks reach through a QPointer instead of
 * through the navigator, since either may be gone by then.
 */
#include "pages/community/home/home_page_navigator.h"

#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_more_page.h"
#include "pages/community/blog/blog_post_dialog.h"
#include "pages/community/blog/topic_manage_page.h"
#include "pages/community/competition/competition_special_web_view_page.h"
#include "pages/community/forum/forum_detail_page.h"
#include "pages/community/forum/forum_dialogs.h"
#include "pages/community/forum/forum_more_page.h"
#include "pages/community/home/home_views.h"
#include "services/core/time_source.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/route_page.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

HomePageNavigator::HomePageNavigator(QWidget *host) : m_host(host), m_snackBar(new SnackBar(host)) {}

// The project dialog can still be open, with its coroutine waiting, when the navigator goes.
// deleteLater leaves a handler of the dialog that is running time to finish.
HomePageNavigator::~HomePageNavigator()
{
    if (m_projectDialog)
        m_projectDialog->deleteLater();
}

// Shows one article and returns the page's result in three forms: no value when the page left
// none, else true or false. A caller can so tell closing without an answer from an answer of
// false.
QCoro::Task<std::optional<bool>> HomePageNavigator::openArticleDetail(ZeltoArticle article, bool allowLocalFallback,
                                                                      bool narrowDesktopContent)
{
    QPointer<SnackBar> notice(m_snackBar);
    auto *page = new BlogDetailPage(std::move(article), allowLocalFallback, narrowDesktopContent,
                                    [notice](const QString &text) {
                                        if (notice)
                                            notice->showMessage(text);
                                    });
    // The task gets a name and is then moved into the await, as in the methods below;
    // showCreateForumDialog gives the reason for keeping such values out of the await expression.
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    const QVariant result = co_await std::move(pushed);
    // An invalid QVariant would turn into false through toBool, so it has to be caught first.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

QCoro::Task<> HomePageNavigator::openBlogMore(BlogMoreRequest request)
{
    auto *page = new BlogMorePage(std::move(request));
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    // The page's result is dropped; the await just holds the caller until the push is done.
    co_await std::move(pushed);
}

// Builds the project dialog and waits until it is closed. The project is taken by value because
// the coroutine is suspended while the dialog is open and the caller's object may not last that
// long.
QCoro::Task<> HomePageNavigator::showProjectDetail(ZeltoProjectUpdate project)
{
    // The dialog belongs to the host's top-level window, or stands without a parent when there is
    // no host.
    auto *dialog = new QDialog(m_host ? m_host->window() : nullptr);
    dialog->setObjectName(QStringLiteral("projectDialog"));
    PlainText::setWindowTitle(dialog, project.title);
    auto *layout = new QVBoxLayout(dialog);
    QLabel *title = StyleHelper::title(project.title, nullptr, 1.25);
    title->setObjectName(QStringLiteral("projectDialogTitle"));
    layout->addWidget(title);
    auto *content = new QWidget;
    // Wrapped labels need a known width to work out their height; 560 sets the line length for
    // summary and link.
    content->setFixedWidth(560);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    QLabel *summary = StyleHelper::wrappedLabel(project.summary);
    summary->setObjectName(QStringLiteral("projectDialogSummary"));
    body->addWidget(summary);
    body->addSpacing(10);
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(pills, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // The id and status come first, then one pill per tag, with 6 pixels between pills and between
    // lines.
    flow->addWidget(homeviews::metaPill(project.id));
    flow->addWidget(homeviews::metaPill(project.status));
    for (const QString &tag : project.tags)
        flow->addWidget(homeviews::metaPill(tag));
    body->addWidget(pills);
    body->addSpacing(10);
    QLabel *link = StyleHelper::wrappedLabel(project.link);
    link->setObjectName(QStringLiteral("projectDialogLink"));
    // These flags replace the label's defaults, so the address can be marked with the mouse but is
    // not opened by a click.
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(link);
    layout->addWidget(content);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *copy = new QPushButton(QStringLiteral("复制链接"));
    copy->setObjectName(QStringLiteral("projectDialogCopy"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("projectDialogClose"));
    actions->addWidget(copy);
    actions->addWidget(close);
    layout->addLayout(actions);
    const QString address = project.link;
    QPointer<SnackBar> notice(m_snackBar);
    // The dialog is the context, so its raw pointer is valid whenever this runs. It is closed
    // before the notice is shown and not touched afterwards.
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, address, notice] {
        QGuiApplication::clipboard()->setText(address);
        dialog->accept();
        if (notice)
            notice->showMessage(QStringLiteral("项目链接已复制"));
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Noted before the wait begins, so the destructor can reach a dialog that is still open.
    m_projectDialog = dialog;
    QCoro::Task<int> showing = runDialog(dialog);
    co_await std::move(showing);
}

void HomePageNavigator::showNotice(const QString &text)
{
    if (m_snackBar)
        m_snackBar->showMessage(text);
}

QCoro::Task<> HomePageNavigator::openForumMore(ForumMoreRequest request)
{
    auto *page = new ForumMorePage(std::move(request));
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    co_await std::move(pushed);
}

QCoro::Task<> HomePageNavigator::openForumThread(ForumThreadRequest request)
{
    auto *page = new ForumDetailPage(std::move(request));
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    co_await std::move(pushed);
}

QCoro::Task<std::optional<forum::ThreadDraft>> HomePageNavigator::showCreateForumDialog()
{
    // The dialog gets a way to show messages without holding the navigator itself.
    QPointer<SnackBar> notice(m_snackBar);
    QCoro::Task<std::optional<forum::ThreadDraft>> dialog = forumdialogs::createThread(m_host, [notice](const QString &text) {
        if (notice)
            notice->showMessage(text);
    });
    // Named first: GCC 12 frees a value made inside a co_await expression too early.
    std::optional<forum::ThreadDraft> draft = co_await std::move(dialog);
    co_return draft;
}

// The state is borrowed through a plain pointer, so the caller has to keep it alive until this
// task ends. The same holds for showCreateBlogDialog.
QCoro::Task<> HomePageNavigator::showForumModeration(ForumModerationState *state)
{
    QCoro::Task<> dialog = forumdialogs::moderation(m_host, state);
    co_await std::move(dialog);
}

QCoro::Task<bool> HomePageNavigator::showCreateBlogDialog(BlogPostDialogState *state)
{
    QCoro::Task<bool> dialog = BlogPostDialog::run(m_host, state);
    const bool submitted = co_await std::move(dialog);
    co_return submitted;
}

QCoro::Task<> HomePageNavigator::openTopicManage(bool narrowDesktopContent)
{
    auto *page = new TopicManagePage(narrowDesktopContent);
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    co_await std::move(pushed);
}

// The address is taken by value and moved into the page, so the caller need not keep it while the
// page is open.
QCoro::Task<> HomePageNavigator::openCompetitionSpecial(QUrl url, bool demoMode)
{
    auto *page = new CompetitionSpecialWebViewPage(std::move(url), demoMode, TimeSource::system());
    QCoro::Task<QVariant> pushed = RoutePage::push(m_host, page);
    co_await std::move(pushed);
}

} // namespace zl
