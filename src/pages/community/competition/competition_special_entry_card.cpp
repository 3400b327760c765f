/*
 * A clickable card that fades its outline, icon and shadow towards the theme's primary colour and
 * slides a chevron while highlighted. Entering and leaving go to setHovered, which starts two
 * animations; each stores its progress from 0 to 1 in a member and has the look redrawn from it.
 * The box is painted by an event filter on the inner frame and not by the card, so the shadow
 * follows the frame and leaves the room below it clear. A left click released inside the frame
 * calls the stored callback.
 */
#include "pages/community/competition/competition_special_entry_card.h"

#include "widgets/common/app_icons.h"
#include "widgets/theme/style_helper.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zl {

namespace {

constexpr int kRadius = 12;
constexpr int kBottomRoom = 12;
constexpr int kChevronSize = 18;
// A fraction of the chevron's size, not pixels.
constexpr double kChevronRestShift = 0.08;

// Blends each channel on a straight line: t = 0 gives a, t = 1 gives b, and a channel going from
// 0.2 to 0.6 is 0.4 at t = 0.5. t is not clamped, so callers keep it between 0 and 1.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QVariantAnimation *progressAnimation(int ms, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setDuration(ms);
    // This curve starts fast, slows towards the end and does not overshoot, so the progress stays
    // within the range that mix needs.
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

// Starts from the present value, so a pointer that leaves in mid-fade causes no jump: at 0.4 the
// card fades from 0.4 back to 0, over the full duration.
void runTo(QVariantAnimation *animation, double from, double to)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

} // namespace

CompetitionSpecialEntryCard::CompetitionSpecialEntryCard(bool demoMode, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_demoMode(demoMode), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("competitionEntryCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, kBottomRoom);
    outer->setSpacing(0);
    // The frame is what is drawn and what casts the shadow; the room below stays clear.
    m_frame = new QWidget;
    m_frame->setObjectName(QStringLiteral("competitionEntryFrame"));
    // This holds for the frame's children too, so presses on the icon or the texts reach the
    // card's own mouse handlers.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->installEventFilter(this);
    outer->addWidget(m_frame);
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    // Empty for now; applyProgress gives it a pixmap, as its colour depends on the progress.
    m_trophy = StyleHelper::plainLabel(QString());
    m_trophy->setFixedSize(24, 24);
    row->addWidget(m_trophy);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = StyleHelper::plainLabel(QStringLiteral("比赛专题"));
    m_title->setObjectName(QStringLiteral("competitionEntryTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = StyleHelper::plainLabel(demoMode ? QStringLiteral("演示模式：互动强化中")
                                                  : QStringLiteral("赛事专属导航与实时内容聚合入口"));
    m_subtitle->setObjectName(QStringLiteral("competitionEntrySubtitle"));
    StyleHelper::setMuted(m_subtitle);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // The chevron rests a little to the left and slides into place.
    m_chevronBox = new QWidget;
    // Two pixels wider than the chevron, which leaves it room to slide without being cut off.
    m_chevronBox->setFixedSize(kChevronSize + 2, kChevronSize);
    m_chevron = StyleHelper::plainLabel(QString(), m_chevronBox);
    m_chevron->setFixedSize(kChevronSize, kChevronSize);
    m_chevron->setPixmap(AppIcons::icon(AppIcons::Kind::chevronRight, StyleHelper::muted(), kChevronSize)
                             .pixmap(kChevronSize, kChevronSize));
    row->addWidget(m_chevronBox);

    m_shadow = new QGraphicsDropShadowEffect(m_frame);
    m_shadow->setOffset(0, 4);
    m_shadow->setBlurRadius(14);
    // The frame takes ownership of the effect, so m_shadow is valid as long as the frame is.
    m_frame->setGraphicsEffect(m_shadow);

    m_look = progressAnimation(demoMode ? kDemoAnimationMs : kAnimationMs, this);
    connect(m_look, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Stored before the call, since applyProgress and the frame's painting read the member and
        // not the signal's value.
        m_progress = value.toDouble();
        applyProgress();
    });
    m_slide = progressAnimation(kChevronMs, this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_chevronProgress = value.toDouble();
        placeChevron();
    });
    // The animations report nothing before the first change of highlight, so the resting look has
    // to be applied by hand; the trophy would otherwise have no picture.
    applyProgress();
    placeChevron();
}

void CompetitionSpecialEntryCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // The highlight is read before and after the change, and the animations run only if it really
    // flipped; a hover change that leaves it as it was has nothing to animate.
    const bool was = highlighted();
    m_hovered = hovered;
    if (highlighted() == was)
        return;
    runTo(m_look, m_progress, highlighted() ? 1.0 : 0.0);
    runTo(m_slide, m_chevronProgress, highlighted() ? 1.0 : 0.0);
}

void CompetitionSpecialEntryCard::applyProgress()
{
    const ColorScheme &s = StyleHelper::scheme();
    QColor shadow = s.primary;
    // The shadow's opacity grows with the progress up to 0.2; halfway it is 0.1.
    shadow.setAlphaF(float(0.2 * m_progress));
    m_shadow->setColor(shadow);
    // Near 0 the shadow would be invisible, and a disabled effect spares the frame the detour
    // through an off-screen picture.
    m_shadow->setEnabled(m_progress > 0.001);
    const QColor icon = mix(StyleHelper::muted(), s.primary, m_progress);
    m_trophy->setPixmap(AppIcons::icon(AppIcons::Kind::trophy, icon, 24).pixmap(24, 24));
    m_frame->update();
    update();
}

void CompetitionSpecialEntryCard::placeChevron()
{
    // At rest the shift is -0.08 * 18 = -1.44, rounded to -1, so the chevron sits at x = 1; at
    // full progress it sits at x = 2. The rounding makes this a single step, at a progress of
    // about 0.65.
    const int shift = qRound(-kChevronRestShift * kChevronSize * (1.0 - m_chevronProgress));
    m_chevron->move(2 + shift, 0);
}

// Paints the box just before the frame handles its own paint event. Returning false lets that go
// on; a plain QWidget draws nothing of its own that would cover the box, and the labels come on
// top as children.
bool CompetitionSpecialEntryCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_frame || event->type() != QEvent::Paint)
        return QWidget::eventFilter(watched, event);
    const ColorScheme &s = StyleHelper::scheme();
    QPainter painter(m_frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // Plain outline 1 wide; the highlight's primary outline 1.3 wide.
    const double width = 1.0 + 0.3 * m_progress;
    // A pen is centred on its path, so the box shrinks by half the width, 0.5 at rest and 0.65
    // when highlighted, to keep the outline inside the frame.
    const QRectF box = QRectF(m_frame->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(mix(s.outlineVariant, s.primary, m_progress), width));
    painter.setBrush(StyleHelper::surface());
    painter.drawRoundedRect(box, kRadius, kRadius);
    return false;
}

void CompetitionSpecialEntryCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The outline follows the edges, so the whole frame is painted again and not just the newly
    // exposed strip.
    m_frame->update();
}

void CompetitionSpecialEntryCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void CompetitionSpecialEntryCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void CompetitionSpecialEntryCard::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes back here and not to the scroll area.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void CompetitionSpecialEntryCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The frame is a direct child, so its geometry is in the card's coordinates, like the event's
    // position. Releasing in the room below the frame, or after dragging off the card, opens
    // nothing.
    const bool inside = m_frame->geometry().contains(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && inside && m_onOpen)
        m_onOpen();
}

} // namespace zl
