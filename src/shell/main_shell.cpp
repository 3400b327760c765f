/*
 * Runs the main window's content: tab pages under a floating bar, extras for wide and narrow
 * windows, and a stack of full-size routes. The controller holds the selected tab and the
 * settings; its changed signal leads to rebuild(), which swaps the page or hands the present one
 * new values. An application-wide event filter passes input in the tab body to ShellInputModel,
 * whose signals lead back to the layout methods. Those measure m_content, while isDesktop() picks
 * the form by window width. The chat page is kept and hidden between visits; the other pages are
 * built anew when their tab is chosen.
 */
#include "shell/main_shell.h"

#include "shell/bottom_nav_item.h"
#include "shell/desktop_global_search_field.h"
#include "shell/desktop_test_frame.h"
#include "shell/error_log_dropdown.h"
#include "shell/frosted_bar.h"
#include "shell/joystick_knob.h"
#include "shell/menu_handle.h"
#include "shell/page_routes.h"
#include "shell/right_panel_detail_sheet.h"

#include "pages/chat/chat_page.h"
#include "pages/community/home/home_page.h"
#include "pages/profile/profile_page.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/settings/settings_page.h"
#include "services/chat/chat_page_state.h"
#include "services/shell/shell_input_model.h"
#include "widgets/common/effect_copy.h"
#include "widgets/common/fade_effect.h"
#include "widgets/common/real_window.h"
#include "widgets/common/route_page.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/scroll_controller.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPropertyAnimation>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWheelEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zl {

namespace {

constexpr int kDesktopWidth = 900;
constexpr int kNavBarHeight = 58;
constexpr int kNavBarWidth = 460;
constexpr int kDesktopBarMaxWidth = 1380;
constexpr int kNavBarBottomGap = 14;
constexpr int kNavBarSideGap = 12;
// Wider windows show the selected item's label.
constexpr int kNavLabelWidth = 760;
// The narrow form's joystick column and edge thumb.
constexpr int kPanelWidth = 50;
constexpr int kPanelHeight = 400;
constexpr int kPanelMoveMs = 220;
constexpr int kPanelFadeMs = 200;
constexpr int kThumbMoveMs = 180;
constexpr int kThumbTravel = 280;
// Share of the width by which an entering or leaving page is shifted.
constexpr double kSlideFraction = 0.03;
// Whole-window copies a tab switch's effects hold at once, at the deepest
// (each fade and entrance in motion keeps its picture in one), made ahead
// while they take at most this much memory together (ten at a 1920 x 1080
// window; a larger one makes fewer ahead, as many as a switch without a
// page's own effects needs).
constexpr int kTabSwitchCopies = 10;
// Ten pictures of 1920 × 1080 at 4 bytes a pixel, 82,944,000 bytes together.
constexpr qint64 kTabSwitchCopyBytes = 10 * qint64(1920) * 1080 * 4;
// The dynamic property under which a layer keeps its current transition, so that showLayer() can
// find and replace it.
constexpr const char *kTransitionProperty = "zlTabTransition";

// The position in both arrays becomes the button's id, which goes to switchTab(), so they have to
// keep the order of the controller's tab indexes.
const char *const kNavLabels[] = {"主页", "题库", "AI", "我的"};
const AppIcons::Kind kNavIcons[] = {AppIcons::Kind::home, AppIcons::Kind::quiz, AppIcons::Kind::chat,
                                    AppIcons::Kind::person};

// Moves `widget` to `to` over `ms` with an ease-out cubic curve, or at once.
void moveTo(QWidget *widget, const QRect &to, int ms, bool animate)
{
    auto *running = widget->findChild<QPropertyAnimation *>(QStringLiteral("zl-move"), Qt::FindDirectChildrenOnly);
    // The layout methods run again and again with an unchanged target. Restarting each time would
    // begin the easing anew and hold the widget back from arriving.
    if (running && running->endValue().toRect() == to && running->state() == QAbstractAnimation::Running)
        return;
    delete running;
    if (!animate || !widget->isVisible() || widget->geometry() == to) {
        widget->setGeometry(to);
        return;
    }
    // No start value is set, so the animation sets out from where the widget is now, even in the
    // middle of an earlier move that was just deleted.
    auto *animation = new QPropertyAnimation(widget, "geometry", widget);
    animation->setObjectName(QStringLiteral("zl-move"));
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Fades a knob or thumb to `to` over `ms`.
template <typename W>
void fadeTo(W *widget, double to, int ms)
{
    // The animation is found by its name among the widget's direct children, so there is no
    // separate record of fades to keep. A template serves here because the knob and the thumb have
    // setOpacity() but no common base that declares it.
    auto *running = widget->template findChild<QVariantAnimation *>(QStringLiteral("zl-fade"), Qt::FindDirectChildrenOnly);
    if (running && running->endValue().toDouble() == to)
        return;
    delete running;
    if (!widget->isVisible() || widget->opacity() == to) {
        widget->setOpacity(to);
        return;
    }
    auto *animation = new QVariantAnimation(widget);
    animation->setObjectName(QStringLiteral("zl-fade"));
    animation->setDuration(ms);
    animation->setStartValue(widget->opacity());
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget](const QVariant &v) { widget->setOpacity(v.toDouble()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Both search views search through the controller, so each search goes to
// the service current at the call: a settings change replaces it.
SearchRequestModel::SearchFunction searchThrough(QPointer<MainShellController> controller)
{
    return [controller](QString query, int limit) -> QCoro::Task<QList<SearchHit>> {
        if (!controller)
            co_return QList<SearchHit>{};
        // A lambda's captures live in the lambda object, not in the coroutine's frame, so the
        // controller is read before the first suspension and not after it. The pending task is a
        // local and stays in the frame.
        QCoro::Task<QList<SearchHit>> pending = controller->search(std::move(query), limit);
        co_return co_await std::move(pending);
    };
}

bool isChatIndex(int index)
{
    // Everything outside the three named tabs counts as chat, so an unknown index shows the chat
    // page rather than an empty area.
    return index != MainShellController::kHomeTab && index != MainShellController::kQuestionBankTab
           && index != MainShellController::kProfileTab;
}

} // namespace

MainShell::MainShell(Fields fields, MainShellController::SearchServiceFactory searchServiceFactory, QWidget *parent,
                     Build build)
    : QWidget(parent)
    , m_controller(new MainShellController(std::move(fields), std::move(searchServiceFactory), this))
    , m_homeScroll(new ScrollController(this))
    , m_questionBankScroll(new ScrollController(this))
{
    setObjectName(QStringLiteral("main-shell"));
    installPageRoutes();

    // Holds the tab body as its first entry; settings and other pushed pages are stacked after it,
    // and showTopRoute() relies on that order.
    m_routes = new QStackedLayout(this);
    m_routes->setContentsMargins(0, 0, 0, 0);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("main-shell-content"));
    m_body = new DesktopTestFrame(m_content);
    m_body->setObjectName(QStringLiteral("main-shell-body"));
    m_routes->addWidget(m_body);
    m_body->installEventFilter(this);
    m_content->installEventFilter(this);

    m_pageArea = new QWidget(m_content);
    // Keeps its identity while the layers above it change.
    m_pageArea->setObjectName(QStringLiteral("main-page-shell-stable"));
    m_otherLayer = new QWidget(m_pageArea);
    m_otherLayer->setObjectName(QStringLiteral("main-page-nonchat"));

    m_navBar = new FrostedBar(m_content);
    m_navBar->setObjectName(QStringLiteral("main-nav-bar"));
    auto *barLayout = new QHBoxLayout(m_navBar);
    barLayout->setContentsMargins(8, 7, 8, 7);
    barLayout->setSpacing(6);
    // The callbacks given to other widgets hold the controller through this guarded pointer, so a
    // call that comes after it is gone does nothing.
    const QPointer<MainShellController> guard(m_controller);
    m_searchField = new DesktopGlobalSearchField(DesktopGlobalSearchField::Fields{
        .onSearch = searchThrough(guard),
        .onSelected =
            [guard](const SearchHit &hit) {
                if (guard)
                    guard->onSearchSelect(hit);
            },
    });
    barLayout->addWidget(m_searchField, 1);
    m_navItems = new QWidget;
    auto *navLayout = new QHBoxLayout(m_navItems);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(4);
    barLayout->addWidget(m_navItems, 0);
    m_navButtons = new QButtonGroup(this);
    m_navButtons->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        auto *button = new BottomNavItem(i, kNavIcons[i], QString::fromUtf8(kNavLabels[i]));
        navLayout->addWidget(button, 1);
        m_navButtons->addButton(button, i);
    }
    // idClicked reports clicks and not setChecked(), so rebuild() can bring the buttons into line
    // with the controller without causing another tab switch.
    connect(m_navButtons, &QButtonGroup::idClicked, this, [this](int index) {
        // Tapping the selected item changes nothing and records nothing.
        if (index == m_controller->selectedIndex())
            return;
        m_controller->switchTab(index, true);
    });

    m_input = new ShellInputModel(TimeSource::system(), this);
    // The model gets functions instead of one scroll controller because the scrolled view changes
    // with the tab; each call looks up the current one. Tabs without a controller, and a
    // controller with no view attached, give no position.
    m_input->setScrollAccess(ShellInputModel::ScrollAccess{
        .position = [this]() -> std::optional<ShellInputModel::ScrollPosition> {
            ScrollController *scroll = currentScroll();
            if (!scroll || !scroll->hasClients())
                return std::nullopt;
            return ShellInputModel::ScrollPosition{scroll->pixels(), scroll->minScrollExtent(),
                                                   scroll->maxScrollExtent(), scroll->viewportHeight()};
        },
        .jumpTo =
            [this](double pixels) {
                if (ScrollController *scroll = currentScroll())
                    scroll->jumpTo(pixels);
            },
    });
    m_menuHandle = new MenuHandle(m_content);
    connect(m_menuHandle, &MenuHandle::clicked, m_controller, &MainShellController::showRightPanelDetail);
    connect(m_input, &ShellInputModel::menuVisibleChanged, m_menuHandle, &MenuHandle::setShown);
    // The model also changes at steps that leave the bar alone, such as drag moves. The bar is
    // laid out, and the page given new values, just when the bar's visibility flips; the question
    // bank page takes that visibility as an option.
    connect(m_input, &ShellInputModel::changed, this, [this] {
        layoutNarrowChrome();
        if (bottomBarShown() != m_lastBarShown) {
            m_lastBarShown = bottomBarShown();
            layoutNavBar();
            updateCurrentPage();
        }
    });

    m_knob = new JoystickKnob(m_content);
    connect(m_knob, &JoystickKnob::tapped, m_controller, &MainShellController::showRightPanelDetail);
    connect(m_knob, &JoystickKnob::doubleTapped, this,
            [this] { m_input->setPanelVisible(!m_input->panelVisible()); });
    connect(m_knob, &JoystickKnob::dragStarted, m_input, &ShellInputModel::dragStart);
    connect(m_knob, &JoystickKnob::dragMoved, m_input, &ShellInputModel::dragUpdate);
    connect(m_knob, &JoystickKnob::dragEnded, m_input, &ShellInputModel::dragEnd);
    m_thumb = new EdgeThumb(m_content);
    connect(m_thumb, &EdgeThumb::tapped, this, [this] { m_input->setPanelVisible(true); });
    // Both controllers stay connected whichever tab shows, because they outlive the pages;
    // onScrollChanged() sorts out the one that is not current.
    for (ScrollController *scroll : {m_homeScroll, m_questionBankScroll})
        connect(scroll, &ScrollController::changed, this, [this, scroll] { onScrollChanged(scroll); });

    // Notices lie outside the test frame, over the whole body.
    m_notice = new SnackBar(m_body);
    m_errorLog = new ErrorLogDropdown(
        [guard] {
            if (guard)
                guard->clearErrorLog();
        },
        m_notice, m_content);
    // Reads the log at the moment of the tap, so the opened panel includes entries added since the
    // last rebuild.
    connect(m_errorLog, &ErrorLogDropdown::toggled, this,
            [this] { m_errorLog->setEntries(MainShellController::errorLogEntries()); });
    // layoutChrome() sizes and moves the drop-down but must not make it redraw, since its redraw
    // emits this signal again.
    connect(m_errorLog, &ErrorLogDropdown::geometryWanted, this, &MainShell::layoutChrome);
    // Holds the keyboard focus so that Tab reaches the shell.
    m_body->setFocusPolicy(Qt::StrongFocus);
    // Installed on the application because input goes to whichever child lies under the pointer or
    // has the focus. The filter therefore sees events of unrelated widgets as well, and
    // handleBodyInput() has to rule those out first.
    qApp->installEventFilter(this);

    connect(m_controller, &MainShellController::changed, this, [this] {
        rebuild();
        // After every tab change, whoever made it (bar, Tab, right panel,
        // search hit, history or favourite), the thumb reads the new tab.
        m_input->updateScrollIndicator();
    });
    connect(m_controller, &MainShellController::settingsRequested, this, &MainShell::openSettings);
    connect(m_controller, &MainShellController::rightPanelRequested, this, &MainShell::showRightPanel);

    // The chat page does not exist yet at this point, which rebuild() allows for. Unless the whole
    // build is asked for, the caller goes on with buildNextStep().
    rebuild();
    if (build == Build::Whole)
        finishBuild();
}

void MainShell::finishBuild()
{
    while (buildNextStep()) {
    }
}

bool MainShell::buildNextStep()
{
    // Each call runs one step and returns true; the first three create the chat page, start its
    // state and start the controller. The fourth returns false. The state can be started only
    // after the page exists, so the order of the first two is fixed.
    switch (m_buildStepsDone++) {
    case 0: {
        // The page's state starts in a step of its own.
        m_chatPage = new ChatPage(std::make_unique<ChatPageState>(), m_pageArea);
        m_chatPage->stackUnder(m_otherLayer);
        m_chatPage->resize(m_otherLayer->size());
        // Placed as the first build would have placed it.
        showLayer(m_chatPage, m_shownKey == -1, false);
        return true;
    }
    case 1:
        m_chatPage->state().start();
        return true;
    case 2:
        m_controller->start();
        return true;
    default:
        // Undoes the increment in the switch, so further calls keep landing here instead of
        // counting on.
        m_buildStepsDone = 3;
        return false;
    }
}

MainShell::~MainShell()
{
    // Taken off first, so that events sent while the pages are being deleted do not reach a shell
    // that is half gone.
    qApp->removeEventFilter(this);
    // Pages detach from the scroll controllers as they go; make sure that
    // happens while the controllers still exist.
    delete m_otherLayer;
    // rebuild() returns at once when this is null, so a late change from the controller or
    // setFields() builds nothing into the deleted layer.
    m_otherLayer = nullptr;
}

void MainShell::setFields(Fields fields)
{
    m_controller->setFields(std::move(fields));
    rebuild();
}

MyHomePage *MainShell::homePage() const
{
    // Null while another tab shows. updateCurrentPage() uses the three casts of this kind to find
    // out which page it has.
    return qobject_cast<MyHomePage *>(m_currentPage.data());
}

QuestionBankPage *MainShell::questionBankPage() const
{
    return qobject_cast<QuestionBankPage *>(m_currentPage.data());
}

ProfilePage *MainShell::profilePage() const
{
    return qobject_cast<ProfilePage *>(m_currentPage.data());
}

SettingsPage *MainShell::settingsPage() const
{
    // Searches from the newest page backwards and skips pointers whose page has been deleted.
    for (auto it = m_settingsPages.crbegin(); it != m_settingsPages.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

int MainShell::windowWidth() const
{
    return RealWindow::width(this);
}

bool MainShell::isDesktop() const
{
    // The width is asked for the shell rather than for m_content, so a test frame that narrows the
    // content does not change the form: a 16:9 frame in 1000 × 400 leaves about 711 for the
    // content. A width of 900 already counts as desktop, 899 does not.
    return windowWidth() >= kDesktopWidth;
}

void MainShell::restyle()
{
    // The bar, handle, joystick and thumb paint from the current scheme;
    // the drop-down's style sheet is built from it.
    m_errorLog->restyle();
    for (QWidget *w : std::initializer_list<QWidget *>{m_navBar, m_navItems, m_menuHandle, m_knob, m_thumb, m_body})
        w->update();
}

void MainShell::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // restyle() sets a style sheet on the drop-down. The style change that follows is sent to the
    // drop-down and its children, not to the shell, so this does not call itself again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        restyle();
}

void MainShell::rebuild()
{
    if (!m_otherLayer)
        return;
    m_errorLog->setEntries(MainShellController::errorLogEntries());
    // Comes before the layout calls because the mode decides the size of m_content, which they
    // measure.
    m_body->setMode(m_controller->desktopTestFrameMode(), isDesktop());
    layoutChrome();
    layoutNarrowChrome();
    const int index = m_controller->selectedIndex();
    const bool chat = isChatIndex(index);
    // Chat indexes are folded into the one key -1, so going from one to another does not swap the
    // page. The value -2, tested below, means that no tab has been shown yet.
    const int key = chat ? -1 : index;

    if (QAbstractButton *button = m_navButtons->button(index))
        button->setChecked(true);
    else if (QAbstractButton *checked = m_navButtons->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for this one call. It applies when the selected index has no button.
        m_navButtons->setExclusive(false);
        checked->setChecked(false);
        m_navButtons->setExclusive(true);
    }

    // The same tab again, as after a settings change: the page stays and is given new values, so
    // its state is not lost.
    if (key == m_shownKey) {
        updateCurrentPage();
        return;
    }
    const bool wasChat = m_shownKey == -1;
    const bool firstBuild = m_shownKey == -2;
    m_shownKey = key;

    // The old wrapper fades out and deletes itself afterwards. Until then it lies beside the new
    // one in m_otherLayer, so code that walks that layer's children may meet more than one.
    if (m_currentWrapper)
        showLayer(m_currentWrapper, false, true);

    auto *wrapper = new QWidget(m_otherLayer);
    wrapper->setObjectName(chat ? QStringLiteral("main-page-nonchat-hidden")
                                : QStringLiteral("main-page-nonchat-%1").arg(index));
    m_currentPage = nullptr;
    if (!chat) {
        // An opaque ground, so that at rest neither a leaving page nor the chat page shows
        // through. The chat tab's wrapper stays empty and unfilled for the opposite reason.
        wrapper->setAutoFillBackground(true);
        auto *wrapperLayout = new QVBoxLayout(wrapper);
        wrapperLayout->setContentsMargins(0, 0, 0, 0);
        QWidget *page = buildPageAtIndex(index);
        wrapperLayout->addWidget(page);
        m_currentPage = page;
    }
    m_currentWrapper = wrapper;
    // Sized before showLayer(), which takes the layer's size for the copies it prepares and its
    // width for the slide.
    wrapper->setGeometry(m_otherLayer->rect());
    showLayer(wrapper, true, false);
    // While the chat tab shows, taps go through to it.
    m_otherLayer->setAttribute(Qt::WA_TransparentForMouseEvents, chat);

    if (!m_chatPage) {
        // Built by a later step, which places it.
    } else if (chat) {
        showLayer(m_chatPage, true, false);
    } else if (wasChat || firstBuild) {
        // Runs when the chat tab is being left; between two other tabs the chat page is hidden
        // already. It is hidden and not deleted, so its state survives until the next visit.
        showLayer(m_chatPage, false, false);
    }
}

QWidget *MainShell::buildPageAtIndex(int index)
{
    switch (index) {
    case MainShellController::kHomeTab:
        return buildHomePage();
    case MainShellController::kQuestionBankTab:
        return buildQuestionBankPage();
    case MainShellController::kProfileTab:
        return buildProfilePage();
    default:
        return m_chatPage;
    }
}

namespace {

// Serves both a new home page and the update of a living one, so the values have to suit either
// case.
MyHomePage::Fields homeFields(MainShellController *c, ScrollController *scroll)
{
    const QPointer<MainShellController> guard(c);
    MyHomePage::Fields f;
    f.scrollController = scroll;
    f.forceMobileHome = c->forceMobileHome();
    f.narrowDesktopContent = c->narrowDesktopContent();
    f.allowLocalFallback = c->disableLoadFailureUseLocal();
    f.competitionSpecialUrl = c->competitionSpecialUrl();
    f.globalDemoMode = c->globalDemoMode();
    f.onOpenRightPanel = [guard] {
        if (guard)
            guard->showRightPanelDetail();
    };
    f.onPublicContentMutated = [guard] {
        if (guard)
            guard->onPublicContentMutated();
    };
    // Without a pending id the field keeps its default value instead of receiving an empty string;
    // the project id below is treated likewise.
    if (!c->pendingArticleId().isEmpty())
        f.articleId = c->pendingArticleId();
    if (!c->pendingProjectId().isEmpty())
        f.projectId = c->pendingProjectId();
    f.searchSerial = c->homeSearchSerial();
    f.onSearchOpenConsumed = [guard] {
        if (guard)
            guard->consumeHomeSearchOpen();
    };
    f.preload = c->consumeHomePreload();
    return f;
}

QuestionBankPageOptions questionBankOptions(MainShellController *c, bool bottomBarVisible)
{
    // The visibility of the bar is passed in because it depends on the window width and the input
    // model, which the shell knows and the controller is not asked about.
    QuestionBankPageOptions o;
    o.forceMobile = c->forceMobileQuestionBank();
    o.allowLocalFallback = c->disableLoadFailureUseLocal();
    o.autoPublishPublicWriteup = c->autoPublishPublicWriteup();
    o.searchSeed = c->takeQuestionSearchSeed();
    o.searchSeedVersion = c->questionSearchSerial();
    o.bottomBarVisible = bottomBarVisible;
    o.preload = c->consumeQuestionBankPreload();
    return o;
}

ProfilePage::Fields profileFields(MainShellController *c)
{
    const QPointer<MainShellController> guard(c);
    ProfilePage::Fields f;
    f.initialAuth = c->fields().auth;
    f.initialProfile = c->fields().profile;
    f.onOpenSettings = [guard] {
        if (guard)
            guard->openSettings();
    };
    f.onOpenHistoryEntry = [guard](const HistoryEntry &entry) {
        if (guard)
            guard->openHistoryEntry(entry);
    };
    f.onOpenFavoriteArticle = [guard](const QString &articleId) {
        if (guard)
            guard->openFavoriteArticle(articleId);
    };
    return f;
}

} // namespace

MyHomePage *MainShell::buildHomePage()
{
    return new MyHomePage(homeFields(m_controller, m_homeScroll));
}

QuestionBankPage *MainShell::buildQuestionBankPage()
{
    auto *page = new QuestionBankPage(questionBankOptions(m_controller, bottomBarShown()));
    const QPointer<ScrollController> scroll(m_questionBankScroll);
    // This page can change the view it scrolls, so the controller is attached anew at each change.
    // The home page instead receives its controller through its fields.
    connect(page, &QuestionBankPage::scrollViewChanged, m_questionBankScroll, [scroll](QScrollArea *view) {
        if (scroll)
            scroll->attach(view);
    });
    // A view set up while the page was being constructed came before the connection above, so the
    // present one is attached by hand.
    m_questionBankScroll->attach(page->currentScrollView());
    return page;
}

ProfilePage *MainShell::buildProfilePage()
{
    return new ProfilePage(profileFields(m_controller));
}

void MainShell::updateCurrentPage()
{
    // The page keeps its state; only its field values change.
    if (MyHomePage *home = homePage())
        home->setFields(homeFields(m_controller, m_homeScroll));
    else if (QuestionBankPage *bank = questionBankPage())
        bank->setOptions(questionBankOptions(m_controller, bottomBarShown()));
    else if (ProfilePage *profile = profilePage())
        profile->setFields(profileFields(m_controller));
}

void MainShell::showLayer(QWidget *layer, bool entering, bool deleteWhenHidden)
{
    auto *running = layer->property(kTransitionProperty).value<QVariantAnimation *>();
    // A transition that is cut short goes on from where it stands: a page that has faded to 0.4
    // and is chosen again rises from 0.4 instead of jumping to 0.
    double from = entering ? 0.0 : 1.0;
    if (running) {
        from = running->currentValue().toDouble();
        // Cut off before it is dropped, so neither a further value nor its settle() reaches the
        // layer. The end of an old leaving run would hide or delete a page that is now entering.
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
    layer->setProperty(kTransitionProperty, QVariant());
    // A leaving page stops taking input at once, not at the end of its fade.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, !entering);

    // The end state, reached with or without animation. Dropping the effect lets the page paint
    // directly again; a left page is then deleted if it was a tab's wrapper, or hidden if it is
    // the chat page.
    const auto settle = [layer, entering, deleteWhenHidden] {
        layer->setProperty(kTransitionProperty, QVariant());
        layer->setGraphicsEffect(nullptr);
        if (entering)
            return;
        if (deleteWhenHidden)
            layer->deleteLater();
        else
            layer->hide();
    };

    if (entering) {
        layer->show();
        layer->raise();
    }
    // Before the shell is on screen there is nothing to animate.
    if (!isVisible()) {
        settle();
        return;
    }
    // A leaving page is drawn once and that picture faded: it takes no
    // input and its last 260 ms need not be drawn anew each frame. An empty
    // one costs nothing to draw live.
    const bool still = !entering && layer->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The copies of the fades and of the effects inside the entering page
    // are made while that page is still being built: the leaving page's
    // picture and, nested, the entering page's fade, its reveal once its
    // data arrives, its own and its sections' entrances. A copy made when
    // an effect starts costs a page fault per page of it on this thread,
    // longer than a frame for a whole window's.
    const double dpr = layer->devicePixelRatioF();
    const QSize pixels = (QSizeF(layer->size()) * dpr).toSize();
    // At least 1, so an empty layer does not divide by zero below. A 1920 × 1080 layer takes
    // 8,294,400 bytes, which allows ten copies; at 3840 × 2160 the division gives 2, raised to 3
    // when the leaving page is drawn as a still picture.
    const qint64 bytes = std::max<qint64>(1, qint64(pixels.width()) * pixels.height() * 4);
    effectcopy::warm(pixels, dpr, int(std::clamp<qint64>(kTabSwitchCopyBytes / bytes, still ? 3 : 2, kTabSwitchCopies)));

    // An interrupted transition leaves its effect in place, and it is used again here. The guard
    // further down is needed because settle() removes the effect from the layer, which deletes it.
    auto *effect = qobject_cast<FadeEffect *>(layer->graphicsEffect());
    if (!effect) {
        effect = new FadeEffect(layer);
        layer->setGraphicsEffect(effect);
    }
    effect->setStill(still);
    auto *animation = new QVariantAnimation(layer);
    animation->setDuration(kTransitionMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(entering ? 1.0 : 0.0);
    const QPointer<FadeEffect> effectGuard(effect);
    // The slide moves the drawing, not the layer: a layer that moves is
    // marked changed, and its fade would draw it anew every frame.
    const auto apply = [layer, effectGuard](double t) {
        if (!effectGuard)
            return;
        effectGuard->setOpacity(t);
        // A layer 1000 wide is drawn 30 to the right at t = 0 and in place at t = 1. Entering and
        // leaving pages are thus shifted to the same side.
        effectGuard->setShift(QPoint(int(std::lround((1.0 - t) * kSlideFraction * layer->width())), 0));
    };
    connect(animation, &QVariantAnimation::valueChanged, layer,
            [apply](const QVariant &value) { apply(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, layer, [animation, settle] {
        animation->deleteLater();
        settle();
    });
    // Recorded before the animation starts, since the delayed start below compares against it to
    // learn whether a newer transition has taken over.
    layer->setProperty(kTransitionProperty, QVariant::fromValue(animation));
    // Applied at once, so that a repaint before the first animation step does not show an entering
    // page at full opacity.
    apply(from);
    if (!entering || from > 0.0) {
        animation->start();
        return;
    }
    // Unseen at its start, the entering page's picture is taken a turn
    // before its first frame: drawing the page into fresh memory for it is
    // most of that frame, and the two together held the window past a
    // long task.
    const QPointer<QWidget> guard(layer);
    // The animation is the timer's context, so deleting it cancels the call. The property check
    // covers the time between its replacement and its deletion, which is deferred.
    QTimer::singleShot(0, animation, [guard, animation, effectGuard] {
        if (!guard || guard->property(kTransitionProperty).value<QVariantAnimation *>() != animation)
            return;
        if (effectGuard)
            effectGuard->keepAhead();
        animation->start();
    });
}

DesktopGlobalSearchField *MainShell::searchField() const
{
    // Null in the narrow form, where the bar hides the field. Before the shell is on screen no
    // child counts as visible, so the field is returned without that test.
    return m_searchField->isVisible() || !isVisible() ? m_searchField : nullptr;
}

RightPanelDetailSheet *MainShell::rightPanel() const
{
    return m_rightPanel;
}

void MainShell::showRightPanel()
{
    // One panel at a time: a second request while it is open is ignored.
    if (m_rightPanel)
        return;
    const QPointer<MainShellController> g(m_controller);
    RightPanelDetailSheet::Fields fields{
        .selectedTab = m_controller->selectedIndex(),
        .onSelectTab =
            [g](int tab) {
                if (g)
                    g->switchTab(tab, true);
            },
        .onOpenSettings =
            [g] {
                if (g)
                    g->openSettings();
            },
        .onSearch = searchThrough(g),
        .onSelectHit =
            [g](const SearchHit &hit) {
                if (g)
                    g->onSearchSelect(hit);
            },
    };
    // Over the whole window, outside any test frame.
    m_rightPanel = new RightPanelDetailSheet(std::move(fields), window());
    // Set before the layout, which passes this state to panelFollowOffsetX() to place the knob;
    // closing the panel repeats the same two steps with false.
    m_input->setRightPanelOpen(true);
    layoutNarrowChrome();
    connect(m_rightPanel, &RightPanelDetailSheet::closed, this, [this] {
        m_input->setRightPanelOpen(false);
        layoutNarrowChrome();
    });
}

void MainShell::openSettings()
{
    const MainShellController *c = m_controller;
    // A snapshot taken when the page opens. Later edits go the other way, through the callbacks
    // below into the controller.
    SettingsPage::Values values{
        .forceMobileHome = c->forceMobileHome(),
        .forceMobileQuestionBank = c->forceMobileQuestionBank(),
        .disableLoadFailureUseLocal = c->disableLoadFailureUseLocal(),
        .enableErrorLogEntry = c->enableErrorLogEntry(),
        .narrowDesktopContent = c->narrowDesktopContent(),
        .themeMode = c->themeMode(),
        .desktopTestFrameMode = c->desktopTestFrameMode(),
        .defaultLaunchPage = c->defaultLaunchPage(),
        .autoPublishPublicWriteup = c->autoPublishPublicWriteup(),
        .competitionSpecialUrl = c->competitionSpecialUrl(),
        .globalDemoMode = c->globalDemoMode(),
    };
    const QPointer<MainShellController> g(m_controller);
    // Makes a callback from a setter of the controller. The inner function copies the guard and
    // the member pointer, so it stays usable after openSettings() has returned. The plain pointer
    // is fetched with data() because QPointer offers no operator for member pointers.
    const auto boolSetter = [g](void (MainShellController::*set)(bool)) {
        return [g, set](bool value) {
            if (g)
                (g.data()->*set)(value);
        };
    };
    const auto textSetter = [g](void (MainShellController::*set)(const QString &)) {
        return [g, set](const QString &value) {
            if (g)
                (g.data()->*set)(value);
        };
    };
    SettingsPage::Callbacks callbacks{
        .onForceMobileHomeChanged = boolSetter(&MainShellController::setForceMobileHome),
        .onForceMobileQuestionBankChanged = boolSetter(&MainShellController::setForceMobileQuestionBank),
        .onDisableLoadFailureUseLocalChanged = boolSetter(&MainShellController::setDisableLoadFailureUseLocal),
        .onEnableErrorLogEntryChanged = boolSetter(&MainShellController::setEnableErrorLogEntry),
        .onNarrowDesktopContentChanged = boolSetter(&MainShellController::setNarrowDesktopContent),
        .onThemeModeChanged = textSetter(&MainShellController::setThemeMode),
        .onDesktopTestFrameModeChanged = textSetter(&MainShellController::setDesktopTestFrameMode),
        .onDefaultLaunchPageChanged = textSetter(&MainShellController::setDefaultLaunchPage),
        .onAutoPublishPublicWriteupChanged = boolSetter(&MainShellController::setAutoPublishPublicWriteup),
        .onCompetitionSpecialUrlChanged = textSetter(&MainShellController::setCompetitionSpecialUrl),
        .onGlobalDemoModeChanged = boolSetter(&MainShellController::setGlobalDemoMode),
        .onResetFirstLaunchState = [g]() -> QCoro::Task<bool> {
            if (!g)
                co_return false;
            // As in searchThrough(), the captured guard is used before the suspension and the task
            // is kept in a local.
            QCoro::Task<bool> pending = g->resetFirstLaunchState();
            co_return co_await std::move(pending);
        },
    };
    auto *page = new SettingsPage(std::move(values), std::move(callbacks));
    connect(page, &SettingsPage::closeRequested, this, [this, guard = QPointer<SettingsPage>(page)] {
        if (guard)
            closeSettings(guard);
    });
    m_settingsPages.append(page);
    m_routes->addWidget(page);
    m_routes->setCurrentWidget(page);
    page->setFocus();
}

void MainShell::closeSettings(SettingsPage *page)
{
    m_settingsPages.removeAll(QPointer<SettingsPage>(page));
    m_routes->removeWidget(page);
    // Deferred because this runs from a signal of the page itself, which must still exist when its
    // handler returns.
    page->deleteLater();
    showTopRoute();
}

void MainShell::pushRoute(QWidget *page)
{
    m_routes->addWidget(page);
    m_routes->setCurrentWidget(page);
    page->setFocus();
}

void MainShell::popRoute(QWidget *page)
{
    // A page that is null or no longer on the stack is ignored, so popping twice does no harm.
    if (!page || m_routes->indexOf(page) < 0)
        return;
    m_routes->removeWidget(page);
    page->deleteLater();
    showTopRoute();
}

QCoro::Task<QVariant> MainShell::pushRouteForResult(RoutePage *page)
{
    // Both pointers are locals of the coroutine and tell after the wait whether the shell and the
    // page still exist. The result is returned even if one of them has gone; just the removal from
    // the stack is skipped.
    QPointer<MainShell> self(this);
    QPointer<RoutePage> guard(page);
    pushRoute(page);
    QCoro::Task<QVariant> end = RoutePage::result(page);
    const QVariant result = co_await std::move(end);
    if (self && guard)
        popRoute(guard);
    co_return result;
}

void MainShell::showTopRoute()
{
    // The body is the first route; whatever was pushed last lies on top.
    m_routes->setCurrentIndex(m_routes->count() - 1);
}

MainShell *MainShell::enclosing(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *shell = qobject_cast<MainShell *>(w))
            return shell;
    }
    return nullptr;
}

bool MainShell::insideBody(const QWidget *widget) const
{
    // The content is its own window while a scaled frame shows it.
    return widget
           && (widget == m_body || m_body->isAncestorOf(widget) || widget == m_content
               || m_content->isAncestorOf(widget));
}

bool MainShell::isTextInputFocused()
{
    QWidget *focus = QApplication::focusWidget();
    // Inside a scaled frame the focus sits in the frame's view; the field is
    // the proxied widget's own focus.
    if (auto *view = qobject_cast<QGraphicsView *>(focus)) {
        // The scene's focus item is the proxy, and the widget inside keeps its own focus widget.
        // Without a focused proxy the result is null, which counts as no text input.
        auto *proxy = view->scene() ? dynamic_cast<QGraphicsProxyWidget *>(view->scene()->focusItem()) : nullptr;
        focus = proxy && proxy->widget() ? proxy->widget()->focusWidget() : nullptr;
    }
    if (!focus)
        return false;
    // A field that is read-only does not count here or below, so Tab still switches tabs from it.
    // The same goes for a combo box that cannot be edited.
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return !spin->isReadOnly();
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return false;
}

ScrollController *MainShell::currentScroll() const
{
    // Chat and profile have no scroll controller of the shell's, so callers must expect null.
    switch (m_controller->selectedIndex()) {
    case MainShellController::kHomeTab:
        return m_homeScroll;
    case MainShellController::kQuestionBankTab:
        return m_questionBankScroll;
    default:
        return nullptr;
    }
}

void MainShell::onScrollChanged(ScrollController *scroll)
{
    // The last position is kept per page and updated even when the page is not current, so a later
    // change is measured from the right place. Going from 100 to 140 gives a delta of 40 and
    // direction 1, down the page.
    double &last = scroll == m_homeScroll ? m_lastHomePixels : m_lastBankPixels;
    const double pixels = scroll->pixels();
    const double delta = pixels - last;
    last = pixels;
    m_input->updateScrollIndicator();
    if (scroll != currentScroll())
        return;
    // The thumb's size follows whether the page is long enough to need it.
    layoutNarrowChrome();
    if (delta == 0)
        return;
    // Each position change is a short scroll of its own: its direction
    // hides or shows the bar, and its end starts the reveal.
    const bool desktop = isDesktop();
    m_input->mobileUserScroll(delta > 0 ? 1 : -1, desktop);
    m_input->mobileScrollEnd(desktop);
}

bool MainShell::bottomBarShown() const
{
    // A desktop window always shows the bar, whatever the input model says; scrolling hides it in
    // the narrow form alone.
    return isDesktop() || m_input->mobileBottomBarVisible();
}

BottomNavItem *MainShell::navItem(int index) const
{
    return static_cast<BottomNavItem *>(m_navButtons->button(index));
}

bool MainShell::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the body may carry the window across the desktop width, so the frame mode is
    // applied again before the layout. A resize of the content alone needs just the layout.
    if ((watched == m_body || watched == m_content) && event->type() == QEvent::Resize) {
        if (watched == m_body)
            m_body->setMode(m_controller->desktopTestFrameMode(), isDesktop());
        layoutAll();
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // An application filter also sees objects that are not widgets, and the cast is valid only
        // after this check. Returning true keeps the event from its target.
        if (watched->isWidgetType() && handleBodyInput(static_cast<QWidget *>(watched), event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainShell::handleBodyInput(QWidget *target, QEvent *event)
{
    // Only the tab body: routes above it (settings, the workspace) and the
    // right panel keep their own input.
    if (m_routes->currentWidget() != m_body || m_rightPanel)
        return false;
    // With no focused widget, Qt sends keys to the window itself, which lies outside the body.
    // Such keys are accepted so that Tab still works then.
    const bool keyToWindow = event->type() == QEvent::KeyPress && target == window();
    if (!insideBody(target) && !keyToWindow)
        return false;
    const bool desktop = isDesktop();
    switch (event->type()) {
    // Presses, moves and releases are observed and passed on, hence the false; the page under the
    // pointer still gets them.
    case QEvent::MouseButtonPress:
        m_input->pointerActivity(desktop);
        if (!desktop) {
            // The target may be any nested child, so the point goes through global coordinates
            // into those of the content, where the edge check takes its size.
            const QPointF at = m_content->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition());
            m_input->edgePointerDown(at, QSizeF(m_content->size()));
        }
        return false;
    case QEvent::MouseButtonRelease:
        m_input->edgePointerUp();
        return false;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag counts, a hover does not.
        if (mouse->buttons() == Qt::NoButton)
            return false;
        m_input->pointerActivity(desktop);
        if (!desktop)
            m_input->edgePointerMove(m_content->mapFromGlobal(mouse->globalPosition()), QSizeF(m_content->size()));
        return false;
    }
    case QEvent::Wheel: {
        if (!desktop)
            return false;
        const int tab = m_controller->selectedIndex();
        ScrollController *scroll = currentScroll();
        if (!scroll || !scroll->hasClients())
            return false;
        // Nested scroll views keep their wheel; over the page's main view
        // the paging step prevails. A scaled frame's own view passes the
        // wheel on to the page inside it.
        QAbstractScrollArea *inner = nullptr;
        // Looks for the innermost scroll area around the target. Unless that is the view attached
        // to the current controller, the wheel is left to it.
        for (QWidget *w = target; w && w != m_body && w != m_content; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                inner = area;
                break;
            }
        }
        if (!inner || scroll->view() != inner)
            return false;
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (dy == 0)
            return true;
        // A notch that the model does not take is swallowed too; passing it on would let the view
        // scroll natively beside the paging.
        if (!m_input->takeWheelNotch())
            return true;
        // A positive delta turns the wheel away from the user: up the page.
        const ShellInputModel::ScrollPosition at{scroll->pixels(), scroll->minScrollExtent(),
                                                 scroll->maxScrollExtent(), scroll->viewportHeight()};
        // A delta of -120 gives direction 1, down the page. When there is no target the event is
        // still consumed, so paging and native scrolling do not mix.
        if (const auto targetPixels = ShellInputModel::wheelTarget(tab, at, dy < 0 ? 1 : -1)) {
            m_input->pointerActivity(true);
            scroll->animateTo(*targetPixels, ShellInputModel::kPagingMs);
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab with Ctrl, Alt or another modifier matches neither test and passes through.
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both forms are
        // accepted.
        const bool tabKey = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        const bool backtab = key->key() == Qt::Key_Backtab
                             || (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
        if (!tabKey && !backtab)
            return false;
        // Taken either way: Tab never moves the focus inside the shell.
        if (isTextInputFocused())
            return true;
        m_controller->switchTab(ShellInputModel::cycledTab(m_controller->selectedIndex(), backtab), true);
        return true;
    }
    default:
        return false;
    }
}

void MainShell::layoutAll()
{
    layoutPageArea();
    layoutNavBar();
    layoutChrome();
    layoutNarrowChrome();
}

void MainShell::layoutChrome()
{
    if (!m_menuHandle)
        return;
    const QRect area = m_content->rect();
    const bool desktop = isDesktop();
    m_menuHandle->setVisible(desktop);
    // Flush with the right edge of the content and centred in its height.
    m_menuHandle->move(area.width() - MenuHandle::kWidth, (area.height() - MenuHandle::kHeight) / 2);
    m_errorLog->setVisible(desktop && m_controller->enableErrorLogEntry());
    m_errorLog->adjustSize();
    m_errorLog->move(12, 12);
    // Bottom to top: pages, error log, handle or joystick, bar.
    m_errorLog->raise();
    m_menuHandle->raise();
    m_knob->raise();
    m_thumb->raise();
    m_navBar->raise();
    // The notice is a child of m_body, so this lifts it over the content or the scaled view, not
    // over the widgets raised above, which are children of m_content.
    m_notice->raise();
}

void MainShell::layoutNarrowChrome()
{
    if (!m_knob)
        return;
    const bool narrow = !isDesktop();
    m_knob->setVisible(narrow);
    m_thumb->setVisible(narrow);
    if (!narrow)
        return;
    const double w = m_content->width();
    // Half the height, that is the vertical centre, and not the full height as the name beside w
    // may suggest.
    const double h = m_content->height() / 2.0;
    const bool shown = m_input->panelVisible();
    // The column sits 12 from the right edge, or pushed 36 past it.
    const double columnX = shown ? w - 12 - kPanelWidth : w + 36 - kPanelWidth;
    // In content 400 wide the shown knob starts at 338; the hidden one at 386 + 26 = 412, wholly
    // past the edge. The offset for an open right panel comes on top of either.
    const double shiftX = (shown ? 0 : 26) + ShellInputModel::panelFollowOffsetX(w, m_input->rightPanelOpen());
    // The knob is centred in a column that is itself centred: at a height of 800 that is 400 - 200
    // + 140 = 340, so it spans 340 to 460 before the model's shift is added.
    const QRect knob(int(std::lround(columnX + shiftX)),
                     int(std::lround(h - kPanelHeight / 2.0 + (kPanelHeight - JoystickKnob::kHeight) / 2.0
                                     + m_input->knobShiftY())),
                     JoystickKnob::kWidth, JoystickKnob::kHeight);
    // While dragging the knob follows the finger at once.
    moveTo(m_knob, knob, kPanelMoveMs, !m_input->dragging());
    fadeTo(m_knob, shown ? 1.0 : 0.0, kPanelFadeMs);
    // The hidden knob is transparent and moved out but still a visible widget, so it has to be
    // told to let the pointer through. The thumb below gets the opposite setting, so one of the
    // two takes taps at a time.
    m_knob->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);

    const bool assist = ShellInputModel::isScrollAssistNeeded(
        currentScroll() && currentScroll()->hasClients()
            ? std::optional<ShellInputModel::ScrollPosition>(ShellInputModel::ScrollPosition{
                  currentScroll()->pixels(), currentScroll()->minScrollExtent(), currentScroll()->maxScrollExtent(),
                  currentScroll()->viewportHeight()})
            : std::nullopt);
    const QSize size = assist ? QSize(18, 72) : QSize(12, 56);
    // The gap between the thumb and the right edge; a negative one puts it outside. In content 400
    // wide, the 18 wide thumb starts at 376 while in use and at 404 once the knob has taken its
    // place.
    const double right = shown ? -22 : (assist ? 6 : 2);
    // The thumb travels 280 around a middle position: at a height of 800, fractions of 0, 0.5 and
    // 1 put its top at 200, 340 and 480.
    const QRect thumb(int(std::lround(w - right - size.width())),
                      int(std::lround(h - 60 + (m_input->scrollFraction() - 0.5) * kThumbTravel)), size.width(),
                      size.height());
    moveTo(m_thumb, thumb, kThumbMoveMs, true);
    fadeTo(m_thumb, shown ? 0.0 : (assist ? 1.0 : 0.42), kPanelFadeMs);
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents, shown);
}

void MainShell::layoutPageArea()
{
    const QRect area = m_content->rect();
    m_pageArea->setGeometry(area);
    const QRect inner(QPoint(0, 0), area.size());
    if (m_chatPage)
        m_chatPage->resize(inner.size());
    m_otherLayer->setGeometry(inner);
    // Resizes leaving wrappers as well as the current one, so that both still cover the layer when
    // the window changes during a fade.
    for (QObject *child : m_otherLayer->children()) {
        if (auto *w = qobject_cast<QWidget *>(child))
            w->resize(inner.size());
    }
}

void MainShell::layoutNavBar()
{
    const QRect area = m_content->rect();
    const int windowWidth = this->windowWidth();
    const bool desktop = windowWidth >= kDesktopWidth;
    // The search field sits in the bar on the desktop only.
    m_searchField->setVisible(desktop);
    if (desktop) {
        m_navItems->setFixedWidth(kNavBarWidth);
    } else {
        // setFixedWidth() sets the minimum and the maximum, so both are reset here; otherwise the
        // items would keep the desktop width after the window narrows.
        m_navItems->setMinimumWidth(0);
        m_navItems->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // This limit is separate from the desktop one: a window 800 wide has the narrow form but shows
    // the label.
    for (QAbstractButton *button : m_navButtons->buttons())
        static_cast<BottomNavItem *>(button)->setShowLabels(windowWidth > kNavLabelWidth);
    // Centred with side gaps on the desktop; the full width on a narrow window.
    const int width = desktop ? std::min(kDesktopBarMaxWidth, area.width() - 2 * kNavBarSideGap) : area.width();
    // In content of 1600 × 900 the desktop bar is min(1380, 1576) = 1380 wide and rests at (110,
    // 828).
    m_navBar->setRestGeometry(QRect((area.width() - width) / 2, area.height() - kNavBarHeight - kNavBarBottomGap,
                                    width, kNavBarHeight));
    // Follows the rest geometry, from which the bar works out its slide. An unchanged state
    // returns early there, so calling this at every layout starts no new animation.
    m_navBar->setShown(bottomBarShown(), true);
    m_navBar->raise();
}

} // namespace zl
