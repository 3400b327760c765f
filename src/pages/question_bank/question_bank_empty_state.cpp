#include "pages/question_bank/question_bank_empty_state.h"

#include "pages/question_bank/question_bank_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankEmptyState::QuestionBankEmptyState(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("qbEmptyState"));
    setStyleSheet(QuestionBankStyle::frameCss(palette(), objectName()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 22, 18, 22);
    QLabel *label = QuestionBankStyle::plainLabel(text(), this);
    label->setAlignment(Qt::AlignCenter);
    QuestionBankStyle::setMuted(label);
    column->addWidget(label);
}

} // namespace zl
