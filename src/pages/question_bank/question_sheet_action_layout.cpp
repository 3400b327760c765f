/*
 * Places items from left to right, starts a new line when the next one would overflow, and moves
 * each line against the right edge. Measuring and placing share doLayout: heightForWidth runs it
 * without touching the items, and setGeometry runs it again with the real rectangle, so the height
 * promised to the parent agrees with what is placed. Items belong to the layout from addItem until
 * takeAt hands them out.
 */
#include "pages/question_bank/question_sheet_action_layout.h"

#include <QWidget>

namespace zl {

QuestionSheetActionLayout::QuestionSheetActionLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QuestionSheetActionLayout::~QuestionSheetActionLayout()
{
    // QLayout leaves its items to the subclass, so they are deleted here; takeAt gives null once
    // the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void QuestionSheetActionLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int QuestionSheetActionLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *QuestionSheetActionLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range has to
    // give null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *QuestionSheetActionLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations QuestionSheetActionLayout::expandingDirections() const
{
    return {};
}

bool QuestionSheetActionLayout::hasHeightForWidth() const
{
    return true;
}

int QuestionSheetActionLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize QuestionSheetActionLayout::minimumSize() const
{
    QSize size;
    // A line can break between any two items, so the least width is that of the widest item and
    // not the sum.
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize QuestionSheetActionLayout::sizeHint() const
{
    // One line of everything; the real height comes from heightForWidth.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_spacing : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void QuestionSheetActionLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int QuestionSheetActionLayout::doLayout(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Line {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(qMax(1, area.width()), QWIDGETSIZE_MAX));
        Line *line = &lines.last();
        // With an area 200 wide, spacing 8 and hints of 90, 80 and 60, the first two take 90 + 8 +
        // 80 = 178; the third would reach 246 and opens a new line. An empty line accepts its item
        // untested, so a very wide first item leaves no blank line above it.
        if (!line->items.isEmpty() && line->width + m_spacing + hint.width() > area.width()) {
            lines.push_back(Line());
            line = &lines.last();
        }
        line->width += (line->items.isEmpty() ? 0 : m_spacing) + hint.width();
        line->height = qMax(line->height, hint.height());
        line->items.push_back(item);
    }
    int y = area.y();
    bool first = true;
    for (const Line &line : lines) {
        if (line.items.isEmpty())
            continue;
        if (!first)
            y += m_spacing;
        first = false;
        if (apply) {
            int x = area.x() + qMax(0, area.width() - line.width);
            for (QLayoutItem *item : line.items) {
                // The bound must be the same as in the measuring loop above, or the items would
                // not fit the line widths summed there.
                const QSize hint = item->sizeHint().boundedTo(QSize(qMax(1, area.width()), QWIDGETSIZE_MAX));
                item->setGeometry(QRect(QPoint(x, y + (line.height - hint.height()) / 2), hint));
                x += hint.width() + m_spacing;
            }
        }
        y += line.height;
    }
    const QMargins m = contentsMargins();
    // Subtracting area.y() makes the height independent of where rect lies, so measuring at 0 and
    // placing elsewhere agree.
    return y - area.y() + m.top() + m.bottom();
}

} // namespace zl
