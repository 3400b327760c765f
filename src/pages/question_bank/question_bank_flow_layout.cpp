/*
 * Places items left to right at their size hints and starts a new line when the next one would
 * cross the right edge. heightForWidth() and setGeometry() share doLayout(), the former only
 * measuring, so the reported height matches the real placement. The layout owns its items; of the
 * methods here, only clear() also deletes their widgets.
 */
#include "pages/question_bank/question_bank_flow_layout.h"

#include <QWidget>

namespace zl {

QuestionBankFlowLayout::QuestionBankFlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QuestionBankFlowLayout::~QuestionBankFlowLayout()
{
    // Deletes the layout items alone; the widgets stay with their parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void QuestionBankFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int QuestionBankFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *QuestionBankFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *QuestionBankFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations QuestionBankFlowLayout::expandingDirections() const
{
    return {};
}

bool QuestionBankFlowLayout::hasHeightForWidth() const
{
    return true;
}

int QuestionBankFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

QSize QuestionBankFlowLayout::minimumSize() const
{
    // The largest single item decides, since an item may end up on a line of its own.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize QuestionBankFlowLayout::sizeHint() const
{
    // One line of everything: the width the row would like before wrapping.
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

void QuestionBankFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

void QuestionBankFlowLayout::clear()
{
    // The item leaves m_items before its widget is destroyed, so the layout holds no entry for a
    // dying widget.
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    invalidate();
}

int QuestionBankFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint();
        hint.setWidth(qMin(hint.width(), qMax(area.width(), 1)));
        int nextX = x + hint.width() + m_hSpacing;
        // QRect::right() is x + width - 1, so the + 1 gives the true edge. With width 100, spacing
        // 8 and items 40, 40 and 30 wide, the third would end at 126 and moves down. The
        // lineHeight test keeps the first item of a line in place.
        if (nextX - m_hSpacing > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + m_vSpacing;
            nextX = x + hint.width() + m_hSpacing;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace zl
