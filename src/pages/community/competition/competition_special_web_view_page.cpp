/*
 * Shows one web page across the whole window under two small overlays, an exit button and a hint,
 * and tells a state object about pointer activity over the page. Activity is seen by an event
 * filter on the web view's child widgets; the state answers with its changed signal, and sync()
 * turns its two flags into fades, mouse transparency and focus. Loading and the state's own start
 * wait for the first show. Where no web surface can be made, a notice takes its place and the
 * overlays work the same way.
 */
#include "pages/community/competition/competition_special_web_view_page.h"

#include "services/community/competition_special_web_view_page_state.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/snack_bar.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QToolButton>

namespace zl {

namespace {

constexpr int kExitInset = 8;
constexpr int kHintTop = 12;

// Returns a stopped animation with its duration and curve set; fadeTo() supplies the start and end
// values for each run.
QPropertyAnimation *fade(QGraphicsOpacityEffect *effect, int ms, QObject *parent)
{
    auto *animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

// Starts from the opacity of the moment, so a fade turned round halfway does not jump: at 0.4 on
// the way out, a call with 1 runs from 0.4 to 1 over the full duration.
void fadeTo(QPropertyAnimation *animation, QGraphicsOpacityEffect *effect, double target)
{
    // Being at the target is not enough while an animation runs: a fade away from it may have just
    // begun and still has to be turned back.
    if (qFuzzyCompare(effect->opacity(), target) && animation->state() != QAbstractAnimation::Running)
        return;
    // Already on its way there. Starting again on each sync() would reset the duration and drag
    // the fade out.
    if (animation->state() == QAbstractAnimation::Running && qFuzzyCompare(animation->endValue().toDouble(), target))
        return;
    animation->stop();
    animation->setStartValue(effect->opacity());
    animation->setEndValue(target);
    animation->start();
}

} // namespace

CompetitionSpecialWebViewPage::CompetitionSpecialWebViewPage(QUrl url, bool demoMode, TimeSource &timers,
                                                             QWidget *parent)
    : RoutePage(parent), m_state(new CompetitionSpecialWebViewPageState(std::move(url), demoMode, timers, this))
{
    setObjectName(QStringLiteral("competitionSpecialPage"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    // Either m_view or m_unavailable is set from here on, never both; place() depends on that.
    m_view = WebModule::instance().createSurface(this);
    if (m_view) {
        m_view->setObjectName(QStringLiteral("competitionSpecialWebView"));
        // The render child the engine makes (and may make again) is watched as it comes.
        QWidget *content = m_view->contentView();
        content->installEventFilter(this);
        for (QObject *child : content->children())
            watchRenderChild(child);
        connect(m_view, &WebSurface::navigationBlocked, m_state, &CompetitionSpecialWebViewPageState::_onNavigationBlocked);
        // A pop-up's web address loads in this view; it counts as an interaction.
        connect(m_view, &WebSurface::newWindowLoading, m_state, &CompetitionSpecialWebViewPageState::_onUserInteraction);
    } else {
        m_unavailable = new QLabel(WebModule::unavailableText(), this);
        m_unavailable->setObjectName(QStringLiteral("competitionUnavailable"));
        m_unavailable->setAlignment(Qt::AlignCenter);
        m_unavailable->setWordWrap(true);
    }

    m_hint = new QLabel(QStringLiteral("演示模式：移动鼠标/触控可唤出左上角退出按钮"), this);
    m_hint->setObjectName(QStringLiteral("competitionDemoHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("#competitionDemoHint { color: white; font-size: 12px;"
                                         " background: rgba(0, 0, 0, 160); border-radius: 10px; padding: 6px 12px; }"));
    m_hintOpacity = new QGraphicsOpacityEffect(m_hint);
    // Starts transparent and hidden, while the exit button starts opaque; the sync() that ends the
    // constructor fades either one whose flag says otherwise.
    m_hintOpacity->setOpacity(0);
    m_hint->setGraphicsEffect(m_hintOpacity);
    m_hintFade = fade(m_hintOpacity, kHintFadeMs, this);
    m_hint->hide();

    m_exit = new QToolButton(this);
    m_exit->setObjectName(QStringLiteral("competitionExit"));
    m_exit->setIcon(AppIcons::icon(AppIcons::Kind::close, Qt::white, 17));
    m_exit->setIconSize(QSize(17, 17));
    m_exit->setToolTip(QStringLiteral("退出专题"));
    m_exit->setAccessibleName(QStringLiteral("退出专题"));
    m_exit->setCursor(Qt::PointingHandCursor);
    m_exit->setFixedSize(32, 32);
    m_exit->setStyleSheet(QStringLiteral("#competitionExit { background: rgba(0, 0, 0, 140); border: none;"
                                         " border-radius: 16px; } #competitionExit:hover { background: rgba(0, 0, 0, 190); }"));
    m_exitOpacity = new QGraphicsOpacityEffect(m_exit);
    m_exitOpacity->setOpacity(1);
    m_exit->setGraphicsEffect(m_exitOpacity);
    m_exitFade = fade(m_exitOpacity, kExitFadeMs, this);
    connect(m_exit, &QToolButton::clicked, this, [this] { finish(); });

    m_snackBar = new SnackBar(this);

    connect(m_state, &CompetitionSpecialWebViewPageState::changed, this, &CompetitionSpecialWebViewPage::sync);
    connect(m_state, &CompetitionSpecialWebViewPageState::notice, m_snackBar,
            [this](const QString &text) { m_snackBar->showMessage(text); });
    // Both need the view or its notice, the overlays and their fades, so they come after all of
    // these are made.
    place();
    sync();
}

CompetitionSpecialWebViewPage::~CompetitionSpecialWebViewPage()
{
    // The state (and its timers) first: nothing may draw into a page going away.
    m_state->disconnect(this);
    // The view and the state both outlive this body, so a signal from the view during the rest of
    // the teardown must not reach the state.
    if (m_view)
        m_view->disconnect(m_state);
}

// A page can be shown many times; m_started keeps a later show from loading the address again and
// restarting the state.
void CompetitionSpecialWebViewPage::showEvent(QShowEvent *event)
{
    RoutePage::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (m_view)
        m_view->load(m_state->url());
    m_state->start();
    setFocus();
}

void CompetitionSpecialWebViewPage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    place();
}

void CompetitionSpecialWebViewPage::keyPressEvent(QKeyEvent *event)
{
    // The system's back action.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        finish();
        return;
    }
    RoutePage::keyPressEvent(event);
}

void CompetitionSpecialWebViewPage::place()
{
    if (m_view)
        m_view->setGeometry(rect());
    else
        m_unavailable->setGeometry(rect().adjusted(24, 24, -24, -24));
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, kHintTop);
    m_exit->move(kExitInset, kExitInset);
    m_hint->raise();
    m_exit->raise();
}

// Safe to repeat, as fadeTo() ignores a target already reached or under way. A faded-out button is
// still a visible widget at opacity 0, so input and focus have to be switched off separately.
void CompetitionSpecialWebViewPage::sync()
{
    const bool exitShown = m_state->_exitVisible;
    // Hidden, the button lets every click through to the page under it and
    // takes no keyboard focus.
    m_exit->setAttribute(Qt::WA_TransparentForMouseEvents, !exitShown);
    m_exit->setFocusPolicy(exitShown ? Qt::TabFocus : Qt::NoFocus);
    // A focus policy of NoFocus does not take away focus already held. Handing it to the page
    // keeps Escape and Back arriving in keyPressEvent().
    if (!exitShown && m_exit->hasFocus())
        setFocus();
    fadeTo(m_exitFade, m_exitOpacity, exitShown ? 1.0 : 0.0);

    const bool hintShown = m_state->_demoHintVisible;
    if (hintShown)
        m_hint->show();
    fadeTo(m_hintFade, m_hintOpacity, hintShown ? 1.0 : 0.0);
}

// Children that are not widgets get no pointer input. Being called twice for one child is
// harmless, since installing the same filter again does not make it run twice.
void CompetitionSpecialWebViewPage::watchRenderChild(QObject *child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool CompetitionSpecialWebViewPage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->contentView()) {
        // ChildAdded can come while the child is still being constructed, so nothing beyond
        // isWidgetType() is asked of it.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            watchRenderChild(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:        // a hover, or the start of a drag with a button held
    case QEvent::MouseButtonPress: // a press, the start of a drag down
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        m_state->_onUserInteraction();
        break;
    default:
        break;
    }
    // Seen, never taken: the page gets every event.
    return false;
}

} // namespace zl
