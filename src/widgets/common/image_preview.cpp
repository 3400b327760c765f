#include "widgets/common/image_preview.h"

#include "platform/detached_task.h"
#include "platform/worker_future.h"
#include "widgets/common/image_fetcher.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>

namespace zl {

namespace {

QCoro::Task<> fetchInto(QPointer<ImagePreview> preview, QPointer<ImageFetcher> images, QString address, QSize bound)
{
    if (!images)
        co_return;
    QCoro::Task<QImage> fetching = images->fetch(std::move(address), bound, Qt::KeepAspectRatioByExpanding);
    const QImage image = co_await std::move(fetching);
    if (preview)
        preview->setImage(image);
}

QThreadPool *scalePool()
{
    static SizedPool pool(2);
    return &pool;
}

} // namespace

ImagePreview::ImagePreview(int height, const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void ImagePreview::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QImage();
    m_scalingFor = QSize();
    ++m_generation;
    setVisible(!image.isNull());
    update();
}

void ImagePreview::load(ImageFetcher *images, const QString &address)
{
    const qreal ratio = devicePixelRatioF();
    const QSize bound(int(kMaxWidth * ratio), int(height() * ratio));
    runDetached(fetchInto(QPointer<ImagePreview>(this), QPointer<ImageFetcher>(images), address, bound),
                QStringLiteral("ImagePreview.load"));
}

// A smooth scale of a picture as wide as a window takes milliseconds, and a
// thread of previews asks for one each in the same frame: it is made on a
// worker, and the preview drawn once it is in.
QCoro::Task<> ImagePreview::scaleAside(QSize target, qreal ratio)
{
    m_scalingFor = target;
    const QPointer<ImagePreview> self(this);
    const quint64 generation = m_generation;
    QFuture<QImage> scaling = runOnWorker(scalePool(), [image = m_image, target] {
        return image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    });
    QImage scaled = co_await scaling;
    // A newer picture or size asked for meanwhile has its own.
    if (!self || self->m_generation != generation || self->m_scalingFor != target)
        co_return;
    scaled.setDevicePixelRatio(ratio);
    self->m_scaled = std::move(scaled);
    self->m_scalingFor = QSize();
    self->update();
}

void ImagePreview::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * ratio).toSize();
    const QSize wanted = m_image.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    const bool fits = !m_scaled.isNull() && m_scaled.devicePixelRatio() == ratio && m_scaled.size() == wanted;
    if (!fits && m_scalingFor != target)
        runDetached(scaleAside(target, ratio), QStringLiteral("ImagePreview.scale"));
    // Until the first copy at a size is in there is nothing to draw; after a
    // resize the last one is stretched over the new size meanwhile.
    if (m_scaled.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    const QSizeF shown = fits ? m_scaled.deviceIndependentSize() : QSizeF(wanted) / ratio;
    p.drawImage(QRectF(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), shown), m_scaled);
}

} // namespace zl
