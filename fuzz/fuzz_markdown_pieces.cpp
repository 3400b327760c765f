// The cutting of a long Markdown text into pieces imported one by one: the
// first byte picks how the rest becomes text, the second the piece length.
// Checks: the pieces joined give the text back; every piece after the first
// is at least as long as asked before it and starts at the margin with a line
// that is no list item, table row or blank; no piece is empty.

#include "fuzz_support.h"
#include "platform/markdown_source.h"

#include <QString>
#include <QStringList>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const int pieceLength = 1 + in.byte();
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    const QStringList pieces = markdownsource::importPieces(text, pieceLength);
    ZLDK_FUZZ_CHECK(!pieces.isEmpty(), payload);
    ZLDK_FUZZ_CHECK(pieces.join(QString()) == text, payload);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        ZLDK_FUZZ_CHECK(pieces.at(i - 1).size() >= pieceLength, payload);
        ZLDK_FUZZ_CHECK(!piece.isEmpty() && !piece.front().isSpace(), payload);
        const QChar c = piece.front();
        ZLDK_FUZZ_CHECK(c != u'-' && c != u'*' && c != u'+' && c != u'|', payload);
        // It follows a blank line.
        ZLDK_FUZZ_CHECK(pieces.at(i - 1).endsWith(u'\n'), payload);
    }
    return 0;
}
