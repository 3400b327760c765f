/*
 * Shows three numbers, each in a card above its caption. The constructor builds the cards and
 * keeps pointers to the number labels, which setValues rewrites. The text getters read those
 * labels back, so the labels are the sole store of the values.
 */
#include "pages/question_bank/question_bank_stats.h"

#include "widgets/common/surface_frame.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

QuestionBankStats::QuestionBankStats(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Builds one card, adds it to the row and returns its number label, the part that changes
    // later. Capturing by reference works because the lambda is used only while the constructor
    // runs.
    const auto makeCard = [&](const QString &caption) {
        auto *card = new SurfaceFrame(14, this);
        card->setObjectName(QStringLiteral("qbStatCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        QLabel *number = StyleHelper::plainLabel(QStringLiteral("0"), card);
        StyleHelper::scaleFont(number, 1.6, QFont::Bold);
        QLabel *label = StyleHelper::plainLabel(caption, card);
        StyleHelper::setMuted(label);
        column->addWidget(number);
        column->addWidget(label);
        // The same stretch of 1 for each card shares the width evenly.
        row->addWidget(card, 1);
        return number;
    };
    m_total = makeCard(QStringLiteral("题目总数"));
    m_open = makeCard(QStringLiteral("可训练"));
    m_done = makeCard(QStringLiteral("已完成"));
}

// Numbers are shown as given; nothing checks that open or done stays within total.
void QuestionBankStats::setValues(int total, int open, int done)
{
    m_total->setText(QString::number(total));
    m_open->setText(QString::number(open));
    m_done->setText(QString::number(done));
}

QString QuestionBankStats::totalText() const { return m_total->text(); }
QString QuestionBankStats::openText() const { return m_open->text(); }
QString QuestionBankStats::doneText() const { return m_done->text(); }

} // namespace zl
