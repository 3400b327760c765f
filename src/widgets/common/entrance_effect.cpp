#include "widgets/common/entrance_effect.h"

#include <QPainter>

#include <algorithm>

namespace zl {

EntranceEffect::EntranceEffect(QPointF offset, double startScale, QObject *parent)
    : QGraphicsEffect(parent)
    , m_offset(offset)
    , m_startScale(startScale)
{
}

void EntranceEffect::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    updateBoundingRect();
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF &rect) const
{
    // The slide paints outside the widget's own rectangle.
    const double dx = m_offset.x() * rect.width();
    const double dy = m_offset.y() * rect.height();
    return rect.adjusted(std::min(0.0, dx), std::min(0.0, dy), std::max(0.0, dx), std::max(0.0, dy));
}

void EntranceEffect::draw(QPainter *painter)
{
    if (m_progress <= 0.0)
        return;
    if (m_progress >= 1.0) {
        drawSource(painter);
        return;
    }
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const double remaining = 1.0 - m_progress;
    const double scale = m_startScale + (1.0 - m_startScale) * m_progress;

    QTransform t;
    t.translate(m_offset.x() * bounds.width() * remaining, m_offset.y() * bounds.height() * remaining);
    t.translate(bounds.center().x(), bounds.top());
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.top());

    painter->save();
    painter->setOpacity(painter->opacity() * m_progress);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setWorldTransform(t, true);
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

} // namespace zl
