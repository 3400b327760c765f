/*
 * Reads picture headers and decodes pictures to the size they are shown at. Decoding checks the
 * declared size, works out the target size and only then reads pixels. Each call has its own
 * buffer and reader, and the buffer must outlive the reader that points to it.
 */
#include "platform/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace zl {

std::optional<PictureDecoder::Header> PictureDecoder::readHeader(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    Header header{reader.format().toLower(), reader.size()};
    if (header.format.isEmpty() || !header.size.isValid() || header.size.isEmpty())
        return std::nullopt;
    return header;
}

bool PictureDecoder::withinLimits(const QSize &size)
{
    // Both bounds matter: 8192 x 8192 is exactly kMaxPixels and passes, while 16384 x 16384 keeps
    // to the side limit but has four times the pixels.
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide
        && qint64(size.width()) * size.height() <= kMaxPixels;
}

QSize PictureDecoder::shownSize(const QSize &natural, const QSize &bound, Qt::AspectRatioMode mode)
{
    if (natural.isEmpty() || bound.isEmpty())
        return natural;
    const QSize fitted = natural.scaled(bound, mode);
    // One side that would not shrink is enough to keep the natural size.
    if (fitted.width() >= natural.width() || fitted.height() >= natural.height())
        return natural;
    // Integer scaling can round a thin side to 0: 10000 x 1 fitted to 100 x 100 gives 100 x 0,
    // raised here to 100 x 1.
    return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

QImage PictureDecoder::decode(const QByteArray &bytes, const QSize &bound, Qt::AspectRatioMode mode)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The declared size is checked before any pixel is decoded.
    const QSize natural = reader.size();
    if (!reader.canRead() || !withinLimits(natural))
        return {};
    const QSize shown = shownSize(natural, bound, mode);
    // Must be set before read(), so that a format able to scale while decoding need not build the
    // full picture.
    if (shown != natural)
        reader.setScaledSize(shown);
    QImage image = reader.read();
    // A reader that ignores the scaled size, or a header that lied.
    if (!image.isNull() && image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace zl
