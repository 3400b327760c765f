// The bounding of platform Markdown before import: the first byte picks how
// the rest becomes text, the second the mark limit and the third the length
// limit. Checks: without limits the text comes back unchanged; bounding is
// settled after one pass (no paragraph outside code keeps too many marks).

#include "fuzz_support.h"
#include "platform/markdown_source.h"

#include <QString>

#include <climits>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const int marks = 1 + (in.byte() & 0x3f);
    const int length = in.byte() * 16;
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    ZLDK_FUZZ_CHECK(markdownsource::bounded(text, 0, INT_MAX) == text, payload);
    const QString once = markdownsource::bounded(text, length, marks);
    ZLDK_FUZZ_CHECK(markdownsource::bounded(once, 0, marks) == once, payload);
    return 0;
}
