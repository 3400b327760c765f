#include "pages/question_bank/question_bank_badge.h"

#include "pages/question_bank/question_bank_style.h"

namespace zl {

QuestionBankBadge::QuestionBankBadge(const QString &label, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("qbBadge"));
    setTextFormat(Qt::PlainText);
    setText(label);
    const QPalette p = palette();
    setStyleSheet(QuestionBankStyle::pillCss(objectName(), QuestionBankStyle::primaryContainer(p),
                                             QuestionBankStyle::onPrimaryContainer(p),
                                             QuestionBankStyle::primaryContainer(p)));
}

} // namespace zl
