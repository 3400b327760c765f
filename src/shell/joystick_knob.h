#pragma once

#include <QWidget>

class QTimer;

namespace zl {

// The narrow form's joystick knob at the right edge: a tap opens the right
// panel, a double tap puts the panel away, a vertical drag scrolls the page.
class JoystickKnob : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 50;
    static constexpr int kHeight = 120;

    explicit JoystickKnob(QWidget *parent = nullptr);

    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

signals:
    void tapped();
    void doubleTapped();
    void dragStarted(double globalY);
    void dragMoved(double globalY);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    double m_opacity = 1;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_secondTap = false;
    double m_pressY = 0;
    // A tap waits for the double-tap interval before it counts as one.
    QTimer *m_tapTimer;
};

// The edge thumb that shows the scroll position while the joystick is put
// away; a tap brings the joystick back.
class EdgeThumb : public QWidget {
    Q_OBJECT
public:
    explicit EdgeThumb(QWidget *parent = nullptr);

    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_opacity = 0;
};

} // namespace zl
