#pragma once

#include <QFrame>
#include <QMouseEvent>

#include <functional>

namespace zl {

// A frame that reports a tap anywhere on it and the pointer entering and
// leaving it (cards, rows and hover regions of lists).
class TapFrame : public QFrame {
public:
    explicit TapFrame(QWidget *parent = nullptr) : QFrame(parent) {}

    std::function<void()> onTap;
    std::function<void()> onEnter;
    std::function<void()> onExit;

protected:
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
};

} // namespace zl
