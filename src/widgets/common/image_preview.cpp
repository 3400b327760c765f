#include "widgets/common/image_preview.h"

#include "platform/detached_task.h"
#include "widgets/common/image_fetcher.h"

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

void ImagePreview::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    const qreal ratio = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.devicePixelRatio() != ratio || m_scaled.size() != m_image.size().scaled(target, Qt::KeepAspectRatioByExpanding)) {
        m_scaled = m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(ratio);
    }
    const QSizeF shown = m_scaled.deviceIndependentSize();
    p.drawImage(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), m_scaled);
}

} // namespace zl
