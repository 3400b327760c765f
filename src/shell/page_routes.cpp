#include "shell/page_routes.h"

#include "pages/profile/profile_page.h"
#include "pages/question_bank/question_sheet.h"
#include "pages/question_bank/question_submission_hooks.h"
#include "pages/social/friends_and_dm_page.h"
#include "pages/social/my_groups_page.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "shell/main_shell.h"
#include "widgets/common/route_page.h"

namespace zl {

namespace {

void openWorkspace(QWidget *host, const ZeltoQuestion &question, const ZeltoQuestionRuntimeItem &runtimeItem)
{
    auto *page = new QuestionSolvingWorkspacePage(question, runtimeItem);
    if (MainShell *shell = MainShell::enclosing(host)) {
        QObject::connect(page, &QuestionSolvingWorkspacePage::backRequested, shell,
                         [shell, page] { shell->popRoute(page); });
        shell->pushRoute(page);
        return;
    }
    // Outside the shell (developer previews): a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(page, &QuestionSolvingWorkspacePage::backRequested, page, &QWidget::close);
    page->resize(host ? host->window()->size() : QSize(1280, 800));
    page->show();
}

// Pages opened from the home tab stack over the tabs of their shell.
QCoro::Task<QVariant> pushInShell(QWidget *host, RoutePage *page)
{
    if (MainShell *shell = MainShell::enclosing(host)) {
        QCoro::Task<QVariant> pushed = shell->pushRouteForResult(page);
        co_return co_await std::move(pushed);
    }
    QCoro::Task<QVariant> window = RoutePage::pushAsWindow(host, page);
    co_return co_await std::move(window);
}

} // namespace

void installPageRoutes()
{
    QuestionSubmissionHooks::install();
    RoutePage::setPusher(&pushInShell);
    // The profile's two social entries open the social pages with the
    // token and the user name they hand over.
    if (!ProfilePage::socialHooks().friendsAndDm) {
        ProfilePage::setSocialHooks({
                .friendsAndDm = [](const QString &token, const QString &name) -> RoutePage * {
                    return new FriendsAndDmPage(token, name);
                },
                .myGroups = [](const QString &token, const QString &name) -> RoutePage * {
                    return new MyGroupsPage(token, name);
                },
        });
    }
    QuestionSheetHooks hooks = QuestionSheet::hooks();
    if (hooks.startTraining)
        return;
    hooks.startTraining = &openWorkspace;
    QuestionSheet::setHooks(std::move(hooks));
}

} // namespace zl
