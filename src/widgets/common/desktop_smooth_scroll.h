#pragma once

#include <QWidget>

namespace zl {

// Marks content that scrolls on desktop. It shows its child unchanged and adds
// no behaviour: mouse dragging and wheel handling are application-wide.
class DesktopSmoothScroll : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSmoothScroll(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

} // namespace zl
