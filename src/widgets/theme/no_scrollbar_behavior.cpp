/*
 * Scrolls areas by mouse drag and hides their scroll bars by root width, all through one event
 * filter on the application. A left press arms m_drag, the first move beyond the start distance
 * fixes the axis and the area, and later moves set that area's scroll bar until the release. Show
 * events apply the bar rule to areas as they appear, and a root resize reapplies it everywhere
 * once the outcome flips. Original policies are stored on the areas themselves as dynamic
 * properties. The QApplication must exist before an instance is constructed.
 */
#include "widgets/theme/no_scrollbar_behavior.h"

#include "widgets/theme/app_theme.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTextEdit>

#include <cmath>

namespace zl {

namespace {

// A valid value under these names also marks the area as currently hidden by this rule.
constexpr const char *kSavedVerticalPolicy = "_zlSavedVScrollPolicy";
constexpr const char *kSavedHorizontalPolicy = "_zlSavedHScrollPolicy";

bool selectsText(Qt::TextInteractionFlags flags)
{
    return flags & (Qt::TextSelectableByMouse | Qt::TextEditable);
}

// Widgets whose own meaning of a mouse drag wins over scrolling.
bool usesDragItself(const QWidget *w)
{
    // Checked before the type tests, so a widget of whatever class can opt out.
    if (w->property(NoScrollbarBehavior::kNoDragScrollProperty).toBool())
        return true;
    if (qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QSplitterHandle *>(w))
        return true;
    // A text view that allows neither selection nor editing falls through to drag scrolling.
    if (auto *edit = qobject_cast<const QTextEdit *>(w))
        return selectsText(edit->textInteractionFlags());
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return selectsText(edit->textInteractionFlags());
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    if (auto *view = qobject_cast<const QAbstractItemView *>(w))
        return view->dragEnabled();
    if (auto *view = qobject_cast<const QGraphicsView *>(w))
        return view->dragMode() != QGraphicsView::NoDrag;
    return false;
}

// A press on a text edit lands on its viewport, so the parents have to be asked too. The window
// itself is still tested before the walk stops.
bool chainUsesDrag(const QWidget *target)
{
    for (const QWidget *w = target; w; w = w->parentWidget()) {
        if (usesDragItself(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QScrollBar *barOf(QAbstractScrollArea *area, Qt::Orientation o)
{
    return o == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// The innermost scroll area whose viewport holds `target` and that can move
// along `o`.
QAbstractScrollArea *scrollableAround(QWidget *target, Qt::Orientation o)
{
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            QWidget *vp = area->viewport();
            // Scroll bars are children of the area but not of its viewport, so this test keeps a
            // press on them from counting. isAncestorOf excludes the widget itself, hence the
            // separate comparison.
            const bool inside = vp && (vp == target || vp->isAncestorOf(target));
            QScrollBar *bar = barOf(area, o);
            // An area with an empty range is passed over, so dragging on a short list inside a
            // long page moves the page.
            if (inside && area->isEnabled() && bar->maximum() > bar->minimum())
                return area;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void hideBar(QAbstractScrollArea *area, const char *saved, Qt::ScrollBarPolicy policy,
             void (QAbstractScrollArea::*setter)(Qt::ScrollBarPolicy))
{
    // Saves only on the first hide. A second call would see AlwaysOff and overwrite the policy
    // that restoreBar needs.
    if (!area->property(saved).isValid())
        area->setProperty(saved, static_cast<int>(policy));
    if (policy != Qt::ScrollBarAlwaysOff)
        (area->*setter)(Qt::ScrollBarAlwaysOff);
}

void restoreBar(QAbstractScrollArea *area, const char *saved,
                void (QAbstractScrollArea::*setter)(Qt::ScrollBarPolicy))
{
    const QVariant v = area->property(saved);
    // Nothing saved means this rule did not hide the bar, so the policy is left alone.
    if (!v.isValid())
        return;
    // An invalid variant removes the property, so the next hide records the policy in force at
    // that time.
    area->setProperty(saved, QVariant());
    (area->*setter)(static_cast<Qt::ScrollBarPolicy>(v.toInt()));
}

} // namespace

NoScrollbarBehavior::NoScrollbarBehavior(QWidget *root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    // Only the baseline for later resizes. Areas already on screen stay as they are until
    // applyScrollBarRule or their next Show event.
    m_lastShown = scrollBarsShown();
    qApp->installEventFilter(this);
}

NoScrollbarBehavior::~NoScrollbarBehavior()
{
    // The application object may already be gone when this is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool NoScrollbarBehavior::scrollBarsShown() const
{
    // Without a root, or once it has been destroyed, bars count as shown.
    return !m_root || AppTheme::scrollBarsShown(m_root->width());
}

void NoScrollbarBehavior::applyScrollBarRule()
{
    m_lastShown = scrollBarsShown();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // findChildren returns descendants only, so a window that is itself a scroll area needs
        // its own call. A dialog with a parent can be visited twice, which is harmless because
        // hiding and restoring are repeatable.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(window))
            applyScrollBarRule(area);
        const auto areas = window->findChildren<QAbstractScrollArea *>();
        for (QAbstractScrollArea *area : areas)
            applyScrollBarRule(area);
    }
}

void NoScrollbarBehavior::applyScrollBarRule(QAbstractScrollArea *area) const
{
    // Leaves before both branches, so an area hidden earlier is not restored either; set the
    // property before the area is first shown.
    if (area->property(kKeepScrollBarsProperty).toBool())
        return;
    if (scrollBarsShown()) {
        restoreBar(area, kSavedVerticalPolicy, &QAbstractScrollArea::setVerticalScrollBarPolicy);
        restoreBar(area, kSavedHorizontalPolicy, &QAbstractScrollArea::setHorizontalScrollBarPolicy);
    } else {
        hideBar(area, kSavedVerticalPolicy, area->verticalScrollBarPolicy(),
                &QAbstractScrollArea::setVerticalScrollBarPolicy);
        hideBar(area, kSavedHorizontalPolicy, area->horizontalScrollBarPolicy(),
                &QAbstractScrollArea::setHorizontalScrollBarPolicy);
    }
}

bool NoScrollbarBehavior::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched))
            applyScrollBarRule(area);
        break;
    case QEvent::Resize:
        // Resizes arrive in streams, so the walk over all windows runs only when the width crosses
        // the limit.
        if (watched == m_root && scrollBarsShown() != m_lastShown)
            applyScrollBarRule();
        break;
    case QEvent::MouseButtonPress:
        // An application filter also sees mouse events sent to non-widget window objects, which
        // the cast must not receive.
        if (!m_sendingCancel && watched->isWidgetType())
            return onPress(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        if (m_drag)
            return onMove(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        // The release made by cancelPress passes through here too. Without the flag it would end
        // the new drag and be swallowed before the pressed widget got it.
        if (!m_sendingCancel && m_drag)
            return onRelease(static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    return false;
}

bool NoScrollbarBehavior::onPress(QWidget *target, QMouseEvent *event)
{
    // One press reaches the filter once per widget it propagates to; only the
    // first (deepest) receiver counts.
    const bool propagated = m_lastPressTarget && m_lastPressTimestamp == event->timestamp()
        && m_lastPressGlobal == event->globalPosition() && target->isAncestorOf(m_lastPressTarget);
    if (propagated)
        return false;
    m_lastPressTarget = target;
    m_lastPressTimestamp = event->timestamp();
    m_lastPressGlobal = event->globalPosition();
    // Any new press, whatever its button, drops the previous drag.
    m_drag.reset();
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton)
        return false;
    if (chainUsesDrag(target))
        return false;
    // The direction is not known yet, so one movable axis is enough to arm the drag.
    if (!scrollableAround(target, Qt::Vertical) && !scrollableAround(target, Qt::Horizontal))
        return false;
    Drag d;
    d.target = target;
    d.pressGlobal = event->globalPosition();
    m_drag = d;
    // The press is passed on, so a plain click still works; only movement turns it into a drag.
    return false;
}

bool NoScrollbarBehavior::onMove(QMouseEvent *event)
{
    Drag &d = *m_drag;
    // The release can go unseen by this filter; a move without the left button ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_drag.reset();
        return false;
    }
    const QPointF global = event->globalPosition();
    if (!d.dragging) {
        if (!d.target) {
            m_drag.reset();
            return false;
        }
        const QPointF delta = global - d.pressGlobal;
        // With a start distance of 10, a move of (3, 4) sums to 7 and stays a click, while (4, 7)
        // sums to 11 and starts a drag.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        // A tie goes to vertical. If nothing can move along the chosen axis, the drag is given up
        // rather than tried on the other one.
        const Qt::Orientation o = std::abs(delta.y()) >= std::abs(delta.x()) ? Qt::Vertical : Qt::Horizontal;
        QAbstractScrollArea *area = scrollableAround(d.target, o);
        if (!area) {
            m_drag.reset();
            return false;
        }
        d.area = area;
        d.orientation = o;
        // Measured from here and not from the press, so the content does not jump by the start
        // distance.
        d.startGlobal = global;
        d.startValue = barOf(area, o)->value();
        d.dragging = true;
        // The pressed widget must not act on this press any more (a button
        // would click on release); tell it the press ended elsewhere.
        cancelPress(d.target, global);
        return true;
    }
    // The area was destroyed during the drag; the move is still swallowed.
    if (!d.area) {
        m_drag.reset();
        return true;
    }
    const QPointF moved = global - d.startGlobal;
    const double along = d.orientation == Qt::Vertical ? moved.y() : moved.x();
    // The content follows the pointer: from value 200, moving up 30 gives 200 - (-30) = 230.
    // Counting from the start value keeps rounding errors from adding up, and the bar limits the
    // value to its range.
    barOf(d.area, d.orientation)->setValue(d.startValue - static_cast<int>(std::lround(along)));
    return true;
}

bool NoScrollbarBehavior::onRelease(QMouseEvent *event)
{
    // Read before the reset. A release is swallowed only after real dragging, and releasing
    // another button leaves the drag running.
    const bool dragging = m_drag->dragging;
    if (event->button() == Qt::LeftButton)
        m_drag.reset();
    return dragging;
}

void NoScrollbarBehavior::cancelPress(QWidget *target, const QPointF &global)
{
    // Far outside the widget, so a button sees the release as off its area and does not click.
    const QPointF away(-100000.0, -100000.0);
    QMouseEvent release(QEvent::MouseButtonRelease, away, away, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers before it returns, so the flag covers exactly this one release.
    m_sendingCancel = true;
    QCoreApplication::sendEvent(target, &release);
    m_sendingCancel = false;
}

} // namespace zl
