/*
 * Shows previous and next buttons, the current position and a field for jumping to a page. It
 * keeps no page number: clicks and Enter only emit requests, and the owner answers by calling
 * setPages() with the new position. The same widgets are arranged on one line or two as the width
 * changes.
 */
#include "pages/question_bank/question_bank_pager.h"

#include "pages/question_bank/question_bank_layout.h"
#include "platform/text.h"
#include "widgets/theme/style_helper.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <limits>

namespace zl {

QuestionBankPager::QuestionBankPager(QWidget *parent) : QWidget(parent)
{
    m_prev = new QPushButton(QStringLiteral("上一页"), this);
    m_next = new QPushButton(QStringLiteral("下一页"), this);
    m_position = StyleHelper::plainLabel(QString(), this);
    m_jump = new QLineEdit(this);
    m_jump->setPlaceholderText(QStringLiteral("跳页"));
    m_jump->setInputMethodHints(Qt::ImhDigitsOnly);
    m_jump->setFixedWidth(80);
    for (QPushButton *b : {m_prev, m_next})
        b->setCursor(Qt::PointingHandCursor);

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    arrange(true);

    connect(m_prev, &QPushButton::clicked, this, &QuestionBankPager::prevRequested);
    connect(m_next, &QPushButton::clicked, this, &QuestionBankPager::nextRequested);
    connect(m_jump, &QLineEdit::returnPressed, this, [this] {
        if (const std::optional<int> page = parseJump(m_jump->text()))
            emit jumpRequested(*page);
    });
    // Starts as page 1 of 1, which disables both buttons until the owner supplies real numbers.
    setPages(1, 1);
}

// Only the buttons are limited by the two numbers. The jump field may ask for a page outside them,
// so the receiver of jumpRequested() has to bound it.
void QuestionBankPager::setPages(int page, int totalPages)
{
    m_prev->setEnabled(page > 1);
    m_next->setEnabled(page < totalPages);
    m_position->setText(QStringLiteral("第 %1 / %2 页").arg(page).arg(totalPages));
}

std::optional<int> QuestionBankPager::parseJump(const QString &text)
{
    const QString trimmed = trimText(text);
    bool ok = false;
    // Empty text, letters or a number beyond 64 bits fail here and no jump is emitted.
    // "5000000000" parses and is then cut to 2147483647.
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // Out of int range still names a page beyond either end; the clamp decides.
    return int(qBound(qlonglong(std::numeric_limits<int>::min()), value, qlonglong(std::numeric_limits<int>::max())));
}

void QuestionBankPager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(QuestionBankLayout::pagerOnOneLine(event->size().width()));
}

void QuestionBankPager::arrange(bool oneLine)
{
    // Resizes within the same form stop here. m_arranged lets the very first call through,
    // whatever m_oneLine holds.
    if (m_arranged && oneLine == m_oneLine)
        return;
    m_arranged = true;
    m_oneLine = oneLine;
    // This deletes layout items, including the nested rows of the two-line form, but not the
    // buttons, label and field, which belong to the pager and are added again below.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    // Stretch factors outlive the items, so column 2 would keep its stretch from the one-line
    // form.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, 0);
    if (oneLine) {
        m_grid->addWidget(m_prev, 0, 0);
        m_grid->addWidget(m_next, 0, 1);
        // The empty column 2 takes the spare width and pushes position and field to the right.
        m_grid->setColumnStretch(2, 1);
        m_grid->addWidget(m_position, 0, 3);
        m_grid->addWidget(m_jump, 0, 4);
    } else {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(m_prev);
        buttons->addWidget(m_next);
        buttons->addStretch(1);
        auto *position = new QHBoxLayout;
        position->setSpacing(8);
        position->addWidget(m_position);
        position->addWidget(m_jump);
        position->addStretch(1);
        // Each row spans all five columns, so the two rows do not force column widths on each
        // other.
        m_grid->addLayout(buttons, 0, 0, 1, 5);
        m_grid->addLayout(position, 1, 0, 1, 5);
    }
}

} // namespace zl
