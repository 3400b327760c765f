#pragma once

#include "services/startup/home_preload_snapshot.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zl {

class ScrollController;

// The home tab: the platform's public content on one scrolling page. The
// shell builds it anew each time the tab is shown and, while the tab stays,
// only hands it new field values (setFields).
class MyHomePage : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        ScrollController *scrollController = nullptr;
        bool forceMobileHome = false;
        bool narrowDesktopContent = false;
        bool allowLocalFallback = true;
        QString competitionSpecialUrl{};
        bool globalDemoMode = false;
        std::function<void()> onOpenRightPanel{};
        std::function<void()> onPublicContentMutated{};
        std::optional<QString> articleId{};
        std::optional<QString> projectId{};
        int searchSerial = 0;
        std::function<void()> onSearchOpenConsumed{};
        std::shared_ptr<const HomePreloadSnapshot> preload{};
    };

    static constexpr int kMobileBreakpoint = 1024;

    explicit MyHomePage(Fields fields, QWidget *parent = nullptr);
    ~MyHomePage() override;

    const Fields &fields() const { return m_fields; }
    // The shell built the page again: takes the new values and reacts to a
    // changed fall-back preference and to a new open request.
    void setFields(Fields fields);

    // Whether the page started from the launch snapshot instead of loading.
    bool startedFromPreload() const { return m_startedFromPreload; }
    bool usesMobileLayout() const;
    // The item shown in the detail view, empty when none is open.
    QString openArticleId() const { return m_openArticleId; }
    QString openProjectId() const { return m_openProjectId; }

signals:
    // An open request reached its detail view.
    void articleOpened(const QString &id);
    void projectOpened(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachScroll(ScrollController *controller);
    void reloadAll();
    static QCoro::Task<> loadBase(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback);
    static QCoro::Task<> loadBlog(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback);
    static QCoro::Task<> loadForum(QPointer<MyHomePage> self, quint64 generation, bool allowLocalFallback);
    static QCoro::Task<> fetchArticle(QPointer<MyHomePage> self, QString id, bool allowLocalFallback);
    static QCoro::Task<> fetchProject(QPointer<MyHomePage> self, QString id, bool allowLocalFallback);
    void showBase(const ZeltoHero &hero, const ZeltoAbout &about, const QList<ZeltoProjectUpdate> &projects);
    void showBlog(const QList<ZeltoArticle> &posts);
    void showForum(const ZeltoForumThreadPage &threads);
    void showSectionFailure(QVBoxLayout *section);
    void handleOpenRequest();
    void openArticleById(const QString &id);
    void openProjectById(const QString &id);
    void showArticleDetail(const ZeltoArticle &article);
    void showProjectDetail(const ZeltoProjectUpdate &project);
    void showDetail(const QString &title, const QString &meta, const QString &body);
    void closeDetail();
    void applyLayout();

    Fields m_fields;
    // The controller the scroll view is attached to, cleared if it goes first.
    QPointer<ScrollController> m_attachedScroll;
    bool m_startedFromPreload = false;
    bool m_firstFrameDone = false;
    std::optional<int> m_handledSearchSerial;
    quint64 m_loadGeneration = 0;
    QString m_openArticleId;
    QString m_openProjectId;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QLabel *m_heroTitle = nullptr;
    QLabel *m_heroSubtitle = nullptr;
    QLabel *m_aboutText = nullptr;
    QVBoxLayout *m_projects = nullptr;
    QVBoxLayout *m_blog = nullptr;
    QVBoxLayout *m_forum = nullptr;
    QWidget *m_detail = nullptr;
    QLabel *m_detailTitle = nullptr;
    QLabel *m_detailMeta = nullptr;
    QLabel *m_detailBody = nullptr;
};

} // namespace zl
