/*
 * Sets up a line edit with a hint, a clear button and a themed rounded frame.
 */
#include "pages/question_bank/question_bank_search_field.h"

#include "widgets/theme/style_helper.h"

namespace zl {

QuestionBankSearchField::QuestionBankSearchField(const QString &hint, QWidget *parent) : QLineEdit(parent)
{
    // The style sheet below selects by this name, so the two must change together.
    setObjectName(QStringLiteral("qbSearchField"));
    setPlaceholderText(hint);
    setClearButtonEnabled(true);
    setMinimumHeight(36);
    // Colours are written into the sheet as text, so it holds the values read at construction.
    const QPalette p = palette();
    setStyleSheet(QStringLiteral("#qbSearchField { background: %1; border: 1px solid %2; border-radius: 10px;"
                                 " padding: 4px 10px; }"
                                 "#qbSearchField:focus { border-color: %3; }")
                      .arg(StyleHelper::css(p.color(QPalette::Base)),
                           StyleHelper::css(StyleHelper::border()),
                           StyleHelper::css(StyleHelper::scheme().primary)));
}

} // namespace zl
