/*
 * Stacks a search field above a row of track chips and passes their signals on as its own. It does
 * no filtering: keyword and track go out separately, and a receiver has to combine them.
 */
#include "pages/question_bank/question_bank_question_toolbar.h"

#include "pages/question_bank/question_bank_chip_row.h"
#include "pages/question_bank/question_bank_search_field.h"
#include "widgets/theme/style_helper.h"

#include <QVBoxLayout>

namespace zl {

QuestionBankQuestionToolbar::QuestionBankQuestionToolbar(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("qbQuestionToolbar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    m_field = new QuestionBankSearchField(QStringLiteral("搜索题目标题 / 标签 / 考点..."), this);
    m_chips = new QuestionBankChipRow(this);
    column->addWidget(m_field);
    column->addWidget(m_chips);
    // textChanged also fires when code sets the text or the clear button empties it, unlike
    // textEdited.
    connect(m_field, &QLineEdit::textChanged, this, &QuestionBankQuestionToolbar::keywordChanged);
    connect(m_chips, &QuestionBankChipRow::chipClicked, this, &QuestionBankQuestionToolbar::trackChanged);
}

void QuestionBankQuestionToolbar::setTracks(const QStringList &tracks, const QString &selectedTrack)
{
    m_chips->setChips(tracks, selectedTrack);
}

} // namespace zl
