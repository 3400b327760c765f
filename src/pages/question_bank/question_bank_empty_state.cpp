/*
 * Builds the notice as one centred, muted label showing the fixed string of text(), inside a
 * surface frame whose object name lets style rules find it.
 */
#include "pages/question_bank/question_bank_empty_state.h"

#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankEmptyState::QuestionBankEmptyState(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("qbEmptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 22, 18, 22);
    QLabel *label = StyleHelper::plainLabel(text(), this);
    label->setAlignment(Qt::AlignCenter);
    StyleHelper::setMuted(label);
    column->addWidget(label);
}

} // namespace zl
