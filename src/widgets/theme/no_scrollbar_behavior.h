#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QAbstractScrollArea;
class QMouseEvent;
class QWidget;

namespace zl {

// The scroll behaviour of every scrollable in the application, installed once
// as an application-wide event filter:
// - a press and drag with the mouse (or a touch turned into mouse events)
//   scrolls the innermost scroll area under it that can move that way, unless
//   the drag starts on something that uses drags itself (text selection,
//   editors, sliders, draggable item views, widgets that opt out);
// - scroll bars are drawn only while the root window is narrower than
//   AppTheme::kNoScrollBarWidth; at that width and wider they are switched
//   off (a policy the widget had is restored when the window narrows again).
class NoScrollbarBehavior : public QObject {
    Q_OBJECT
public:
    // A widget with this property set to true never starts a drag scroll
    // (a terminal, a canvas, a handle that is dragged itself).
    static constexpr const char *kNoDragScrollProperty = "zlNoDragScroll";
    // A scroll area with this property set to true keeps its scroll bar
    // policies at every width.
    static constexpr const char *kKeepScrollBarsProperty = "zlKeepScrollBars";

    // `root` is the main window whose width decides the scroll-bar rule for
    // every window, dialogs included.
    explicit NoScrollbarBehavior(QWidget *root, QObject *parent = nullptr);
    ~NoScrollbarBehavior() override;

    bool scrollBarsShown() const;
    // Applies the scroll-bar rule to every scroll area of every window.
    void applyScrollBarRule();
    void applyScrollBarRule(QAbstractScrollArea *area) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Drag {
        QPointer<QWidget> target;
        QPointF pressGlobal;
        QPointer<QAbstractScrollArea> area;
        Qt::Orientation orientation = Qt::Vertical;
        QPointF startGlobal;
        int startValue = 0;
        bool dragging = false;
    };

    bool onPress(QWidget *target, QMouseEvent *event);
    bool onMove(QMouseEvent *event);
    bool onRelease(QMouseEvent *event);
    void cancelPress(QWidget *target, const QPointF &global);

    QPointer<QWidget> m_root;
    std::optional<Drag> m_drag;
    QPointer<QWidget> m_lastPressTarget;
    ulong m_lastPressTimestamp = 0;
    QPointF m_lastPressGlobal;
    bool m_lastShown = true;
    bool m_sendingCancel = false;
};

} // namespace zl
