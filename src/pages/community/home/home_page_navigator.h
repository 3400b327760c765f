#pragma once

#include "services/community/home_navigator.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace zl {

class SnackBar;

// The home page's way to open pages, dialogs and notices for its state:
// pages stack over the tabs, dialogs open modal without a nested event loop.
class HomePageNavigator : public HomeNavigator {
public:
    explicit HomePageNavigator(QWidget *host);
    ~HomePageNavigator() override;

    QCoro::Task<std::optional<bool>> openArticleDetail(ZeltoArticle article, bool allowLocalFallback,
                                                       bool narrowDesktopContent) override;
    QCoro::Task<> openBlogMore(BlogMoreRequest request) override;
    QCoro::Task<> showProjectDetail(ZeltoProjectUpdate project) override;
    void showNotice(const QString &text) override;
    QCoro::Task<> openForumMore(ForumMoreRequest request) override;
    QCoro::Task<> openForumThread(ForumThreadRequest request) override;
    QCoro::Task<std::optional<forum::ThreadDraft>> showCreateForumDialog() override;
    QCoro::Task<> showForumModeration(ForumModerationState *state) override;
    QCoro::Task<bool> showCreateBlogDialog(BlogPostDialogState *state) override;
    QCoro::Task<> openTopicManage(bool narrowDesktopContent) override;
    QCoro::Task<> openCompetitionSpecial(QUrl url, bool demoMode) override;

    // The project dialog while it is open.
    QDialog *projectDialog() const { return m_projectDialog; }

private:
    QPointer<QWidget> m_host;
    SnackBar *m_snackBar = nullptr;
    QPointer<QDialog> m_projectDialog;
};

} // namespace zl
