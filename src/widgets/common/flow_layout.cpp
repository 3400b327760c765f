/*
 * Places items left to right and starts a new line when the next one would pass the right edge.
 * One routine does both jobs: heightForWidth runs it to measure only, and setGeometry runs it
 * again to move the items, so the promised height and the real placement follow the same breaks.
 * Changes to alignment or narrowing invalidate the layout so that Qt asks again.
 */
#include "widgets/common/flow_layout.h"

#include <QWidget>

namespace zl {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Frees the layout items only; the widgets they refer to stay with their parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setLineAlignment(Qt::Alignment alignment)
{
    m_lineAlignment = alignment;
    invalidate();
}

void FlowLayout::setNarrowsWideItems(bool narrows)
{
    m_narrowsWideItems = narrows;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The rectangle's height may be zero because line breaking looks at the width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Any item may end up alone on a line, so the widest and the tallest single item set the
    // minimum.
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One line of everything: the width the row would like before wrapping;
    // the real height comes from heightForWidth.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_hSpacing : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void FlowLayout::clear()
{
    while (QLayoutItem *item = takeAt(0)) {
        // The widget is read from the item, so the item has to go second.
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    invalidate();
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    struct Line {
        QList<Placed> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint();
        // At least 1, so that margins wider than the row cannot give a negative width.
        if (m_narrowsWideItems)
            hint.setWidth(qMin(hint.width(), qMax(area.width(), 1)));
        Line *line = &lines.last();
        // The first item of a line is taken however wide it is, so no empty line arises before it.
        // With width 100 and spacing 8, items of 40, 40 and 30 break after the second: 40 + 8 + 40
        // = 88 fits, 88 + 8 + 30 = 126 does not.
        if (!line->items.isEmpty() && line->width + m_hSpacing + hint.width() > area.width()) {
            lines.push_back(Line());
            line = &lines.last();
        }
        line->width += (line->items.isEmpty() ? 0 : m_hSpacing) + hint.width();
        line->height = qMax(line->height, hint.height());
        line->items.push_back({item, hint});
    }
    const bool toEnd = m_lineAlignment.testFlag(Qt::AlignRight);
    const bool centred = m_lineAlignment.testFlag(Qt::AlignVCenter);
    int y = area.y();
    bool first = true;
    for (const Line &line : lines) {
        if (line.items.isEmpty())
            continue;
        if (!first)
            y += m_vSpacing;
        first = false;
        if (apply) {
            // A line wider than the area has no room to spare, so it starts at the left edge even
            // when aligned right.
            int x = area.x() + (toEnd ? qMax(0, area.width() - line.width) : 0);
            for (const Placed &placed : line.items) {
                const int top = y + (centred ? (line.height - placed.size.height()) / 2 : 0);
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + m_hSpacing;
            }
        }
        y += line.height;
    }
    const QMargins m = contentsMargins();
    return y - area.y() + m.top() + m.bottom();
}

} // namespace zl
