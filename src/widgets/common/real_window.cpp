#include "widgets/common/real_window.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

namespace zl {

QSize RealWindow::size(const QWidget *widget)
{
    if (!widget)
        return {};
    const QWidget *top = widget->window();
    // Out through every proxy to the view that shows it.
    for (int depth = 0; depth < 8; ++depth) {
        const QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
        if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
            break;
        top = proxy->scene()->views().constFirst()->window();
    }
    return top->size();
}

} // namespace zl
