/*
 * Paints a tab bar by hand and maps the pointer to its tabs. Control runs one way: a left release
 * over a tab emits changed() and alters nothing here, and the highlight moves once the owner
 * answers with setSelected(). Selection and hover both go through animateTo(), which moves the
 * numbers in three lists indexed like tabs(), and paintEvent() turns those numbers into colours
 * and label style. Painting and hit testing share tabRect(), so what is drawn and what reacts stay
 * aligned.
 */
#include "pages/question_bank/question_bank_tabs.h"

#include "pages/question_bank/question_bank_layout.h"
#include "widgets/common/app_icon_cache.h"
#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace zl {

namespace {
constexpr int kBarHeight = 52;
constexpr int kLogoSide = 34;

// Moves each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b. With t =
// 0.06, a channel at 1.0 heading for 0.0 lands on 0.94.
QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

const QList<QuestionBankTabs::Tab> &QuestionBankTabs::tabs()
{
    // The position in this list is the index into the three amount lists and part of the animation
    // key, and it sets the order on screen.
    static const QList<Tab> list{
        {QStringLiteral("bank"), QStringLiteral("题库")},
        {QStringLiteral("match"), QStringLiteral("对战")},
        {QStringLiteral("rank"), QStringLiteral("排行")},
        {QStringLiteral("assets"), QStringLiteral("资源")},
    };
    return list;
}

QuestionBankTabs::QuestionBankTabs(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and hover would not follow a
    // free pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const qsizetype n = tabs().size();
    m_fillAmount = QList<double>(n, 0.0);
    m_hoverAmount = QList<double>(n, 0.0);
    m_labelAmount = QList<double>(n, 0.0);
    // Index 0 must be the tab that m_selected starts with. setSelected() returns early for that
    // id, so its highlight has to be set here.
    m_fillAmount[0] = m_labelAmount[0] = 1.0;
}

// Animates every tab toward its new state; those already there drop out in animateTo(). An id that
// is not in tabs() clears all highlights. It does not emit changed(), so calling it from a
// changed() handler causes no loop.
void QuestionBankTabs::setSelected(const QString &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    for (int i = 0; i < tabs().size(); ++i) {
        const double target = tabs()[i].id == id ? 1.0 : 0.0;
        animateTo(m_fillAmount, i, target, 160);
        animateTo(m_labelAmount, i, target, 140);
    }
}

void QuestionBankTabs::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    // The size hint depends on the form, so the parent's layout has to ask again.
    updateGeometry();
    update();
}

QSize QuestionBankTabs::sizeHint() const
{
    // The 32 is the 12 margin on each side plus 8 between logo and tabs.
    return QSize(m_wide ? QuestionBankLayout::kTabRowWidth + kLogoSide + 32 : 360, kBarHeight);
}

QSize QuestionBankTabs::minimumSizeHint() const
{
    return QSize(120, kBarHeight);
}

QRect QuestionBankTabs::rowRect() const
{
    const QRect area = rect().adjusted(12, 6, -12, -6);
    if (!m_wide)
        return area;
    const int width = qMin(QuestionBankLayout::kTabRowWidth, area.width());
    // right() is the last pixel inside the rectangle, hence the + 1. In a bar 1000 wide the area
    // runs from 12 to 987, so a row of 760 starts at 228.
    return QRect(area.right() + 1 - width, area.top(), width, area.height());
}

QRect QuestionBankTabs::logoRect() const
{
    if (!m_wide)
        return {};
    return QRect(12, (height() - kLogoSide) / 2, kLogoSide, kLogoSide);
}

QRect QuestionBankTabs::tabRect(const QString &id) const
{
    const QRect row = rowRect();
    const qsizetype n = tabs().size();
    for (int i = 0; i < n; ++i) {
        if (tabs()[i].id != id)
            continue;
        // Multiplying before dividing spreads the rounding, and each tab's right edge is the next
        // one's left. A row of 762 gets edges at 0, 190, 381, 571 and 762, with no gap or overlap.
        const int left = row.left() + int(row.width() * i / n);
        const int right = row.left() + int(row.width() * (i + 1) / n);
        return QRect(left, row.top(), right - left, row.height());
    }
    return {};
}

int QuestionBankTabs::tabAt(const QPoint &pos) const
{
    for (int i = 0; i < tabs().size(); ++i) {
        if (tabRect(tabs()[i].id).contains(pos))
            return i;
    }
    return -1;
}

void QuestionBankTabs::setHovered(const std::optional<QString> &id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    // With no hovered tab the comparison fails for every id, so all lifts sink back to 0.
    for (int i = 0; i < tabs().size(); ++i)
        animateTo(m_hoverAmount, i, m_hovered == tabs()[i].id ? 1.0 : 0.0, 160);
}

void QuestionBankTabs::animateTo(QList<double> &values, int index, double target, int ms)
{
    // One number for each list and tab: fill starts at 0, hover at 64, label at 128, so hover on
    // tab 2 is 66. The keys stay apart while there are at most 64 tabs.
    const int key = (&values == &m_fillAmount ? 0 : &values == &m_hoverAmount ? 1 : 2) * 64 + index;
    if (QVariantAnimation *running = m_animations.value(key))
        running->stop();
    // Read after the old animation has stopped, so a reversed hover continues from the value on
    // screen instead of jumping.
    const double from = values[index];
    // qFuzzyCompare is relative and useless near 0, so both sides are shifted by 1.
    if (qFuzzyCompare(from + 1.0, target + 1.0))
        return;
    auto *animation = new QVariantAnimation(this);
    m_animations.insert(key, animation);
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QList<double> *list = &values;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, list, index](const QVariant &v) {
        (*list)[index] = v.toDouble();
        update();
    });
    // The animation deletes itself when it stops; the QPointer in m_animations then reads as null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuestionBankTabs::mouseMoveEvent(QMouseEvent *event)
{
    const int i = tabAt(event->position().toPoint());
    if (i >= 0) {
        setHovered(tabs()[i].id);
    } else if (m_hovered) {
        setHovered(std::nullopt);
    }
    setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void QuestionBankTabs::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void QuestionBankTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int i = tabAt(event->position().toPoint());
        if (i >= 0)
            emit changed(tabs()[i].id);
    }
    QWidget::mouseReleaseEvent(event);
}

void QuestionBankTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaled once to the size shown, not on every paint.
    if (const QImage logo = m_wide ? AppIconCache::square(kLogoSide, devicePixelRatioF()) : QImage(); !logo.isNull()) {
        painter.save();
        painter.setOpacity(0.45);
        painter.drawImage(logoRect(), logo);
        painter.restore();
    }

    const QRect row = rowRect();
    QPainterPath track;
    track.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(track, StyleHelper::surface());
    painter.setPen(QPen(StyleHelper::border(), 1));
    painter.drawPath(track);

    const QColor plain = StyleHelper::surface();
    const QColor raised = blend(plain, StyleHelper::text(), 0.06);
    const QColor selectedFill = StyleHelper::scheme().primaryContainer;
    const QColor text = StyleHelper::muted();
    const QColor selectedText = StyleHelper::scheme().onPrimaryContainer;

    for (int i = 0; i < tabs().size(); ++i) {
        const QRectF cell = QRectF(tabRect(tabs()[i].id)).adjusted(4, 4, -4, -4);
        const double fill = m_fillAmount[i];
        // Selection cancels the hover lift: at fill 0.25 a full hover counts 0.75, at fill 1
        // nothing.
        const double hover = m_hoverAmount[i] * (1.0 - fill);
        QColor color = blend(plain, raised, hover);
        color = blend(color, selectedFill, fill);
        QPainterPath path;
        path.addRoundedRect(cell, 11, 11);
        painter.fillPath(path, color);

        QFont font = this->font();
        // Weight cannot be blended like the colour, so it flips halfway.
        font.setBold(m_labelAmount[i] > 0.5);
        // The label shrinks to fit a narrow cell.
        QFontMetricsF metrics(font);
        const double room = cell.width() - 8;
        const double wanted = metrics.horizontalAdvance(tabs()[i].label);
        // Scaled by the shortfall, but not below 5 points: 10 points wanting 60 in a room of 48
        // becomes 8. A font sized in pixels reports a negative point size and is left alone.
        if (wanted > room && room > 0 && font.pointSizeF() > 0)
            font.setPointSizeF(qMax(5.0, font.pointSizeF() * room / wanted));
        painter.setFont(font);
        painter.setPen(blend(text, selectedText, m_labelAmount[i]));
        painter.drawText(cell, Qt::AlignCenter, tabs()[i].label);
    }
}

} // namespace zl
