/*
 * Wraps a child in a layout without margins or spacing, so it fills the widget; a null child
 * leaves it empty.
 */
#include "widgets/common/desktop_smooth_scroll.h"

#include <QVBoxLayout>

namespace zl {

DesktopSmoothScroll::DesktopSmoothScroll(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

} // namespace zl
