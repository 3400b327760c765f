/*
 * Records each page, notice or dialog the home state asks for, and answers at once from fields the
 * test has set. quietHome() wires such a navigator to a started state and clears the server's
 * recordings, so that later counts hold only the test's own requests.
 */
#include "home_fixture.h"

#include "fake_platform.h"

#include <QCoroTask>

namespace zl::test {

QCoro::Task<std::optional<bool>> FakeHomeNavigator::openArticleDetail(ZeltoArticle article, bool, bool)
{
    mark();
    log << QStringLiteral("detail:") + article.id;
    co_return detailResult;
}

QCoro::Task<> FakeHomeNavigator::openBlogMore(BlogMoreRequest request)
{
    // Logged before the request is moved into the callback below.
    log << QStringLiteral("more:%1/%2/%3").arg(request.page).arg(request.topicId, request.query);
    if (onMore) {
        QCoro::Task<> inside = onMore(std::move(request));
        co_await std::move(inside);
    }
}

QCoro::Task<> FakeHomeNavigator::showProjectDetail(ZeltoProjectUpdate project)
{
    mark();
    log << QStringLiteral("project:") + project.title;
    co_return;
}

void FakeHomeNavigator::showNotice(const QString &text)
{
    log << QStringLiteral("notice:") + text;
}

QCoro::Task<bool> FakeHomeNavigator::showCreateBlogDialog(BlogPostDialogState *state)
{
    ++dialogs;
    // Without a callback the dialog counts as cancelled.
    co_return fillDialog ? fillDialog(state) : false;
}

QCoro::Task<> FakeHomeNavigator::openTopicManage(bool)
{
    ++managePages;
    co_return;
}

QCoro::Task<> FakeHomeNavigator::openCompetitionSpecial(QUrl url, bool demoMode)
{
    log << QStringLiteral("competition:") + url.toString() + (demoMode ? QStringLiteral(" demo") : QString());
    co_return;
}

void FakeHomeNavigator::mark()
{
    // Only the first open counts: -1 means none yet, and later opens leave the number alone.
    if (requestsAtFirstOpen < 0)
        requestsAtFirstOpen = FakePlatform::instance().requests("api").size();
}

std::unique_ptr<MyHomePageState> quietHome(FakeHomeNavigator &navigator)
{
    auto state = std::make_unique<MyHomePageState>(false, std::make_shared<HomePreloadSnapshot>());
    state->setNavigator(&navigator);
    QCoro::waitFor(state->start());
    // Must follow the start, or anything sent during it would stay recorded.
    FakePlatform::instance().reset();
    return state;
}

} // namespace zl::test
