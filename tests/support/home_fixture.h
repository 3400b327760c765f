#pragma once

#include "services/community/home_navigator.h"
#include "services/community/my_home_page_state.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zl::test {

// Stands in for the home page: records what the home state opened, in the
// order it opened them, and answers as the test says.
class FakeHomeNavigator : public HomeNavigator {
public:
    // "detail:id", "more:page/topic/query", "project:title", "notice:text",
    // "competition:address" (" demo" after it in demo mode).
    QStringList log;
    std::optional<bool> detailResult;                      // what every detail page gives
    std::function<QCoro::Task<>(BlogMoreRequest)> onMore;  // runs inside the full list
    std::function<bool(BlogPostDialogState *)> fillDialog; // true: "提交"
    // How many requests the stand-in had seen when a detail page or project first opened.
    qsizetype requestsAtFirstOpen = -1;
    int dialogs = 0;
    int managePages = 0;

    QCoro::Task<std::optional<bool>> openArticleDetail(ZeltoArticle article, bool, bool) override;
    QCoro::Task<> openBlogMore(BlogMoreRequest request) override;
    QCoro::Task<> showProjectDetail(ZeltoProjectUpdate project) override;
    void showNotice(const QString &text) override;
    QCoro::Task<bool> showCreateBlogDialog(BlogPostDialogState *state) override;
    QCoro::Task<> openTopicManage(bool) override;
    QCoro::Task<> openCompetitionSpecial(QUrl url, bool demoMode) override;

private:
    void mark();
};

// A home state on `navigator`, started from an empty snapshot (so no request
// at start), with the stand-in's recordings cleared after.
std::unique_ptr<MyHomePageState> quietHome(FakeHomeNavigator &navigator);

} // namespace zl::test
