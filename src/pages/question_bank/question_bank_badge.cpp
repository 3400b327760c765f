#include "pages/question_bank/question_bank_badge.h"

#include "widgets/theme/style_helper.h"

namespace zl {

QuestionBankBadge::QuestionBankBadge(const QString &label, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("qbBadge"));
    setTextFormat(Qt::PlainText);
    setText(label);
    const ColorScheme &s = StyleHelper::scheme();
    setStyleSheet(StyleHelper::pillCss(objectName(), s.primaryContainer, s.onPrimaryContainer, s.primaryContainer));
}

} // namespace zl
