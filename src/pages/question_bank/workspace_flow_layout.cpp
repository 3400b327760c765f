/*
 * Places items in lines that break at the available width. arrange() serves both measuring and
 * placing: heightForWidth() runs it without touching the items and setGeometry() runs it to move
 * them, so both break lines at the same places.
 */
#include "pages/question_bank/workspace_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zl {

WorkspaceFlowLayout::WorkspaceFlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, though not their widgets. takeAt(0) returns null once the list is
// empty, which ends the loop.
WorkspaceFlowLayout::~WorkspaceFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WorkspaceFlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *WorkspaceFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// Each item may stand on a line of its own, so the widest and the tallest minimum are enough.
QSize WorkspaceFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WorkspaceFlowLayout::sizeHint() const
{
    // One line of everything is the preferred shape.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width ? m_gap : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WorkspaceFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WorkspaceFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, hence the + 1. With width 200, gap 8 and items 90
        // wide, the second ends at 98 + 90 = 188 and fits; the third would end at 286 and wraps.
        // The first item of a line never wraps, even when it is too wide.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace zl
