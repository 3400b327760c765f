/*
 * Builds a fixed band: a bold title at 1.5 times the font scale above a row of two badges. The
 * stretch after the badges takes the spare width, which keeps them at the left at their own size.
 * Nothing here changes after construction.
 */
#include "pages/question_bank/question_bank_header.h"

#include "pages/question_bank/question_bank_badge.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankHeader::QuestionBankHeader(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("qbHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 10);
    column->setSpacing(8);

    QLabel *title = StyleHelper::plainLabel(QStringLiteral("ZeltoLab 实训平台"), this);
    StyleHelper::scaleFont(title, 1.5, QFont::Bold);
    column->addWidget(title);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new QuestionBankBadge(QStringLiteral("抢先测试"), this));
    badges->addWidget(new QuestionBankBadge(QStringLiteral("题库可用"), this));
    badges->addStretch(1);
    column->addLayout(badges);
}

} // namespace zl
