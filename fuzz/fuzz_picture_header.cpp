// Pictures from outside on arbitrary bytes: the header reader, the size rule
// and decoding to the size shown. The first byte picks the box, the second
// how the picture is fitted to it.

#include "fuzz_support.h"
#include "platform/picture_decoder.h"

#include <QImage>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    fuzz::InputReader in(data, size);
    const int side = 1 + in.byte() % 96;
    const Qt::AspectRatioMode mode = (in.byte() & 1) ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    const QByteArray bytes = in.rest();
    const QSize bound(side, side);

    const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeader(bytes);
    if (!header) {
        // Without a readable header nothing is decoded.
        ZLDK_FUZZ_CHECK(PictureDecoder::decode(bytes, bound, mode).isNull(), bytes.toHex());
        return 0;
    }
    ZLDK_FUZZ_CHECK(!header->format.isEmpty(), bytes.toHex());
    ZLDK_FUZZ_CHECK(header->size.width() > 0 && header->size.height() > 0, bytes.toHex());

    const QSize shown = PictureDecoder::shownSize(header->size, bound, mode);
    // Never enlarged, never empty.
    ZLDK_FUZZ_CHECK(shown.width() >= 1 && shown.height() >= 1, bytes.toHex());
    ZLDK_FUZZ_CHECK(shown.width() <= header->size.width() && shown.height() <= header->size.height(), bytes.toHex());
    if (mode == Qt::KeepAspectRatio && shown != header->size)
        ZLDK_FUZZ_CHECK(shown.width() <= side && shown.height() <= side, bytes.toHex());

    if (!PictureDecoder::withinLimits(header->size)) {
        // Refused from the header, before any pixel.
        ZLDK_FUZZ_CHECK(PictureDecoder::decode(bytes, bound, mode).isNull(), bytes.toHex());
        return 0;
    }
    // Large pictures within the limits are left out of a run's budget.
    if (qint64(header->size.width()) * header->size.height() > (1 << 20))
        return 0;
    const QImage image = PictureDecoder::decode(bytes, bound, mode);
    if (!image.isNull())
        ZLDK_FUZZ_CHECK(image.size() == shown, bytes.toHex());
    return 0;
}
