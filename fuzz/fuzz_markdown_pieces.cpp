// The cutting of a long Markdown text into pieces imported one by one: the
// first byte picks how the rest becomes text and whether it is first bounded
// as the views bound it, the second the piece length.
// Checks: the pieces joined give the text back; every piece after the first
// is at least as long as asked before it and follows a blank line; and the
// pieces imported one by one give the same document as one import.

#include "fuzz_support.h"
#include "platform/markdown_source.h"
#include "widgets/common/markdown_import.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTextDocument>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zldk-fuzz";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const int pieceLength = 1 + in.byte();
    const QByteArray payload = in.rest();
    const QString text = (mode & 2) ? markdownsource::bounded(fuzz::textOf(mode, payload), 0, 400)
                                    : fuzz::textOf(mode, payload);

    const QStringList pieces = markdownsource::importPieces(text, pieceLength);
    ZLDK_FUZZ_CHECK(!pieces.isEmpty(), payload);
    ZLDK_FUZZ_CHECK(pieces.join(QString()) == text, payload);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        ZLDK_FUZZ_CHECK(pieces.at(i - 1).size() >= pieceLength, payload);
        ZLDK_FUZZ_CHECK(!pieces.at(i).isEmpty() && !pieces.at(i).front().isSpace(), payload);
        ZLDK_FUZZ_CHECK(pieces.at(i - 1).endsWith(u'\n'), payload);
    }
    if (pieces.size() > 1) {
        QTextDocument whole;
        whole.setMarkdown(text, QTextDocument::MarkdownFeatures(markdownimport::features()));
        QTextDocument pieced;
        markdownimport::importInPieces(&pieced, text, pieceLength);
        ZLDK_FUZZ_CHECK(pieced.blockCount() == whole.blockCount(), payload);
        ZLDK_FUZZ_CHECK(pieced.toHtml() == whole.toHtml(), payload);
    }
    return 0;
}
