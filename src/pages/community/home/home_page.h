#pragma once

#include "pages/community/home/article_section.h"
#include "pages/community/home/hero_section.h"
#include "pages/community/home/topic_section.h"
#include "services/startup/home_preload_snapshot.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zl {

class DelayedLoading;
class HomePageNavigator;
class ImageFetcher;
class MyHomePageState;
class ScrollController;

// The home tab: hero, about, project updates, the blog and the forum on one
// scrolling page, drawn from MyHomePageState. The shell builds it anew each
// time the tab is shown and, while the tab stays, only hands it new field
// values (setFields). It draws and forwards; the state does the work.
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
        // Held and never called here.
        std::function<void()> onOpenRightPanel{};
        std::function<void()> onPublicContentMutated{};
        std::optional<QString> articleId{};
        std::optional<QString> projectId{};
        int searchSerial = 0;
        std::function<void()> onSearchOpenConsumed{};
        std::shared_ptr<const HomePreloadSnapshot> preload{};
    };

    static constexpr int kSwitchMs = 320;
    static constexpr int kLoadingMinVisibleMs = 240;
    static constexpr int kMaxContentWidth = 1280;

    explicit MyHomePage(Fields fields, QWidget *parent = nullptr);
    ~MyHomePage() override;

    const Fields &fields() const { return m_fields; }
    void setFields(Fields fields);

    bool startedFromPreload() const;
    bool usesMobileLayout() const;
    // "home-error", "home-empty-shell" or "home-data-<project page>".
    QString viewKey() const { return m_viewKey; }
    // The post or project whose page or dialog is open, empty when none.
    QString openArticleId() const;
    QString openProjectId() const;
    MyHomePageState *state() const { return m_state; }
    HomePageNavigator *navigator() const { return m_navigator.get(); }
    ArticleSection *articleSection() const { return m_articleSection; }
    TopicSection *topicSection() const { return m_topicSection; }
    DelayedLoading *loadingFrame() const { return m_loading; }
    QScrollArea *scrollArea() const { return m_scroll; }

signals:
    // A detail page or dialog of this item was opened.
    void articleOpened(const QString &id);
    void projectOpened(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachScroll(ScrollController *controller);
    void redraw();
    void rebuildBody();
    void showView(const QString &key, QWidget *view);
    void updateBlogSlot();
    void updateForumSlot();
    void updateTopicSlot();
    void handleOpenRequest();
    QSize windowSize() const;
    QWidget *buildDesktopBody();
    QWidget *buildMobileBody();
    QWidget *buildAlignedLoading() const;
    QWidget *entrance(QWidget *section, int delayMs, double offset);

    Fields m_fields;
    QPointer<ScrollController> m_attachedScroll;
    MyHomePageState *m_state = nullptr;
    std::unique_ptr<HomePageNavigator> m_navigator;
    ImageFetcher *m_images = nullptr;
    bool m_firstFrameDone = false;
    bool m_builtMobile = false;
    quint64 m_builtBaseVersion = 0;
    bool m_builtFromData = false;

    DelayedLoading *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_viewKey;
    QPointer<HeroSection> m_hero;
    QPointer<QWidget> m_blogSlot;
    QPointer<QWidget> m_forumSlot;
    QPointer<QWidget> m_topicSlot;
    QPointer<TopicSection> m_topicSection;
    QPointer<ArticleSection> m_articleSection;
};

} // namespace zl
