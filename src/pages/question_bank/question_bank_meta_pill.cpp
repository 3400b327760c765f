#include "pages/question_bank/question_bank_meta_pill.h"

#include "widgets/theme/style_helper.h"

namespace zl {

QuestionBankMetaPill::QuestionBankMetaPill(const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("qbMetaPill"));
    setTextFormat(Qt::PlainText);
    setText(text);
    setStyleSheet(StyleHelper::pillCss(objectName(), StyleHelper::surface(), StyleHelper::muted(),
                                       StyleHelper::border()));
}

} // namespace zl
