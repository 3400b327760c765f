/*
 * Stacks two fixed lines, the notice and the slogan, as centred, muted labels at 0.85 of the
 * normal font scale. Both pass through the same loop, so a further string in the list becomes a
 * further line in the same style.
 */
#include "pages/question_bank/question_bank_footer.h"

#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankFooter::QuestionBankFooter(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("qbFooter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(2);
    const QStringList lines{QStringLiteral("© ZeltoLab 实训平台 · 仅限授权的安全学习与练习使用"),
                            QStringLiteral("动手实践，守护网络安全")};
    for (const QString &line : lines) {
        QLabel *label = StyleHelper::plainLabel(line, this);
        label->setAlignment(Qt::AlignHCenter);
        StyleHelper::setMuted(label);
        StyleHelper::scaleFont(label, 0.85);
        column->addWidget(label);
    }
}

} // namespace zl
