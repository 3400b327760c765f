#include "widgets/common/image_preview.h"

#include "platform/detached_task.h"
#include "widgets/common/image_fetcher.h"

#include <QPainter>
#include <QPainterPath>

namespace zl {

namespace {

QCoro::Task<> fetchInto(QPointer<ImagePreview> preview, QPointer<ImageFetcher> images, QString address)
{
    if (!images)
        co_return;
    QCoro::Task<QImage> fetching = images->fetch(std::move(address));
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
    setVisible(!image.isNull());
    update();
}

void ImagePreview::load(ImageFetcher *images, const QString &address)
{
    runDetached(fetchInto(QPointer<ImagePreview>(this), QPointer<ImageFetcher>(images), address),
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
    const QImage scaled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0), scaled);
}

} // namespace zl
