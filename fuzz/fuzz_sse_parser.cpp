// The event-stream block parser on arbitrary text: the first byte picks how
// the rest becomes text (UTF-8, or raw UTF-16 with lone surrogates).

#include "fuzz_support.h"
#include "platform/sse_parser.h"

#include <QString>

#include <cstring>
#include <vector>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const QByteArray payload = in.rest();
    QString block;
    if (mode & 1) {
        std::vector<char16_t> units(size_t(payload.size()) / 2);
        if (!units.empty())
            std::memcpy(units.data(), payload.constData(), units.size() * 2);
        block = QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    } else {
        block = QString::fromUtf8(payload);
    }

    const std::optional<Json> event = parseSseBlock(block);
    if (!event)
        return 0;
    // An event map is an object whose first key is "event" (a text, unless the
    // data's own "event" key replaced it).
    ZLDK_FUZZ_CHECK(event->is_object() && !event->empty(), payload);
    ZLDK_FUZZ_CHECK(event->begin().key() == "event", payload);
    // Whatever it holds can be written out and read back unchanged.
    const QByteArray text = json::dump(*event);
    ZLDK_FUZZ_CHECK(json::parse(text) == *event, text);
    return 0;
}
