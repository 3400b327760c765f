#pragma once

#include "services/startup/home_preload_snapshot.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zl {

class MyHomePageState;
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
    bool startedFromPreload() const;
    bool usesMobileLayout() const;
    // The item shown in the detail view, empty when none is open.
    QString openArticleId() const;
    QString openProjectId() const;
    MyHomePageState *state() const { return m_state; }

signals:
    // An open request reached its detail view.
    void articleOpened(const QString &id);
    void projectOpened(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachScroll(ScrollController *controller);
    void refresh();
    void retry();
    void showSection(QVBoxLayout *section, bool failed, const std::optional<QStringList> &lines,
                     const QString &emptyText);
    void showDetail();
    void handleOpenRequest();
    void applyLayout();

    Fields m_fields;
    // The controller the scroll view is attached to, cleared if it goes first.
    QPointer<ScrollController> m_attachedScroll;
    MyHomePageState *m_state = nullptr;
    bool m_firstFrameDone = false;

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
