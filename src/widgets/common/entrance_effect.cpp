#include "widgets/common/entrance_effect.h"

#include "widgets/common/effect_copy.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zl {

namespace {

// Smooth scaling reads a pixel's neighbours, so the part drawn into the
// copy reaches past what lands in the painted area.
constexpr int kFilterMargin = 2;

} // namespace

EntranceEffect::EntranceEffect(QWidget *widget, QPointF offset, double startScale)
    : QGraphicsEffect(widget)
    , m_widget(widget)
    , m_offset(offset)
    , m_startScale(startScale)
{
}

EntranceEffect::~EntranceEffect() = default;

void EntranceEffect::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    // The bounding rectangle spans the whole slide, whatever the progress; a
    // new one would make Qt drop its copy, which tells the kept picture
    // that the widget changed.
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF &rect) const
{
    if (m_kept.askingOnePixel())
        return QRectF(rect.topLeft(), QSizeF(1, 1));
    // The slide paints outside the widget's own rectangle.
    const double dx = m_offset.x() * rect.width();
    const double dy = m_offset.y() * rect.height();
    return rect.adjusted(std::min(0.0, dx), std::min(0.0, dy), std::max(0.0, dx), std::max(0.0, dy));
}

void EntranceEffect::draw(QPainter *painter)
{
    if (effectcopy::drawingAhead()) {
        effectcopy::drawAheadThrough(painter, m_widget);
        return;
    }
    if (m_progress <= 0.0)
        return;
    if (!m_widget || (m_progress >= 1.0 && !effectcopy::holdsEffects(m_widget))) {
        m_kept.drop();
        drawSource(painter);
        return;
    }
    // Qt's copy would come from a painter that could not start, and draw nothing.
    if (!painter->isActive())
        return;
    const QRectF bounds = m_widget->rect();
    if (bounds.isEmpty())
        return;
    const double remaining = 1.0 - m_progress;
    const double scale = m_startScale + (1.0 - m_startScale) * m_progress;

    QTransform t;
    t.translate(m_offset.x() * bounds.width() * remaining, m_offset.y() * bounds.height() * remaining);
    t.translate(bounds.center().x(), bounds.top());
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.top());

    // Where the copy lands, in the painter's device coordinates, limited to
    // what this frame paints; then the widget's part that maps there.
    const double dpr = painter->device()->devicePixelRatio();
    const QTransform toDevice = t * painter->worldTransform();
    const QRect area = effectcopy::paintedArea(painter, bounds, toDevice);
    if (area.isEmpty())
        return;
    // Draws `pixels` of a picture of the widget's `part` where the entrance
    // places it.
    const auto place = [&](const QRectF &part, const QImage &picture, QSize pixels) {
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setWorldTransform(t, true);
        painter->drawImage(part, picture, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter->restore();
    };
    const QImage &kept = m_kept.forFrame(m_widget, area.size(), dpr, [this](PixmapPadMode mode) {
        return sourcePixmap(Qt::LogicalCoordinates, nullptr, mode);
    });
    if (!kept.isNull()) {
        place(bounds, kept, m_kept.pixels());
        return;
    }
    QRect part = toDevice.inverted()
                     .mapRect(QRectF(area))
                     .toAlignedRect()
                     .adjusted(-kFilterMargin, -kFilterMargin, kFilterMargin, kFilterMargin)
                     & m_widget->rect();
    // At a fractional scale a part's corner falls between device pixels;
    // the whole widget keeps the copy's pixels where Qt's would be.
    if (dpr != std::floor(dpr))
        part = m_widget->rect();
    if (part.isEmpty())
        return;

    const QSize pixels = (QSizeF(part.size()) * dpr).toSize();
    // A part may grow to the whole widget, as far as the device reaches.
    const QSize whole = (bounds.size() * dpr).toSize();
    QImage picture = effectcopy::takeFor(pixels, whole, painter);
    if (picture.isNull())
        return;
    effectcopy::drawPart(picture, m_widget, part);

    place(part, picture, pixels);
    effectcopy::giveBack(std::move(picture));
}

} // namespace zl
