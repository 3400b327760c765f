/*
 * Turns a difficulty text into a label with three fixed colours and hands them to PillLabel. The
 * colours are constants and do not follow the theme.
 */
#include "pages/question_bank/question_bank_difficulty_pill.h"

namespace zl {

QuestionBankDifficultyPill::Look QuestionBankDifficultyPill::lookFor(const QString &difficulty)
{
    // The comparison is case-sensitive, so "Easy" or an empty text falls through to the last look.
    if (difficulty == QLatin1String("easy"))
        return {QStringLiteral("简单"), QColor(0xEA, 0xFB, 0xF2), QColor(0x12, 0xA4, 0x63), QColor(0xB8, 0xE9, 0xD3)};
    if (difficulty == QLatin1String("medium"))
        return {QStringLiteral("中等"), QColor(0xFF, 0xF5, 0xE8), QColor(0xFF, 0x8B, 0x00), QColor(0xFF, 0xD8, 0xA8)};
    return {QStringLiteral("困难"), QColor(0xFF, 0xF0, 0xF3), QColor(0xEA, 0x2E, 0x49), QColor(0xFF, 0xC0, 0xCB)};
}

QuestionBankDifficultyPill::QuestionBankDifficultyPill(const QString &difficulty, QWidget *parent)
    : QuestionBankDifficultyPill(lookFor(difficulty), parent)
{
}

// The public constructor delegates here so that lookFor() runs once and supplies both the label
// and the colours.
QuestionBankDifficultyPill::QuestionBankDifficultyPill(const Look &look, QWidget *parent)
    : PillLabel(look.label, {look.fill, look.text, look.border}, parent)
{
    setObjectName(QStringLiteral("qbDifficultyPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace zl
