#include "pages/question_bank/question_bank_search_field.h"

#include "pages/question_bank/question_bank_style.h"

namespace zl {

QuestionBankSearchField::QuestionBankSearchField(const QString &hint, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("qbSearchField"));
    setPlaceholderText(hint);
    setClearButtonEnabled(true);
    setMinimumHeight(36);
    const QPalette p = palette();
    setStyleSheet(QStringLiteral("#qbSearchField { background: %1; border: 1px solid %2; border-radius: 10px;"
                                 " padding: 4px 10px; }"
                                 "#qbSearchField:focus { border-color: %3; }")
                      .arg(QuestionBankStyle::css(p.color(QPalette::Base)),
                           QuestionBankStyle::css(QuestionBankStyle::border(p)),
                           QuestionBankStyle::css(QuestionBankStyle::primary(p))));
}

} // namespace zl
