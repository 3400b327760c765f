#include "pages/question_bank/question_bank_meta_pill.h"

#include "pages/question_bank/question_bank_style.h"

namespace zl {

QuestionBankMetaPill::QuestionBankMetaPill(const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("qbMetaPill"));
    setTextFormat(Qt::PlainText);
    setText(text);
    const QPalette p = palette();
    setStyleSheet(QuestionBankStyle::pillCss(objectName(), QuestionBankStyle::surface(p),
                                             QuestionBankStyle::muted(p), QuestionBankStyle::border(p)));
}

} // namespace zl
