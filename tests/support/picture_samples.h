#pragma once

#include <QByteArray>
#include <QImage>

namespace zl::test {

// A valid grey PNG of `width` × `height` black pixels: a few hundred bytes
// that decode to a large picture.
QByteArray blackPng(int width, int height);
// A PNG whose header declares `width` × `height` and whose pixel data is one
// empty row: readable header, no real pixels.
QByteArray pngHeaderOnly(int width, int height);
// `image` encoded as `format` ("PNG", "JPEG", "WEBP", ...).
QByteArray encodedImage(const QImage &image, const char *format, int quality = -1);
// A flat colour picture encoded as `format`.
QByteArray flatPicture(int width, int height, const char *format, QImage::Format pixels = QImage::Format_RGB32);

} // namespace zl::test
