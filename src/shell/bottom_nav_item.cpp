/*
 * Draws a navigation button from two progress values between 0 and 1, one for the pill and one for
 * the label. A toggle or a change of the label setting leads to follow(), which works out both
 * targets and either jumps to them or starts the animations. These write the values back and
 * request a repaint, and paintEvent() derives opacity, width and slide from them.
 */
#include "shell/bottom_nav_item.h"

#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace zl {

namespace {

constexpr int kIconSize = 22;
constexpr int kIconLabelGap = 6;

} // namespace

BottomNavItem::BottomNavItem(int index, AppIcons::Kind icon, const QString &label, QWidget *parent)
    : QPushButton(parent)
    , m_index(index)
    , m_icon(icon)
    , m_label(label)
    , m_pillAnimation(new QVariantAnimation(this))
    , m_labelAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("nav-item-%1").arg(index));
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setToolTip(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pillAnimation->setDuration(kPillMs);
    m_pillAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_labelAnimation->setDuration(kLabelMs);
    connect(m_pillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pill = v.toDouble();
        update();
    });
    connect(m_labelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_labelShown = v.toDouble();
        update();
    });
    connect(this, &QPushButton::toggled, this, [this] { follow(true); });
}

void BottomNavItem::setShowLabels(bool show)
{
    if (show == m_showLabels)
        return;
    m_showLabels = show;
    follow(false);
}

QString BottomNavItem::labelKey() const
{
    // Reports the target, not the progress: the key is already off while the old label still fades
    // out.
    return m_showLabels && isChecked() ? QStringLiteral("nav-label-on-%1").arg(m_index)
                                       : QStringLiteral("nav-label-off");
}

void BottomNavItem::follow(bool animate)
{
    const double pill = isChecked() ? 1.0 : 0.0;
    const double label = m_showLabels && isChecked() ? 1.0 : 0.0;
    animate = animate && isVisible();
    // Stopped before anything else, since a running animation would overwrite the values set
    // directly below.
    m_pillAnimation->stop();
    m_labelAnimation->stop();
    if (!animate) {
        m_pill = pill;
        m_labelShown = label;
        update();
        return;
    }
    // Starts from the value on screen, so a reversal at 0.4 runs from 0.4 to 0 with no jump.
    m_pillAnimation->setStartValue(m_pill);
    m_pillAnimation->setEndValue(pill);
    m_pillAnimation->start();
    m_labelEntering = label > m_labelShown;
    m_labelAnimation->setEasingCurve(m_labelEntering ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_labelAnimation->setStartValue(m_labelShown);
    m_labelAnimation->setEndValue(label);
    m_labelAnimation->start();
}

void BottomNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = StyleHelper::scheme();
    const QRectF box = QRectF(rect()).adjusted(2, 3, -2, -3);
    if (m_pill > 0) {
        QColor fill = scheme.secondaryContainer;
        fill.setAlphaF(fill.alphaF() * m_pill);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    const QColor strong = isChecked() ? scheme.onSecondaryContainer : StyleHelper::muted();
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // The label area's width follows the label as it enters and leaves.
    const double labelWidth = m_labelShown > 0 ? (kIconLabelGap + metrics.horizontalAdvance(m_label)) * m_labelShown : 0;
    // With a text 40 wide at progress 0.5 the label takes (6 + 40) * 0.5 = 23, and icon and label
    // together 45. The cap stops a long label from pushing the icon out past the left edge of the
    // box.
    const double contentWidth = std::min(box.width(), kIconSize + labelWidth);
    const double left = box.center().x() - contentWidth / 2;
    const QRectF icon(left, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    AppIcons::paint(p, m_icon, icon, strong);
    if (m_labelShown > 0) {
        // At progress 0.5 an entering label sits 7 to the right of its place and moves left into
        // it; a leaving one sits 7 to the left and moves on towards the icon.
        const double slide = (1.0 - m_labelShown) * kLabelSlide * (m_labelEntering ? 1 : -1);
        p.setOpacity(m_labelShown);
        p.setFont(font);
        p.setPen(strong);
        // The clip keeps the sliding text off the icon. Clip and opacity stay on the painter, so
        // drawing added after this would inherit both.
        p.setClipRect(QRectF(icon.right(), box.top(), labelWidth, box.height()));
        p.drawText(QRectF(icon.right() + kIconLabelGap + slide, box.top(), metrics.horizontalAdvance(m_label) + 2,
                          box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
}

} // namespace zl
