#include "widgets/common/fade_effect.h"

#include "widgets/common/effect_copy.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace zl {

namespace {

// The thresholds QGraphicsOpacityEffect uses.
constexpr double kTransparentBelow = 0.001;
constexpr double kOpaqueFrom = 0.999;

// A bare widget with no ground and nothing inside paints nothing, at any
// opacity; its fade need not make and blend a copy of nothing every frame.
bool paintsNothing(const QWidget *widget)
{
    return widget->metaObject() == &QWidget::staticMetaObject && !widget->autoFillBackground()
            && !widget->testAttribute(Qt::WA_StyledBackground)
            && !widget->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

FadeEffect::FadeEffect(QWidget *widget) : QGraphicsEffect(widget), m_widget(widget) {}

FadeEffect::~FadeEffect()
{
    effectcopy::giveBack(std::exchange(m_still, QImage()));
}

void FadeEffect::setStill(bool still)
{
    if (still == m_stillWanted)
        return;
    m_stillWanted = still;
    effectcopy::giveBack(std::exchange(m_still, QImage()));
    update();
}

void FadeEffect::setShift(QPoint by)
{
    if (by == m_shift)
        return;
    m_shift = by;
    const QPoint low(std::min(m_reachLow.x(), by.x()), std::min(m_reachLow.y(), by.y()));
    const QPoint high(std::max(m_reachHigh.x(), by.x()), std::max(m_reachHigh.y(), by.y()));
    if (by.isNull() || low != m_reachLow || high != m_reachHigh) {
        m_reachLow = by.isNull() ? QPoint() : low;
        m_reachHigh = by.isNull() ? QPoint() : high;
        updateBoundingRect();
    } else {
        update();
    }
}

QRectF FadeEffect::boundingRectFor(const QRectF &rect) const
{
    if (m_kept.askingOnePixel())
        return QRectF(rect.topLeft(), QSizeF(1, 1));
    return rect.adjusted(m_reachLow.x(), m_reachLow.y(), m_reachHigh.x(), m_reachHigh.y());
}

void FadeEffect::drawStill(QPainter *painter, const QTransform &toDevice)
{
    const double dpr = painter->device()->devicePixelRatio();
    const QSize pixels = (QSizeF(m_widget->size()) * dpr).toSize();
    if (m_still.isNull() || m_still.devicePixelRatio() != dpr || m_stillOf != m_widget->size()) {
        effectcopy::giveBack(std::exchange(m_still, QImage()));
        m_still = effectcopy::take(pixels, dpr);
        if (m_still.isNull())
            return;
        effectcopy::drawPart(m_still, m_widget, m_widget->rect());
        m_stillOf = m_widget->size();
    }
    // The painter's clip keeps the blend to what this frame paints.
    blend(painter, toDevice.mapRect(QRectF(m_widget->rect())), m_still, pixels);
}

// Draws `pixels` of `picture` at `place`, in device coordinates, at the
// fade's opacity.
void FadeEffect::blend(QPainter *painter, const QRectF &place, const QImage &picture, QSize pixels) const
{
    painter->save();
    painter->setOpacity(m_opacity >= kOpaqueFrom ? 1.0 : m_opacity);
    painter->setWorldTransform(QTransform());
    painter->drawImage(place, picture, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter->restore();
}

void FadeEffect::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

const QImage &FadeEffect::kept(QSize area, double dpr)
{
    return m_kept.forFrame(m_widget, area, dpr, [this](PixmapPadMode mode) {
        return sourcePixmap(Qt::LogicalCoordinates, nullptr, mode);
    });
}

void FadeEffect::keepAhead()
{
    if (!m_widget || m_stillWanted || !m_widget->isVisible() || !m_widget->updatesEnabled())
        return;
    // Qt makes its copy only inside a frame's draw: the widget's place is
    // painted now, the draw taking the picture and painting nothing, as a
    // frame at no opacity shows.
    m_keepingAhead = true;
    m_widget->repaint();
    m_keepingAhead = false;
}

void FadeEffect::draw(QPainter *painter)
{
    // Qt hands an effect a painter that could not start when an opaque
    // effect around it draws its widget beside its own painter; Qt's
    // effects then draw nothing, and so does this one.
    if (effectcopy::drawingAhead()) {
        effectcopy::drawAheadThrough(painter, m_widget);
        return;
    }
    if (m_keepingAhead) {
        if (painter->isActive() && !paintsNothing(m_widget))
            kept(m_widget->size(), painter->device()->devicePixelRatio());
        return;
    }
    if (m_opacity < kTransparentBelow || !painter->isActive() || (m_widget && paintsNothing(m_widget)))
        return;
    QTransform toDevice = painter->worldTransform();
    if (!m_shift.isNull())
        toDevice = QTransform::fromTranslate(m_shift.x(), m_shift.y()) * toDevice;
    if (m_widget && m_stillWanted) {
        drawStill(painter, toDevice);
        return;
    }
    if (!m_widget || (m_opacity >= kOpaqueFrom && m_shift.isNull() && !effectcopy::holdsEffects(m_widget))) {
        m_kept.drop();
        drawSource(painter);
        return;
    }
    // In device coordinates, limited to what this frame paints.
    const QRect area = effectcopy::paintedArea(painter, m_widget->rect(), toDevice);
    if (area.isEmpty())
        return;
    const double dpr = painter->device()->devicePixelRatio();
    const QImage &still = kept(area.size(), dpr);
    if (!still.isNull()) {
        // The painter's clip keeps the blend to what this frame paints.
        blend(painter, toDevice.mapRect(QRectF(m_widget->rect())), still, m_kept.pixels());
        return;
    }

    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    const QSize whole = (toDevice.mapRect(QRectF(m_widget->rect())).size() * dpr).toSize();
    QImage picture = effectcopy::takeFor(pixels, whole, painter);
    if (picture.isNull())
        return;
    effectcopy::drawPart(picture, m_widget, QRect(toDevice.inverted().map(area.topLeft()), area.size()));

    blend(painter, QRectF(area.topLeft(), QSizeF(area.size())), picture, pixels);
    effectcopy::giveBack(std::move(picture));
}

} // namespace zl
