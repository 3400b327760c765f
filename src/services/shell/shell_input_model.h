#pragma once

#include "services/core/time_source.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>

#include <memory>
#include <optional>

namespace zl {

// The shell's pointer and keyboard rules without widgets: wheel paging, the
// desktop menu handle's showing and hiding, Tab cycling, and on narrow
// windows the joystick, the edge thumb and the hiding bottom bar. Time comes
// from injectable timers so tests drive it by hand.
class ShellInputModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuHideMs = 1800;
    static constexpr int kWheelLockMs = 260;
    static constexpr int kPagingMs = 320;
    static constexpr int kTabCount = 4;
    static constexpr int kJoystickTickMs = 16;
    static constexpr double kJoystickRange = 150;
    static constexpr double kJoystickMaxSpeed = 6000;
    static constexpr double kKnobFollow = 0.3;
    static constexpr int kBottomBarRevealMs = 220;
    static constexpr double kScrollAssistExtent = 180;
    // The joystick column's band: 400 high around the middle, 62 from the right edge.
    static constexpr double kPanelHalfHeight = 200;
    static constexpr double kPanelBand = 62;

    // What the wheel reads from the current tab's scroll view.
    struct ScrollPosition {
        double pixels = 0;
        double minimum = 0;
        double maximum = 0;
        double viewport = 0;
    };
    // The current tab's scroll view as the joystick and thumb see it: none
    // on tabs without one or while no view is attached.
    struct ScrollAccess {
        std::function<std::optional<ScrollPosition>()> position;
        std::function<void(double)> jumpTo;
    };

    explicit ShellInputModel(TimeSource &timers = TimeSource::system(), QObject *parent = nullptr);

    // Where one wheel notch in `direction` (+1 down, -1 up) pages tab `tab`
    // to; none when it does not page (other tabs, no movement asked).
    static std::optional<double> wheelTarget(int tab, const ScrollPosition &at, int direction);
    // The tab Tab (or Shift+Tab) moves to from `current`.
    static int cycledTab(int current, bool backward);
    // Deflection 0..1 to speed share: eased so small pulls scroll slowly.
    static double curve(double x);
    // Scroll speed in pixels per second for a joystick offset.
    static double calcVelocity(double offset);
    // How far left the knob moves to stay beside the open right panel in a
    // window `w` wide.
    static double panelFollowOffsetX(double w, bool rightPanelOpen);
    static bool isScrollAssistNeeded(const std::optional<ScrollPosition> &at);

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

    void setScrollAccess(ScrollAccess access) { m_scroll = std::move(access); }

    // Joystick (narrow windows): a vertical drag on the knob scrolls the
    // current page at a speed set by how far it is pulled, every 16 ms from
    // drag start to drag end.
    void dragStart(double globalY);
    void dragUpdate(double globalY);
    void dragEnd();
    bool dragging() const { return m_dragging; }
    double joystickOffset() const { return m_joystickOffset; }
    double joystickVelocity() const { return m_joystickVelocity; }
    bool joystickTicking() const { return bool(m_joystickTimer); }
    // The knob's vertical shift: it follows the pull by a third, at most 45.
    double knobShiftY() const { return kKnobFollow * m_joystickOffset; }

    // The joystick panel and the edge thumb that stands in for it.
    bool panelVisible() const { return m_panelVisible; }
    void setPanelVisible(bool visible);
    void hidePanel() { setPanelVisible(false); }
    double scrollFraction() const { return m_scrollFraction; }
    // Reads the current tab's position into the thumb while the panel is away.
    void updateScrollIndicator();

    // The swipe towards the right edge that puts the panel away, in a window
    // of `size` (logical pixels).
    void edgePointerDown(QPointF at, QSizeF size);
    void edgePointerMove(QPointF at, QSizeF size);
    void edgePointerUp();

    // The narrow bottom bar: scrolling down (+1) hides it, up (-1) shows it,
    // and it comes back 220 ms after the scroll stops (0 or scrollEnd).
    bool mobileBottomBarVisible() const { return m_mobileBottomBarVisible; }
    void mobileUserScroll(int direction, bool desktop);
    void mobileScrollEnd(bool desktop);

signals:
    void menuVisibleChanged(bool visible);
    // One of the narrow form's values changed: the shell redraws it.
    void changed();

private:
    void scheduleMenuHide();
    void setMenuVisible(bool visible);
    void joystickTick();
    void stopJoystickTimer();
    void scheduleMobileBottomBarReveal();
    void setMobileBottomBarVisible(bool visible);
    bool withinPanelBand(QPointF at, QSizeF size, double fromRight) const;

    TimeSource &m_timers;
    std::unique_ptr<RunningTimer> m_menuHide;
    std::unique_ptr<RunningTimer> m_wheelLock;
    bool m_wheelLocked = false;
    bool m_menuVisible = true;
    bool m_rightPanelOpen = false;

    ScrollAccess m_scroll;
    std::unique_ptr<RunningTimer> m_joystickTimer;
    std::unique_ptr<RunningTimer> m_bottomBarReveal;
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_joystickOffset = 0;
    double m_joystickVelocity = 0;
    bool m_panelVisible = true;
    double m_scrollFraction = 0;
    bool m_edgePointerDown = false;
    bool m_edgePointerOutsidePanel = false;
    bool m_mobileBottomBarVisible = true;
};

} // namespace zl
