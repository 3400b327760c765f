#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace zl {

// Pictures from outside, read from their header first: format and size come
// from the header alone, a size past the limits is refused before any pixel
// is decoded, and pixels are decoded straight to the size they are shown at.
// Safe to call on any thread.
class PictureDecoder {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

    struct Header {
        QByteArray format;   // lower case, as the reader names it ("png", "jpeg", "webp", ...)
        QSize size;
    };

    // The header of `bytes`; none when no reader knows the format or the
    // header gives no size.
    static std::optional<Header> readHeader(const QByteArray &bytes);
    static bool withinLimits(const QSize &size);

    // `natural` fitted to `bound` (`mode` as for QSize::scaled), never larger
    // than `natural`; an empty bound keeps `natural`.
    static QSize shownSize(const QSize &natural, const QSize &bound, Qt::AspectRatioMode mode);

    // Decoded to shownSize(); a null image when the header cannot be read, the
    // size is past the limits, or decoding fails.
    static QImage decode(const QByteArray &bytes, const QSize &bound, Qt::AspectRatioMode mode);
};

} // namespace zl
