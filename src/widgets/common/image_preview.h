#pragma once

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
    QImage m_image;
    // m_image scaled to cover the widget, made again only when its size changes.
    QImage m_scaled;
};

} // namespace zl
