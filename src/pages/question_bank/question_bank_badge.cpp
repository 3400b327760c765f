/*
 * Makes a pill in the theme's primary container colours, read once at construction; the border
 * repeats the fill, so no separate outline shows.
 */
#include "pages/question_bank/question_bank_badge.h"

#include "widgets/theme/style_helper.h"

namespace zl {

namespace {

PillLabel::Look badgeLook()
{
    const ColorScheme &s = StyleHelper::scheme();
    return {s.primaryContainer, s.onPrimaryContainer, s.primaryContainer};
}

} // namespace

QuestionBankBadge::QuestionBankBadge(const QString &label, QWidget *parent) : PillLabel(label, badgeLook(), parent)
{
    setObjectName(QStringLiteral("qbBadge"));
}

} // namespace zl
