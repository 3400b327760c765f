#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace zl {

class ImageFetcher;

// An image preview of a fixed height: the picture cropped to cover, rounded
// 8; it takes no room until it has loaded and none when it fails.
class ImagePreview : public QWidget {
    Q_OBJECT
public:
    // The widest a preview is drawn; pictures are decoded no larger.
    static constexpr int kMaxWidth = 1440;

    ImagePreview(int height, const QString &objectName, QWidget *parent = nullptr);
    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }
    // Fetches `address` through `images` and shows it when it arrives.
    void load(ImageFetcher *images, const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> scaleAside(QSize target, qreal ratio);

    QImage m_image;
    // m_image scaled to cover the widget, made again on a worker when its
    // size changes.
    QImage m_scaled;
    QSize m_scalingFor;   // the pixel size being made, if any
    quint64 m_generation = 0;   // of m_image
};

} // namespace zl
