/*
 * Builds two equally wide cards, each with a large number over a muted caption, entirely in the
 * constructor; nothing updates them afterwards.
 */
#include "pages/profile/profile_stats_row.h"

#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zl {

namespace {

QFrame *tile(const QString &value, const QString &label, const QString &name)
{
    QFrame *box = StyleHelper::surfaceCard(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(2);
    QLabel *number = StyleHelper::plainLabel(value);
    // Derived from the card's name: profileStatDone holds a label called profileStatDoneValue, so
    // both can be found separately.
    number->setObjectName(name + QStringLiteral("Value"));
    StyleHelper::scaleFont(number, 1.7, QFont::Bold);
    QLabel *caption = StyleHelper::plainLabel(label);
    StyleHelper::setMuted(caption);
    StyleHelper::scaleFont(caption, 0.9);
    column->addWidget(number);
    column->addWidget(caption);
    return box;
}

} // namespace

ProfileStatsRow::ProfileStatsRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileStats"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Fixed figures: no data feeds them yet.
    row->addWidget(tile(QStringLiteral("26"), QStringLiteral("已完成"), QStringLiteral("profileStatDone")), 1);
    // The same stretch factor as the first tile keeps both equally wide, however long their
    // captions are.
    row->addWidget(tile(QStringLiteral("8"), QStringLiteral("进行中"), QStringLiteral("profileStatRunning")), 1);
}

} // namespace zl
