#pragma once

#include <QSize>

class QWidget;

namespace zl {

// The size of the real window a widget is shown in. A widget inside a
// scaled frame (a graphics proxy) has a window of its own, the frame's
// layout size; the window form and every width rule read the real one.
class RealWindow {
public:
    static QSize size(const QWidget *widget);
    static int width(const QWidget *widget) { return size(widget).width(); }
};

} // namespace zl
