/*
 * Shows the check-in state it is given and reports a click on its button as checkInRequested. A
 * click changes nothing in the card itself: the owner has to call setData() with the new state
 * before the labels and the button follow. Colours are set apart from the data, in applyStyle().
 */
#include "pages/profile/profile_check_in_card.h"

#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

namespace {

// A check mark in a circle, in the button's text colour.
QIcon checkCircleIcon(const QColor &color)
{
    QPixmap pixmap(40, 40);
    // A new pixmap has undefined contents, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The circle spans 5 to 35, and half the pen width adds 1.7 on each side, so the outline stays
    // within the 40 pixels.
    p.drawEllipse(QPointF(20, 20), 15, 15);
    // The two strokes meet at (18, 26), where the round caps merge them into one mark.
    p.drawLine(QPointF(13, 21), QPointF(18, 26));
    p.drawLine(QPointF(18, 26), QPointF(27, 15));
    return QIcon(pixmap);
}

} // namespace

ProfileCheckInCard::ProfileCheckInCard(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("profileCheckInCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);
    column->addWidget(StyleHelper::title(QStringLiteral("每日签到")));
    m_today = StyleHelper::plainLabel(QString());
    m_total = StyleHelper::plainLabel(QString());
    m_last = StyleHelper::plainLabel(QString());
    for (QLabel *l : {m_today, m_total, m_last})
        column->addWidget(l);
    m_button = new QPushButton;
    m_button->setObjectName(QStringLiteral("profileCheckIn"));
    m_button->setMinimumHeight(42);
    column->addSpacing(6);
    column->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &ProfileCheckInCard::checkInRequested);
    applyStyle();
}

void ProfileCheckInCard::applyStyle()
{
    restyle();
    const ColorScheme &scheme = StyleHelper::scheme();
    // The colour is painted into the pixmap and a style sheet cannot change it, so the icon is
    // drawn again for each theme.
    m_button->setIcon(checkCircleIcon(scheme.onPrimary));
    m_button->setStyleSheet(QStringLiteral("#profileCheckIn { background: %1; color: %2; border: none;"
                                           " border-radius: 10px; padding: 0 18px; }"
                                           "#profileCheckIn:disabled { background: %3; color: %4; }")
                                    .arg(StyleHelper::css(scheme.primary), StyleHelper::css(scheme.onPrimary),
                                         StyleHelper::css(scheme.surfaceContainerHighest),
                                         StyleHelper::css(StyleHelper::muted())));
}

// Dates are shown as the strings they arrive as. The button's text depends on checkedInToday
// alone: while busy and not yet checked in, it still reads "立即签到" but cannot be pressed.
void ProfileCheckInCard::setData(const Data &data)
{
    m_today->setText(QStringLiteral("今日: ") + data.today);
    m_total->setText(QStringLiteral("累计签到: %1 天").arg(data.totalDays));
    m_last->setText(QStringLiteral("最近签到: ")
                    + (data.lastCheckInDate.isEmpty() ? QStringLiteral("暂无") : data.lastCheckInDate));
    m_button->setText(data.checkedInToday ? QStringLiteral("今日已签到") : QStringLiteral("立即签到"));
    m_button->setEnabled(!data.checkedInToday && !data.busy);
}

} // namespace zl
