/*
 * Keeps one column as wide as the viewport, up to a limit on the desktop. Each viewport resize
 * leads through fitColumn() to a fixed column width and then to the columnResized() hook, where
 * subclasses lay out again.
 */
#include "pages/question_bank/question_bank_column_scroll.h"

#include "pages/question_bank/question_bank_layout.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QVBoxLayout>

namespace zl {

namespace {
constexpr int kPadding = 16;
}

QuestionBankColumnScroll::QuestionBankColumnScroll(bool mobile, QWidget *parent)
    : QScrollArea(parent), m_mobile(mobile)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(m_content);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(kPadding, 12, kPadding, 20);
    m_columnLayout->setSpacing(12);
    row->addWidget(m_column, 0, Qt::AlignTop | Qt::AlignHCenter);
    setWidget(m_content);
}

int QuestionBankColumnScroll::availableWidth() const
{
    // Takes off the left and right padding: a column 400 wide leaves 400 - 2 * 16 = 368.
    return m_column->width() - 2 * kPadding;
}

bool QuestionBankColumnScroll::viewportEvent(QEvent *event)
{
    // The viewport, not the area: a scroll bar coming or going changes it too.
    if (event->type() == QEvent::Resize)
        fitColumn();
    return QScrollArea::viewportEvent(event);
}

void QuestionBankColumnScroll::fitColumn()
{
    const int viewportWidth = viewport()->width();
    const int width = m_mobile ? viewportWidth : qMin(viewportWidth, QuestionBankLayout::kMaxContentWidth);
    // The minimum width is compared too, because a column that merely happens to have this width
    // is not yet fixed to it.
    if (m_column->width() == width && m_column->minimumWidth() == width)
        return;
    // The width is set before the hook runs, so availableWidth() already gives the new value
    // there.
    m_column->setFixedWidth(width);
    columnResized();
}

} // namespace zl
