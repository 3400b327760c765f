#pragma once

#include "widgets/common/rounded_ground.h"

#include <QFrame>
#include <QMouseEvent>

#include <functional>
#include <optional>

namespace zl {

// A frame that reports a tap anywhere on it and the pointer entering and
// leaving it (cards, rows and hover regions of lists).
class TapFrame : public QFrame {
public:
    explicit TapFrame(QWidget *parent = nullptr) : QFrame(parent) {}

    std::function<void()> onTap;
    std::function<void()> onEnter;
    std::function<void()> onExit;

    // Draws the frame as a card (see RoundedGround), its contents 1 px in;
    // called again, with another look.
    void setGround(double radius, const QColor &fill, const QColor &border)
    {
        if (!m_ground) {
            setFrameStyle(QFrame::Box | QFrame::Plain);
            setLineWidth(1);
            m_ground.emplace(radius, fill, border);
        } else {
            m_ground->setLook(radius, fill, border);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_ground)
            m_ground->paint(this);
        else
            QFrame::paintEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool inside = rect().contains(event->position().toPoint());
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && inside && onTap)
            onTap();
    }
    void enterEvent(QEnterEvent *event) override
    {
        QFrame::enterEvent(event);
        if (onEnter)
            onEnter();
    }
    void leaveEvent(QEvent *event) override
    {
        QFrame::leaveEvent(event);
        if (onExit)
            onExit();
    }

private:
    std::optional<RoundedGround> m_ground;
};

} // namespace zl
