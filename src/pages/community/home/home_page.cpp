/*
 * Draws the home tab from MyHomePageState and turns clicks into detached state tasks. The state's
 * changed signal runs redraw, which puts up an error view or an empty shell, rebuilds the whole
 * body, or just refreshes the topic, blog and forum slots of the standing body. Slots are empty
 * holders placed at build time and filled afterwards, so blog and forum answers can be drawn
 * without touching hero, about and projects. Swapping a body deletes what it holds, which is why
 * the parts are kept in QPointers; the article section alone is lifted out and reused. Callbacks
 * check a QPointer to the state or the page before use.
 */
#include "pages/community/home/home_page.h"

#include "pages/community/forum/forum_views.h"

#include "pages/community/home/article_section.h"
#include "pages/community/home/hero_section.h"
#include "pages/community/home/home_page_navigator.h"
#include "pages/community/home/home_sections.h"
#include "pages/community/home/home_views.h"
#include "pages/community/home/topic_section.h"
#include "platform/detached_task.h"
#include "services/community/home_rules.h"
#include "services/community/my_home_page_state.h"
#include "services/core/time_source.h"
#include "widgets/common/app_entrance.h"
#include "widgets/common/app_loading_view.h"
#include "widgets/common/delayed_loading.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/error_state.h"
#include "widgets/common/fade_effect.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/theme/scroll_controller.h"
#include "widgets/theme/style_helper.h"
#include "widgets/common/real_window.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

// A slot's loading box: the caption in a block of fixed height.
QWidget *loadingBox(const QString &caption, int height)
{
    // The caller gives a height near that of the coming content, so the slot does not collapse to
    // the caption: 140 for topics, 280 for posts, 220 for threads.
    auto *box = new AppLoadingView(caption, QMargins(16, 16, 16, 16));
    box->setFixedHeight(height);
    return box;
}

// A slot whose load failed: its heading and a text button that retries.
QWidget *failureLine(const QString &title, const QString &subtitle, const QString &button,
                     std::function<void()> retry, const QString &name)
{
    auto *box = new QWidget;
    // updateBlogSlot looks this name up to see whether its failure line already stands.
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(homeviews::sectionHeader(title, subtitle));
    QPushButton *again = homeviews::textButton(button);
    again->setObjectName(name + QStringLiteral("Retry"));
    // With the box as context the connection ends together with the line once the slot is
    // refilled.
    QObject::connect(again, &QPushButton::clicked, box, std::move(retry));
    layout->addWidget(again, 0, Qt::AlignLeft);
    return box;
}

// Empties the slot, then adds the content if there is one. Old widgets go by deleteLater because
// the refill may have been set off by a button inside them. Content other than the article section
// must not already sit in this slot: the loop would mark it for deletion and the last step would
// add it again. Callers that reuse a widget compare its parent with the slot first.
void replaceContent(QWidget *slot, QWidget *content)
{
    QLayout *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The article section lives on across redraws.
            if (qobject_cast<ArticleSection *>(w))
                w->setParent(nullptr);
            else
                w->deleteLater();
        }
        // takeAt gives the item to the caller, and deleting a layout item does not delete its
        // widget, so both need their own step.
        delete item;
    }
    if (content)
        layout->addWidget(content);
}

// An empty holder that is found by name. It gets its layout here because replaceContent uses
// slot->layout() without a test.
QWidget *slotWidget(const QString &name)
{
    auto *slot = new QWidget;
    slot->setObjectName(name);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

// Turns the base answer into what the project section shows and can call. Paging callbacks are set
// just where the answer has such a page and stay empty otherwise.
homesections::ProjectSectionValues projectValues(MyHomePageState *home,
                                                const MyHomePageState::BaseHomeContent &content, bool demoMode)
{
    // The page's destructor deletes the state before its child widgets, so a button's callback can
    // outlive the state and has to test for it.
    const QPointer<MyHomePageState> state(home);
    homesections::ProjectSectionValues values;
    values.projects = content.projects.items;
    values.meta = content.projects.meta;
    values.demoMode = demoMode;
    values.onOpenCompetitionSpecial = [state] {
        if (state)
            runDetached(state->_openCompetitionSpecial(), QStringLiteral("MyHomePage.openCompetitionSpecial"));
    };
    values.onOpenProject = [state](const ZeltoProjectUpdate &project) {
        if (state)
            runDetached(state->_openProjectDetail(project), QStringLiteral("MyHomePage.openProject"));
    };
    // Neighbours are counted from the answer on show and fixed when the section is built. If
    // answerPage gives 3, the two callbacks ask for 2 and 4.
    const int page = home::answerPage(content.projects.meta.page);
    if (content.projects.meta.page >= 2)
        values.onPreviousPage = [state, page] {
            if (state)
                runDetached(state->_changeProjectPage(page - 1), QStringLiteral("MyHomePage.projectPage"));
        };
    if (content.projects.meta.hasNext)
        values.onNextPage = [state, page] {
            if (state)
                runDetached(state->_changeProjectPage(page + 1), QStringLiteral("MyHomePage.projectPage"));
        };
    return values;
}

} // namespace

// The order of the steps counts: the navigator exists before the state is given it, the state has
// its settings before start() runs, and changed is connected before start() so that no change is
// missed.
MyHomePage::MyHomePage(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("page-home"));
    m_images = new ImageFetcher(this);
    m_navigator = std::make_unique<HomePageNavigator>(this);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    // Lets the body follow the viewport's width; without it the body would keep its own size and
    // the layouts would not react to the window.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The shell draws its own edge thumb for this tab.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<MyHomePage> self(this);
    // The frame asks for its loading view through this callback, which still returns a widget,
    // though an empty one, when the page is gone.
    m_loading = new DelayedLoading(false, m_scroll, 0, kLoadingMinVisibleMs, [self]() -> QWidget * {
        return self ? self->buildAlignedLoading() : new QWidget;
    });
    layout->addWidget(m_loading);
    attachScroll(m_fields.scrollController);

    m_state = new MyHomePageState(m_fields.allowLocalFallback, m_fields.preload, this);
    m_state->setNavigator(m_navigator.get());
    m_state->setNarrowDesktopContent(m_fields.narrowDesktopContent);
    m_state->setCompetitionSpecial(m_fields.competitionSpecialUrl, m_fields.globalDemoMode);
    // The handler is read from m_fields at the time of the call, so one replaced later through
    // setFields is the one that runs.
    m_state->setOnPublicContentMutated([self] {
        if (self && self->m_fields.onPublicContentMutated)
            self->m_fields.onPublicContentMutated();
    });
    connect(m_state, &MyHomePageState::changed, this, &MyHomePage::redraw);
    connect(m_state, &MyHomePageState::articleOpened, this, &MyHomePage::articleOpened);
    connect(m_state, &MyHomePageState::projectOpened, this, &MyHomePage::projectOpened);
    // Draws what the state holds before anything is loaded. Without data or a failure that is the
    // empty shell, so the scroll area has a view from the start.
    redraw();
    runDetached(m_state->start(), QStringLiteral("MyHomePage.start"));
}

// Takes things down in an order that the automatic clean-up of members and children would not
// give.
MyHomePage::~MyHomePage()
{
    // The scroll area is still whole here; it is destroyed with the other children after this body
    // has run.
    attachScroll(nullptr);
    // The state goes first: nothing it runs may reach the navigator after.
    delete m_state;
    m_state = nullptr;
    // Between two bodies, or behind a failure line, the section has no parent and the child
    // clean-up would miss it. If it is already gone the QPointer gives null, and deleting null
    // does nothing.
    delete m_articleSection.data();
}

// Moves the scroll area from one controller to another; null just detaches. The same controller
// again is a no-op, so setFields can call this on each update. A controller destroyed in the
// meantime reads as null and is not asked to detach.
void MyHomePage::attachScroll(ScrollController *controller)
{
    if (controller == m_attachedScroll)
        return;
    if (m_attachedScroll)
        m_attachedScroll->detach(m_scroll);
    m_attachedScroll = controller;
    if (controller)
        controller->attach(m_scroll);
}

// Takes over new values and compares them with the old ones, so rebuilding, updateConfig and the
// open request run on a real change. m_fields is replaced first because the calls below read the
// new values from it.
void MyHomePage::setFields(Fields fields)
{
    const Fields old = std::exchange(m_fields, std::move(fields));
    attachScroll(m_fields.scrollController);
    m_state->setNarrowDesktopContent(m_fields.narrowDesktopContent);
    m_state->setCompetitionSpecial(m_fields.competitionSpecialUrl, m_fields.globalDemoMode);
    // The forced form and demo mode redraw without a reload.
    if (old.forceMobileHome != m_fields.forceMobileHome || old.globalDemoMode != m_fields.globalDemoMode)
        rebuildBody();
    if (old.allowLocalFallback != m_fields.allowLocalFallback)
        runDetached(m_state->updateConfig(m_fields.allowLocalFallback), QStringLiteral("MyHomePage.updateConfig"));
    // Before the first frame the pending check sees the latest request.
    if (old.searchSerial != m_fields.searchSerial && m_firstFrameDone)
        handleOpenRequest();
}

bool MyHomePage::startedFromPreload() const
{
    return m_state->startedFromPreload();
}

// The form depends on the forced flag and the window's width. m_builtMobile remembers the answer
// the standing body was built with, and resizeEvent compares the two.
bool MyHomePage::usesMobileLayout() const
{
    return home::useMobileLayout(m_fields.forceMobileHome, windowSize().width());
}

QString MyHomePage::openArticleId() const
{
    return m_state->openArticleId();
}

QString MyHomePage::openProjectId() const
{
    return m_state->openProjectId();
}

// The form, the hero's size, the article section's width and the bottom inset all start from this
// one size, so they cannot disagree about the window.
QSize MyHomePage::windowSize() const
{
    return RealWindow::size(this);
}

// Handles the pending open request once, after the first show. The zero timer lets the current
// event finish first.
void MyHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameDone)
        return;
    // Several shows before the timer fires queue several calls; the flag is tested again inside so
    // that just the first one acts. With the page as context, a call still queued is dropped when
    // the page is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (m_firstFrameDone)
            return;
        m_firstFrameDone = true;
        handleOpenRequest();
    });
}

// Crossing the form's width limit rebuilds the body, while a resize within one form just passes
// the new size on. Without a body built from data there is nothing to rebuild, so an error view or
// the empty shell stays.
void MyHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_builtFromData && usesMobileLayout() != m_builtMobile)
        rebuildBody();
    if (m_hero)
        m_hero->applyWindowSize(windowSize());
    if (m_articleSection)
        m_articleSection->setWindowWidth(windowSize().width());
}

void MyHomePage::handleOpenRequest()
{
    // Runs after the first frame and again for each changed serial. The consumed handler is looked
    // up when the state calls back, not now, so it may have been replaced through setFields by
    // then.
    const QPointer<MyHomePage> self(this);
    std::function<void()> consume = [self] {
        if (self && self->m_fields.onSearchOpenConsumed)
            self->m_fields.onSearchOpenConsumed();
    };
    runDetached(m_state->_maybeHandleSearchOpen(m_fields.searchSerial, m_fields.articleId, m_fields.projectId,
                                                std::move(consume)),
                QStringLiteral("MyHomePage.open"));
}

// ---- drawing ----

void MyHomePage::redraw()
{
    // The cases are tested in order: a failure with no retry running, no data, a retry over the
    // error view, and last an answer to draw. The loading frame is set before them, so it follows
    // base.loading even where a case returns early.
    const HomeSection<MyHomePageState::BaseHomeContent> &base = m_state->baseSection();
    m_loading->setLoading(base.loading);
    if (base.failed && !base.loading) {
        const QPointer<MyHomePageState> state(m_state);
        // The state may still keep an older answer. With the flag cleared, a resize across the
        // form limit does not put that answer's body over the error view.
        m_builtFromData = false;
        showView(QStringLiteral("home-error"), new ErrorState([state] {
                     if (state)
                         runDetached(state->reloadBase(), QStringLiteral("MyHomePage.retry"));
                 }));
        return;
    }
    if (!base.data) {
        // Before the first answer the shell goes up when nothing else stands. During a retry after
        // a first failure the key is home-error, so that view is kept.
        if (m_viewKey.isEmpty() || m_viewKey == QLatin1String("home-empty-shell"))
            showView(QStringLiteral("home-empty-shell"), new QWidget);
        return;
    }
    // A retry keeps the error view under the overlay until its answer.
    if (base.loading && m_viewKey == QLatin1String("home-error"))
        return;
    // The project page is part of the key, so going from home-data-1 to home-data-2 counts as a
    // new view and fades in, while a newer answer for the same page replaces the body without a
    // fade.
    const QString key = QStringLiteral("home-data-%1").arg(m_state->projectPage());
    if (!m_builtFromData || key != m_viewKey || base.version != m_builtBaseVersion) {
        rebuildBody();
        return;
    }
    // The base is as built, so hero, about and projects keep their widgets and just the slots
    // follow the state.
    updateTopicSlot();
    updateBlogSlot();
    updateForumSlot();
}

// Builds the body for the current form and swaps it in. The form and version noted here are what
// resizeEvent and redraw compare with later. The build methods leave the slots empty and point the
// members at them, so the three updates have to follow.
void MyHomePage::rebuildBody()
{
    const auto &base = m_state->baseSection();
    if (!base.data)
        return;
    m_builtMobile = usesMobileLayout();
    m_builtBaseVersion = base.version;
    m_builtFromData = true;
    QWidget *body = m_builtMobile ? buildMobileBody() : buildDesktopBody();
    showView(QStringLiteral("home-data-%1").arg(m_state->projectPage()), body);
    updateTopicSlot();
    updateBlogSlot();
    updateForumSlot();
    // A rebuild brings the page no resize event of its own, so the new hero gets its size here.
    if (m_hero)
        m_hero->applyWindowSize(windowSize());
}

// Puts a view into the scroll area, which then owns it. The fade plays just for a new key on a
// visible page; a redraw under the same key, or the first view made in the constructor, appears at
// once.
void MyHomePage::showView(const QString &key, QWidget *view)
{
    const bool newKey = key != m_viewKey;
    m_viewKey = key;
    view->setProperty("viewKey", key);
    // The old view is taken out by hand because setWidget would delete it on the spot, together
    // with the article section and perhaps the button whose click led here.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Keep the article section: it moves into the new body.
        if (m_articleSection && old->isAncestorOf(m_articleSection))
            m_articleSection->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(view);
    if (!newKey || !isVisible())
        return;
    // Only the incoming view is laid out; it fades in from a little below.
    auto *opacity = new FadeEffect(view);
    opacity->setOpacity(0.0);
    view->setGraphicsEffect(opacity);
    // As a child of the view the animation goes with it if another view comes in mid-fade.
    auto *switcher = new QVariantAnimation(view);
    switcher->setDuration(kSwitchMs);
    switcher->setEasingCurve(QEasingCurve::OutCubic);
    switcher->setStartValue(0.0);
    switcher->setEndValue(1.0);
    // The view owns the effect and deletes it when another one or null is set, so the animation
    // watches it instead of relying on it.
    const QPointer<FadeEffect> effect(opacity);
    // The rise moves the drawing, not the contents: a margin would lay the
    // whole view out again each frame.
    connect(switcher, &QVariantAnimation::valueChanged, view, [view, effect](const QVariant &v) {
        const double t = v.toDouble();
        if (!effect)
            return;
        effect->setOpacity(t);
        // The shift falls from 3.5 percent of the height to nothing: for a view 800 high it is 28
        // pixels at t = 0, 14 at t = 0.5 and 0 at the end.
        effect->setShift(QPoint(0, int((1.0 - t) * 0.035 * view->height())));
    });
    // Setting null deletes the effect, so the settled view is painted directly again.
    connect(switcher, &QVariantAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    switcher->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives the loading frame its view in the form that suits the window's width at the time of the
// call. The desktopLayout property records on the host which form was taken.
QWidget *MyHomePage::buildAlignedLoading() const
{
    const QSize window = windowSize();
    auto *host = new QWidget;
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    AppLoadingView *view = nullptr;
    if (home::desktopLoadingLayout(window.width())) {
        view = new AppLoadingView(QStringLiteral("正在加载首页内容..."), QMargins(18, 16, 18, 102));
        view->setMaximumWidth(kMaxContentWidth);
        // An aligned item takes its size hint instead of the whole cell, so the view sits at the
        // top centre, no wider than 1280.
        layout->addWidget(view, 1, Qt::AlignTop | Qt::AlignHCenter);
        host->setProperty("desktopLayout", true);
    } else {
        view = new AppLoadingView(QStringLiteral("正在加载首页内容..."), QMargins(16, 16, 16, 108));
        layout->addWidget(view, 1);
        host->setProperty("desktopLayout", false);
    }
    view->setObjectName(QStringLiteral("homeLoadingView"));
    return host;
}

// Wraps a section for its entrance; the wrapper, not the section, goes into the layout. Delays
// grow from part to part, on the desktop from 10 ms for the hero to 220 ms for the forum, so the
// sections come in one after another.
QWidget *MyHomePage::entrance(QWidget *section, int delayMs, double offset)
{
    AppEntrance::Options options;
    options.delayMs = delayMs;
    options.offset = QPointF(0.0, offset);
    return new AppEntrance(section, options);
}

// The wide form: a full-height hero over a centred block, with topics and projects on the left,
// about and blog on the right and the forum below both columns.
QWidget *MyHomePage::buildDesktopBody()
{
    // Dereferenced without a test because rebuildBody, the one caller of both build methods, has
    // already returned when there is no base data.
    const MyHomePageState::BaseHomeContent &content = *m_state->base();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("homeDesktopBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *hero = new HeroSection(content.hero, true, m_images);
    m_hero = hero;
    layout->addWidget(entrance(hero, 10, 0.02));

    auto *block = new QWidget;
    block->setMaximumWidth(kMaxContentWidth);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(18, 0, 18, 0);
    blockLayout->setSpacing(0);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(14);
    auto *left = new QVBoxLayout;
    left->setSpacing(18);
    m_topicSlot = slotWidget(QStringLiteral("topicStripSlot"));
    // The former strip belongs to the old body and goes with it. Clearing the pointer makes
    // updateTopicSlot create one for the new slot.
    m_topicSection = nullptr;
    left->addWidget(entrance(m_topicSlot, 60, 0.03));
    left->addWidget(entrance(homesections::projectSection(projectValues(m_state, content, m_fields.globalDemoMode)), 120, 0.03));
    // Takes up the difference in height, so the sections of a shorter column stay at the top
    // instead of spreading out.
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(18);
    right->addWidget(entrance(homesections::aboutSection(content.about), 80, 0.03));
    m_blogSlot = slotWidget(QStringLiteral("blogSlot"));
    right->addWidget(entrance(m_blogSlot, 160, 0.03));
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    blockLayout->addLayout(columns);
    blockLayout->addSpacing(18);
    m_forumSlot = slotWidget(QStringLiteral("forumSlot"));
    blockLayout->addWidget(entrance(m_forumSlot, 220, 0.03));
    blockLayout->addSpacing(home::pageBottomSafeInset(windowSize().width(), 0) + 40);
    // Centred at its full width up to the maximum: an aligned item would take
    // its size hint, so the block would widen when the preview opens.
    block->setObjectName(QStringLiteral("homeDesktopBlock"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The side stretches have factor 0, so the block gets the whole row until it reaches 1280.
    // What is left goes to the sides: in a row 1500 wide, 110 on each.
    row->addStretch(0);
    row->addWidget(block, 1);
    row->addStretch(0);
    layout->addLayout(row);
    layout->addStretch(1);
    return body;
}

// The narrow form: one column of hero, about, projects, blog and forum, without the topic strip.
QWidget *MyHomePage::buildMobileBody()
{
    const MyHomePageState::BaseHomeContent &content = *m_state->base();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("homeMobileBody"));
    auto *layout = new QVBoxLayout(body);
    const int bottom = home::pageBottomSafeInset(windowSize().width(), 0);
    layout->setContentsMargins(16, 16, 16, bottom + 16);
    layout->setSpacing(20);
    auto *hero = new HeroSection(content.hero, false, m_images);
    m_hero = hero;
    layout->addWidget(entrance(hero, 20, 0.03));
    layout->addWidget(entrance(homesections::aboutSection(content.about), 80, 0.03));
    layout->addWidget(entrance(homesections::projectSection(projectValues(m_state, content, m_fields.globalDemoMode)), 140, 0.03));
    // A null slot makes updateTopicSlot return at once, so this form never creates a strip.
    m_topicSlot = nullptr;
    m_topicSection = nullptr;
    m_blogSlot = slotWidget(QStringLiteral("blogSlot"));
    layout->addWidget(entrance(m_blogSlot, 200, 0.03));
    m_forumSlot = slotWidget(QStringLiteral("forumSlot"));
    layout->addWidget(entrance(m_forumSlot, 260, 0.03));
    layout->addSpacing(40);
    layout->addStretch(1);
    return body;
}

void MyHomePage::updateTopicSlot()
{
    if (!m_topicSlot)
        return;
    // Topics arrive with the blog answer, so the strip follows the blog section and its retry
    // reloads the blog as a whole.
    const auto &blog = m_state->blogSection();
    const QPointer<MyHomePageState> state(m_state);
    QWidget *content = nullptr;
    // A failed reload shows its retry line in place of the kept topics, so a
    // chosen topic never sits over an answer it did not get.
    if (blog.data && !blog.failed) {
        // The strip lives as long as the body: new values keep its rotation.
        if (!m_topicSection) {
            m_topicSection = new TopicSection(TimeSource::system(), [state](const QString &id) {
                if (state)
                    runDetached(state->_setBlogTopicId(id), QStringLiteral("MyHomePage.topic"));
            });
        }
        m_topicSection->setValues(blog.data->topics.items, m_state->blogTopicId(), m_fields.globalDemoMode);
        // A strip already in its slot must not go through replaceContent, which would mark it for
        // deletion.
        if (m_topicSection->parentWidget() != m_topicSlot)
            replaceContent(m_topicSlot, m_topicSection);
        return;
    }
    if (blog.failed) {
        if (m_topicSection) {
            // The object lives on until the event loop deletes it, so the pointer is cleared now
            // and the next answer gets a new strip. replaceContent marks it a second time, but Qt
            // deletes it once.
            m_topicSection->deleteLater();
            m_topicSection = nullptr;
        }
        content = failureLine(QStringLiteral("博客分类"), QStringLiteral("按主题组织文章内容"),
                              QStringLiteral("分类加载失败，点击重试"),
                              [state] {
                                  if (state)
                                      runDetached(state->reloadBlog(), QStringLiteral("MyHomePage.retryBlog"));
                              },
                              QStringLiteral("topicFailure"));
    } else {
        content = loadingBox(QStringLiteral("正在加载博客分类..."), 140);
    }
    replaceContent(m_topicSlot, content);
}

void MyHomePage::updateBlogSlot()
{
    if (!m_blogSlot)
        return;
    const auto &blog = m_state->blogSection();
    const QPointer<MyHomePageState> state(m_state);
    // A failed reload shows the retry line in place of the kept posts (the
    // section, with what was typed in it, waits for the next answer).
    if (!blog.data || blog.failed) {
        // The lookup keeps a standing failure line from being rebuilt at each change. The loading
        // box goes into an empty slot only, so during a retry the line stays until the answer
        // comes. replaceContent lifts the article section out without deleting it.
        if (blog.failed && !m_blogSlot->findChild<QWidget *>(QStringLiteral("blogFailure")))
            replaceContent(m_blogSlot,
                           failureLine(QStringLiteral("博客系统"), QStringLiteral("支持筛选、搜索、分页和详情预览"),
                                       QStringLiteral("博客加载失败，点击重试"),
                                       [state] {
                                           if (state)
                                               runDetached(state->reloadBlog(),
                                                           QStringLiteral("MyHomePage.retryBlog"));
                                       },
                                       QStringLiteral("blogFailure")));
        else if (!blog.failed && m_blogSlot->layout()->count() == 0)
            replaceContent(m_blogSlot, loadingBox(QStringLiteral("正在加载博客内容..."), 280));
        return;
    }
    const MyHomePageState::BlogContent &data = *blog.data;
    ArticleSection::Values values;
    values.articles = data.posts.items;
    values.favoriteIds = m_state->favoriteIds();
    // Busy marks are gathered for the posts on this page; the section gets a finished set and does
    // not ask the state.
    for (const ZeltoArticle &article : data.posts.items) {
        if (m_state->favoriteBusy(article.id))
            values.busyFavoriteIds.insert(article.id);
    }
    values.meta = data.posts.meta;
    values.topics = data.topics.items;
    values.selectedTopicId = m_state->blogTopicId();
    values.query = m_state->blogQuery();
    ArticleSection::Actions actions;
    // Builds a callback from a state step and the name its task runs under. The inner lambda
    // accepts whatever arguments the section passes, so steps with different signatures share it.
    // Just the pointer to the name is kept, so it has to be a string literal.
    const auto run = [state](auto step, const char *source) {
        return [state, step, source](auto &&...args) {
            if (state)
                runDetached((state.data()->*step)(args...), QString::fromLatin1(source));
        };
    };
    actions.onSubmitQuery = run(&MyHomePageState::_setBlogQuery, "MyHomePage.search");
    actions.onSelectTopic = run(&MyHomePageState::_setBlogTopicId, "MyHomePage.topic");
    actions.onOpenArticle = run(&MyHomePageState::_openArticleDetail, "MyHomePage.openArticle");
    actions.onToggleFavorite = run(&MyHomePageState::_toggleFavorite, "MyHomePage.favorite");
    actions.onMore = run(&MyHomePageState::_openBlogMorePage, "MyHomePage.more");
    values.submittingPost = m_state->submittingPost();
    actions.onManageTopics = run(&MyHomePageState::_openTopicManagePage, "MyHomePage.manageTopics");
    actions.onCreatePost = run(&MyHomePageState::_openCreateBlogDialog, "MyHomePage.createPost");
    // Both pagers start from the page in the answer. The actions are made anew for each update, so
    // one that no longer applies is empty again.
    const int page = home::answerPage(data.posts.meta.page);
    if (data.posts.meta.page >= 2)
        actions.onPrevPage = [state, page] {
            if (state)
                runDetached(state->_changeBlogPage(page - 1), QStringLiteral("MyHomePage.blogPage"));
        };
    if (data.posts.meta.hasNext)
        actions.onNextPage = [state, page] {
            if (state)
                runDetached(state->_changeBlogPage(page + 1), QStringLiteral("MyHomePage.blogPage"));
        };
    // Reusing the section keeps what was typed in it; values and actions are replaced together so
    // the buttons match the posts on show.
    if (m_articleSection) {
        m_articleSection->setValues(std::move(values), std::move(actions));
    } else {
        m_articleSection = new ArticleSection(std::move(values), std::move(actions));
    }
    // A new section has no width yet, and resizeEvent reports one just when the window changes.
    m_articleSection->setWindowWidth(windowSize().width());
    // Holds for a new section, after a rebuild made another slot, and after a failure line took
    // its place. Otherwise the section is already there and stays untouched.
    if (m_articleSection->parentWidget() != m_blogSlot)
        replaceContent(m_blogSlot, m_articleSection);
}

void MyHomePage::updateForumSlot()
{
    if (!m_forumSlot)
        return;
    const auto &forum = m_state->forumSection();
    const QPointer<MyHomePageState> state(m_state);
    QWidget *content = nullptr;
    // A failed reload replaces the kept threads by its retry line, so the
    // pager never shows a page the state has left.
    if (forum.data && !forum.failed) {
        const ZeltoForumThreadPage &threads = forum.data->threads;
        forumviews::SectionValues values;
        values.threads = threads;
        values.isAdmin = forum.data->isAdmin;
        values.publishing = m_state->publishing();
        values.moderationLoading = m_state->moderationLoading();
        values.onOpenThread = [state](const ZeltoForumThread &thread) {
            if (state)
                runDetached(state->_openForumThreadDetail(thread), QStringLiteral("MyHomePage.openThread"));
        };
        values.onCreateThread = [state] {
            if (state)
                runDetached(state->_openCreateForumDialog(), QStringLiteral("MyHomePage.createThread"));
        };
        // Without admin rights in the answer the callback stays empty.
        if (values.isAdmin)
            values.onModerate = [state] {
                if (state)
                    runDetached(state->_openForumModerationDialog(), QStringLiteral("MyHomePage.moderate"));
            };
        const int page = home::answerPage(threads.page);
        if (threads.page >= 2)
            values.onPreviousPage = [state, page] {
                if (state)
                    runDetached(state->_changeForumPage(page - 1), QStringLiteral("MyHomePage.forumPage"));
            };
        if (threads.hasNext)
            values.onNextPage = [state, page] {
                if (state)
                    runDetached(state->_changeForumPage(page + 1), QStringLiteral("MyHomePage.forumPage"));
            };
        // The admin flag is copied from the answer being drawn, while the page for the longer list
        // is read from the state at the click.
        const bool isAdmin = values.isAdmin;
        values.onMore = [state, isAdmin] {
            if (state)
                runDetached(state->_openForumMorePage(isAdmin, state->forumMorePage()),
                            QStringLiteral("MyHomePage.forumMore"));
        };
        content = forumviews::forumSection(values);
    } else if (forum.failed) {
        content = failureLine(QStringLiteral("论坛区"), QStringLiteral("社区讨论与经验分享"),
                              QStringLiteral("论坛加载失败，点击重试"),
                              [state] {
                                  if (state)
                                      runDetached(state->reloadForum(), QStringLiteral("MyHomePage.retryForum"));
                              },
                              QStringLiteral("forumFailure"));
    } else {
        content = loadingBox(QStringLiteral("正在加载论坛内容..."), 220);
    }
    // Each of the three cases made a new widget, so the forum is replaced as a whole at every
    // update, unlike the blog with its kept section.
    replaceContent(m_forumSlot, content);
}

} // namespace zl
