#pragma once

#include "services/workspace/workspace_timers.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zl {

// The shell's pointer and keyboard rules without widgets: wheel paging, the
// desktop menu handle's showing and hiding, and Tab cycling. Time comes from
// injectable timers so tests drive it by hand.
class ShellInputModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuHideMs = 1800;
    static constexpr int kWheelLockMs = 260;
    static constexpr int kPagingMs = 320;
    static constexpr int kTabCount = 4;

    // What the wheel reads from the current tab's scroll view.
    struct ScrollPosition {
        double pixels = 0;
        double minimum = 0;
        double maximum = 0;
        double viewport = 0;
    };

    explicit ShellInputModel(WorkspaceTimers &timers = WorkspaceTimers::system(), QObject *parent = nullptr);

    // Where one wheel notch in `direction` (+1 down, -1 up) pages tab `tab`
    // to; none when it does not page (other tabs, no movement asked).
    static std::optional<double> wheelTarget(int tab, const ScrollPosition &at, int direction);
    // The tab Tab (or Shift+Tab) moves to from `current`.
    static int cycledTab(int current, bool backward);

    // One wheel notch: false while the last notch's lock holds, else true
    // and the lock starts again.
    bool takeWheelNotch();
    bool wheelLocked() const { return m_wheelLocked; }

    bool menuVisible() const { return m_menuVisible; }
    // A press, a drag or a paging step on a desktop window shows the handle
    // and hides it again 1.8 s after the last of them.
    void pointerActivity(bool desktop);
    void setRightPanelOpen(bool open);
    bool rightPanelOpen() const { return m_rightPanelOpen; }

signals:
    void menuVisibleChanged(bool visible);

private:
    void scheduleMenuHide();
    void setMenuVisible(bool visible);

    WorkspaceTimers &m_timers;
    std::unique_ptr<WorkspaceTimer> m_menuHide;
    std::unique_ptr<WorkspaceTimer> m_wheelLock;
    bool m_wheelLocked = false;
    bool m_menuVisible = true;
    bool m_rightPanelOpen = false;
};

} // namespace zl
