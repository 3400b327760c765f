/*
 * Passes the surface, muted and border colours to the shared pill and names it for style rules.
 */
#include "pages/question_bank/question_bank_meta_pill.h"

#include "widgets/theme/style_helper.h"

namespace zl {

QuestionBankMetaPill::QuestionBankMetaPill(const QString &text, QWidget *parent)
    : PillLabel(text, {StyleHelper::surface(), StyleHelper::muted(), StyleHelper::border()}, parent)
{
    setObjectName(QStringLiteral("qbMetaPill"));
}

} // namespace zl
