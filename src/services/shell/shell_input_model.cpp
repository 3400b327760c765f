/*
 * Turns wheel, pointer and drag input into scroll targets, visibility flags and change signals.
 * The static functions are plain arithmetic on the values passed in, while the other methods keep
 * state between events. Delays run through timer handles held in members, and storing a new handle
 * is how a wait is started over. Scrolling goes through the two callbacks in m_scroll, which are
 * empty until setScrollAccess is called, so each use tests them first. The setters signal after a
 * real change, which lets callers repeat a call freely.
 */
#include "services/shell/shell_input_model.h"

#include <algorithm>
#include <cmath>

namespace zl {

ShellInputModel::ShellInputModel(TimeSource &timers, QObject *parent)
    : QObject(parent)
    , m_timers(timers)
{
    // The handle shows at start and goes once the pointer has rested.
    scheduleMenuHide();
}

std::optional<double> ShellInputModel::wheelTarget(int tab, const ScrollPosition &at, int direction)
{
    if ((tab != 0 && tab != 1) || direction == 0)
        return std::nullopt;
    const double minimum = at.minimum;
    // std::clamp needs its lower bound to be no greater than its upper one, so a maximum below the
    // minimum is raised to it.
    const double maximum = std::max(at.maximum, minimum);
    const double snap = std::clamp(at.viewport, 0.0, std::max(0.0, maximum));
    // Tab 0 has a stop one viewport down. With a viewport of 800 and a maximum of 3000, a notch
    // down at 300 lands on 800, and a notch up at 800 returns to the minimum. The slack of 2 lets
    // 798.5 count as being on the stop, so the next notch down pages on instead of moving 1.5.
    if (tab == 0 && at.pixels < snap - 2 && direction > 0)
        return std::clamp(snap, minimum, maximum);
    if (tab == 0 && at.pixels <= snap + 6 && direction < 0 && at.pixels > minimum)
        return minimum;
    // A small viewport pages by its own height.
    const double step = std::clamp(0.88 * at.viewport, std::min(280.0, at.viewport), at.viewport);
    return std::clamp(at.pixels + direction * step, minimum, maximum);
}

int ShellInputModel::cycledTab(int current, bool backward)
{
    const int start = std::clamp(current, 0, kTabCount - 1);
    // Going back adds kTabCount - 1 rather than subtracting 1, so the remainder can't be negative:
    // from 0 it gives 3 % 4 = 3.
    return (start + (backward ? kTabCount - 1 : 1)) % kTabCount;
}

double ShellInputModel::curve(double x)
{
    return std::pow(std::clamp(x, 0.0, 1.0), 2.5);
}

double ShellInputModel::calcVelocity(double offset)
{
    // The sign is split off because curve() clamps negative input to 0. A pull of 75 gives 0.5,
    // eased to about 0.177, so about 1061 pixels per second; 150 or more gives 6000.
    const double n = std::clamp(offset / kJoystickRange, -1.0, 1.0);
    const double sign = n < 0 ? -1.0 : 1.0;
    return sign * curve(std::abs(n)) * 3000 * 2;
}

double ShellInputModel::panelFollowOffsetX(double w, bool rightPanelOpen)
{
    if (!rightPanelOpen)
        return 0;
    // The two branches meet at 408, where both give 392. A width of 1000 shifts the knob by -370;
    // at 300 the 262 wanted is cut to the room of 226.
    const double a = w >= 408 ? 392 : w - 16;
    // Below 74 wide there is no room to follow: the knob stays.
    const double room = std::max(0.0, w - 74);
    return -std::clamp(a - 22, 0.0, room);
}

bool ShellInputModel::isScrollAssistNeeded(const std::optional<ScrollPosition> &at)
{
    return at && at->maximum > kScrollAssistExtent;
}

// A notch refused during the lock does not extend it, so steady wheeling still pages once per lock
// period.
bool ShellInputModel::takeWheelNotch()
{
    if (m_wheelLocked)
        return false;
    m_wheelLocked = true;
    m_wheelLock = m_timers.start(kWheelLockMs, false, [this] { m_wheelLocked = false; });
    return true;
}

void ShellInputModel::pointerActivity(bool desktop)
{
    if (!desktop)
        return;
    if (!m_rightPanelOpen)
        setMenuVisible(true);
    // The wait restarts even with the right panel open, because the callback looks at the panel
    // when it fires, not when it is set.
    scheduleMenuHide();
}

void ShellInputModel::setRightPanelOpen(bool open)
{
    m_rightPanelOpen = open;
    setMenuVisible(!open);
    if (!open)
        scheduleMenuHide();
}

void ShellInputModel::scheduleMenuHide()
{
    m_menuHide = m_timers.start(kMenuHideMs, false, [this] {
        if (!m_rightPanelOpen)
            setMenuVisible(false);
    });
}

void ShellInputModel::dragStart(double globalY)
{
    m_dragStartY = globalY;
    m_dragging = true;
    m_joystickOffset = 0;
    emit changed();
    // Ticks run from drag start to drag end, also with nothing to scroll.
    m_joystickTimer = m_timers.start(kJoystickTickMs, true, [this] { joystickTick(); });
}

void ShellInputModel::dragUpdate(double globalY)
{
    // The offset is measured from where the drag began, not from the last move. Starting at 400, a
    // pointer at 620 is 220 away and is held at 150.
    m_joystickOffset = std::clamp(globalY - m_dragStartY, -kJoystickRange, kJoystickRange);
    emit changed();
}

void ShellInputModel::dragEnd()
{
    stopJoystickTimer();
    m_dragging = false;
    m_joystickOffset = 0;
    emit changed();
}

void ShellInputModel::stopJoystickTimer()
{
    m_joystickTimer.reset();
    m_joystickVelocity = 0;
}

void ShellInputModel::joystickTick()
{
    // Calling an empty std::function throws, so a drag before any scroll access is set has to stop
    // here.
    if (!m_dragging || !m_scroll.position)
        return;
    const std::optional<ScrollPosition> at = m_scroll.position();
    if (!at)
        return;
    m_joystickVelocity = calcVelocity(m_joystickOffset);
    // At full pull one tick moves 6000 * 16 / 1000 = 96 pixels.
    const double target = std::clamp(at->pixels + m_joystickVelocity * kJoystickTickMs / 1000.0, 0.0,
                                     std::max(0.0, at->maximum));
    if (m_scroll.jumpTo)
        m_scroll.jumpTo(target);
}

void ShellInputModel::setPanelVisible(bool visible)
{
    if (m_panelVisible == visible)
        return;
    // The flag must change before updateScrollIndicator runs, since that returns at once while the
    // panel counts as visible.
    m_panelVisible = visible;
    // The fraction is not followed while the panel shows; read it afresh, or
    // the thumb would come back where the last tab left it.
    if (!visible)
        updateScrollIndicator();
    emit changed();
}

void ShellInputModel::updateScrollIndicator()
{
    if (m_panelVisible)
        return;
    const std::optional<ScrollPosition> at = m_scroll.position ? m_scroll.position() : std::nullopt;
    if (!at) {
        if (m_scrollFraction != 0) {
            m_scrollFraction = 0;
            emit changed();
        }
        return;
    }
    const double fraction = at->maximum > 0 ? std::clamp(at->pixels / at->maximum, 0.0, 1.0) : 0.0;
    // The comparison is with the last stored fraction, so slow scrolling adds up: from 0.500, a
    // move to 0.505 is ignored and 0.512 is stored.
    if (std::abs(fraction - m_scrollFraction) >= 0.01) {
        m_scrollFraction = fraction;
        emit changed();
    }
}

bool ShellInputModel::withinPanelBand(QPointF at, QSizeF size, double fromRight) const
{
    const double h = size.height() / 2;
    return at.y() >= h - kPanelHalfHeight && at.y() <= h + kPanelHalfHeight
           && at.x() >= size.width() - fromRight;
}

void ShellInputModel::edgePointerDown(QPointF at, QSizeF size)
{
    m_edgePointerDown = true;
    // A press that starts inside the band is not a swipe towards the edge, and its moves leave the
    // panel alone.
    m_edgePointerOutsidePanel = !withinPanelBand(at, size, kPanelBand);
}

void ShellInputModel::edgePointerMove(QPointF at, QSizeF size)
{
    if (!m_edgePointerDown || !m_panelVisible || !m_edgePointerOutsidePanel)
        return;
    const bool assist = isScrollAssistNeeded(m_scroll.position ? m_scroll.position() : std::nullopt);
    // In a window 1000 wide the panel goes at x = 960, or already at 952 when the page is long
    // enough for scroll assist.
    if (withinPanelBand(at, size, kPanelBand - (assist ? 14 : 22)))
        hidePanel();
}

void ShellInputModel::edgePointerUp()
{
    m_edgePointerDown = false;
    m_edgePointerOutsidePanel = false;
}

void ShellInputModel::mobileUserScroll(int direction, bool desktop)
{
    if (desktop)
        return;
    if (direction == 0) {
        scheduleMobileBottomBarReveal();
        return;
    }
    // A reveal still pending from an earlier stop would bring the bar back in the middle of this
    // scroll.
    m_bottomBarReveal.reset();
    setMobileBottomBarVisible(direction < 0);
}

void ShellInputModel::mobileScrollEnd(bool desktop)
{
    if (!desktop)
        scheduleMobileBottomBarReveal();
}

void ShellInputModel::scheduleMobileBottomBarReveal()
{
    m_bottomBarReveal = m_timers.start(kBottomBarRevealMs, false, [this] { setMobileBottomBarVisible(true); });
}

void ShellInputModel::setMobileBottomBarVisible(bool visible)
{
    if (m_mobileBottomBarVisible == visible)
        return;
    m_mobileBottomBarVisible = visible;
    emit changed();
}

void ShellInputModel::setMenuVisible(bool visible)
{
    if (m_menuVisible == visible)
        return;
    m_menuVisible = visible;
    emit menuVisibleChanged(visible);
}

} // namespace zl
