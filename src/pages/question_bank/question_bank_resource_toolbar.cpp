/*
 * Stacks a search field, type chips and a pager, and forwards their signals as its own. State
 * flows the other way through setState, which passes chips and page position down to the children.
 * The toolbar itself stores neither the selection nor the page, so whoever handles its signals
 * must keep them and call setState again.
 */
#include "pages/question_bank/question_bank_resource_toolbar.h"

#include "pages/question_bank/question_bank_chip_row.h"
#include "pages/question_bank/question_bank_pager.h"
#include "pages/question_bank/question_bank_search_field.h"
#include "widgets/theme/style_helper.h"

#include <QVBoxLayout>

namespace zl {

QuestionBankResourceToolbar::QuestionBankResourceToolbar(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("qbResourceToolbar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    m_field = new QuestionBankSearchField(QStringLiteral("搜索资源标题 / 摘要..."), this);
    m_chips = new QuestionBankChipRow(this);
    m_pager = new QuestionBankPager(this);
    column->addWidget(m_field);
    column->addWidget(m_chips);
    column->addWidget(m_pager);
    // Five plain signal-to-signal connections: arguments pass through unchanged, so a jump number
    // arrives here as the pager emitted it, with no range check added.
    connect(m_field, &QLineEdit::textChanged, this, &QuestionBankResourceToolbar::keywordChanged);
    connect(m_chips, &QuestionBankChipRow::chipClicked, this, &QuestionBankResourceToolbar::typeChanged);
    connect(m_pager, &QuestionBankPager::prevRequested, this, &QuestionBankResourceToolbar::prevRequested);
    connect(m_pager, &QuestionBankPager::nextRequested, this, &QuestionBankResourceToolbar::nextRequested);
    connect(m_pager, &QuestionBankPager::jumpRequested, this, &QuestionBankResourceToolbar::jumpRequested);
}

// Updates chips and pager together but leaves the search field alone, so the typed keyword
// survives a refresh.
void QuestionBankResourceToolbar::setState(const QStringList &types, const QString &selectedType, int page,
                                           int totalPages)
{
    m_chips->setChips(types, selectedType);
    m_pager->setPages(page, totalPages);
}

} // namespace zl
