#include "services/shell/shell_input_model.h"

#include <algorithm>

namespace zl {

ShellInputModel::ShellInputModel(WorkspaceTimers &timers, QObject *parent)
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
    const double maximum = std::max(at.maximum, minimum);
    const double snap = std::clamp(at.viewport, 0.0, std::max(0.0, maximum));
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
    return (start + (backward ? kTabCount - 1 : 1)) % kTabCount;
}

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

void ShellInputModel::setMenuVisible(bool visible)
{
    if (m_menuVisible == visible)
        return;
    m_menuVisible = visible;
    emit menuVisibleChanged(visible);
}

} // namespace zl
