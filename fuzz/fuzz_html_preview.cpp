// The HTML preview's capture on arbitrary terminal lines: the first byte picks
// how the rest becomes text (UTF-8, or raw UTF-16 with lone surrogates); the
// text is fed as lines split at newlines.

#include "fuzz_support.h"
#include "services/workspace/html_preview_capture.h"

#include <QString>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    HtmlPreviewCapture capture;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        capture.capture(line);
        ZLDK_FUZZ_CHECK(capture.buffer().size() <= HtmlPreviewCapture::kBufferLimit, payload);
        const QString &doc = capture.document();
        if (doc.isEmpty()) {
            ZLDK_FUZZ_CHECK(capture.outline().isEmpty(), payload);
            continue;
        }
        // The document is a slice of the buffer, ending in its closing tag.
        ZLDK_FUZZ_CHECK(doc.endsWith(QLatin1StringView("</html>"), Qt::CaseInsensitive), doc.toUtf8());
        ZLDK_FUZZ_CHECK(!capture.outline().isEmpty(), doc.toUtf8());
        ZLDK_FUZZ_CHECK(capture.outline().size() <= HtmlPreviewCapture::kOutlineLimit + 1, doc.toUtf8());
        ZLDK_FUZZ_CHECK(HtmlPreviewCapture::sourceExcerpt(doc).size() <= HtmlPreviewCapture::kExcerptLimit + 4,
                        doc.toUtf8());
    }
    const QString plain = HtmlPreviewCapture::stripAnsi(text);
    ZLDK_FUZZ_CHECK(plain.size() <= text.size(), payload);
    return 0;
}
