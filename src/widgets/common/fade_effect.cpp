#include "widgets/common/fade_effect.h"

#include "platform/heap_trim.h"

#include <QCoreApplication>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace zl {

namespace {

// The thresholds QGraphicsOpacityEffect uses.
constexpr double kTransparentBelow = 0.001;
constexpr double kOpaqueFrom = 0.999;

// Copies of fades that ended, kept for the next fades a little while: new
// memory costs a page fault per page the first time it is drawn into, which
// on a whole window's copy is longer than a frame.
constexpr int kSpareCopies = 3;
constexpr int kKeepSpareMs = 3000;

struct SpareCopies {
    QList<QImage> copies;
    QPointer<QTimer> release;
};

SpareCopies &spare()
{
    static SpareCopies s;
    return s;
}

QImage takeCopy(QSize pixels, double dpr)
{
    QList<QImage> &copies = spare().copies;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QImage &c = copies[i];
        if (c.width() >= pixels.width() && c.height() >= pixels.height() && c.devicePixelRatio() == dpr)
            return copies.takeAt(i);
    }
    QImage copy(pixels, QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(dpr);
    return copy;
}

void giveBack(QImage copy)
{
    if (copy.isNull())
        return;
    SpareCopies &s = spare();
    s.copies.prepend(std::move(copy));
    while (s.copies.size() > kSpareCopies)
        s.copies.removeLast();
    if (!s.release) {
        s.release = new QTimer(QCoreApplication::instance());
        s.release->setSingleShot(true);
        QObject::connect(s.release, &QTimer::timeout, [] {
            spare().copies.clear();
            // Whole-window copies freed amid the heap stay resident until given back.
            releaseFreedHeap();
        });
    }
    s.release->start(kKeepSpareMs);
}

} // namespace

FadeEffect::FadeEffect(QWidget *widget) : QGraphicsEffect(widget), m_widget(widget) {}

FadeEffect::~FadeEffect()
{
    giveBack(std::exchange(m_copy, QImage()));
}

void FadeEffect::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void FadeEffect::draw(QPainter *painter)
{
    // Qt hands an effect a painter that could not start when an opaque
    // effect around it draws its widget beside its own painter; Qt's
    // effects then draw nothing, and so does this one.
    if (m_opacity < kTransparentBelow || !painter->isActive())
        return;
    if (m_opacity >= kOpaqueFrom || !m_widget) {
        drawSource(painter);
        return;
    }
    // In device coordinates, limited to what this frame paints.
    const QTransform toDevice = painter->worldTransform();
    QRect area = toDevice.mapRect(QRectF(m_widget->rect())).toAlignedRect();
    const double dpr = painter->device()->devicePixelRatio();
    if (QPaintEngine *engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty()) {
        const QRectF painted = engine->systemClip().boundingRect();
        area &= QRectF(painted.topLeft() / dpr, painted.size() / dpr).toAlignedRect();
    }
    if (painter->hasClipping())
        area &= toDevice.mapRect(painter->clipBoundingRect()).toAlignedRect();
    if (area.isEmpty())
        return;

    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (m_copy.width() < pixels.width() || m_copy.height() < pixels.height() || m_copy.devicePixelRatio() != dpr) {
        const QSize size = m_copy.devicePixelRatio() == dpr ? pixels.expandedTo(m_copy.size()) : pixels;
        giveBack(std::exchange(m_copy, QImage()));
        m_copy = takeCopy(size, dpr);
    }
    {
        QPainter copy(&m_copy);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.fillRect(QRect(QPoint(0, 0), area.size()), Qt::transparent);
        copy.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The widget's part under the area, drawn at the copy's corner
        // through this one painter, so that effects inside it paint through
        // it as well.
        const QPoint from = toDevice.inverted().map(area.topLeft());
        m_widget->render(&copy, QPoint(0, 0), QRegion(QRect(from, area.size())), QWidget::DrawChildren);
    }

    painter->save();
    painter->setOpacity(m_opacity);
    painter->setWorldTransform(QTransform());
    painter->drawImage(area.topLeft(), m_copy, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter->restore();
}

} // namespace zl
