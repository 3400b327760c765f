// The bounding of platform Markdown before import: the first byte picks how
// the rest becomes text, the second the mark limit and the third the length
// limit. Checks: without a length limit the text comes back unchanged but
// for the fence lines added around runs past a bound; bounding is settled
// after one pass (no run outside code stays past a bound).

#include "fuzz_support.h"
#include "platform/markdown_source.h"

#include <QString>
#include <QStringList>

#include <climits>

using namespace zl;

namespace {

// The lines of `text` but those of tildes alone (the fences bounded() adds).
QStringList withoutFences(const QString &text)
{
    QStringList lines = text.split(u'\n');
    lines.removeIf([](const QString &line) {
        return line.size() >= 3 && line.count(u'~') == line.size();
    });
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const int marks = 1 + (in.byte() & 0x3f);
    const int length = in.byte() * 16;
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    ZLDK_FUZZ_CHECK(withoutFences(markdownsource::bounded(text, 0, INT_MAX)) == withoutFences(text), payload);
    const QString once = markdownsource::bounded(text, length, marks);
    ZLDK_FUZZ_CHECK(markdownsource::bounded(once, 0, marks) == once, payload);
    return 0;
}
