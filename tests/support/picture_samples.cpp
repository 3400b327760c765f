/*
 * Builds PNG files byte by byte, so a header can promise more pixels than the data holds, and
 * encodes ordinary pictures through QImage.
 */
#include "picture_samples.h"

#include <QBuffer>
#include <QtEndian>

namespace zl::test {

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// The length counts the data alone, while the checksum covers type and data.
QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
}

QByteArray png(int width, int height, const QByteArray &raw)
{
    QByteArray ihdr = be32(quint32(width)) + be32(quint32(height));
    ihdr += QByteArray("\x08\x00\x00\x00\x00", 5);   // 8-bit grey, no interlace
    // qCompress puts a 4-byte length before the zlib stream.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace

// For 3 × 2 pixels the raw data is (3 + 1) * 2 = 8 zero bytes.
QByteArray blackPng(int width, int height)
{
    // Each row: filter byte 0, then the pixels.
    return png(width, height, QByteArray(qsizetype(width + 1) * height, '\0'));
}

QByteArray pngHeaderOnly(int width, int height)
{
    // One filter byte and one pixel, whatever size is declared: 100 × 50 would need 5050 bytes.
    return png(width, height, QByteArray(2, '\0'));
}

QByteArray encodedImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray flatPicture(int width, int height, const char *format, QImage::Format pixels)
{
    QImage image(width, height, pixels);
    image.fill(QColor(0x20, 0x80, 0xC0));
    return encodedImage(image, format);
}

} // namespace zl::test
