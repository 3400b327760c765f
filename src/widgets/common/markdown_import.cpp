#include "widgets/common/markdown_import.h"

#include "platform/markdown_source.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace zl::markdownimport {

int features()
{
    return int(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);
}

void importPiece(QTextDocument *part, const QString &piece)
{
    part->setMarkdown(piece, QTextDocument::MarkdownFeatures(features()));
}

Part takePart(const QTextDocument &part)
{
    // A fragment's first block takes the format of the block it lands in.
    // That format must not name an object (a list) of the other document.
    const QTextBlock head = part.begin();
    Part out{QTextDocumentFragment(&part), head.blockFormat(), head.charFormat()};
    out.headFormat.clearProperty(QTextFormat::ObjectIndex);
    return out;
}

int appendPart(QTextCursor &cursor, const Part &part)
{
    cursor.insertBlock(part.headFormat, part.headCharFormat);
    const int start = cursor.position();
    cursor.insertFragment(part.fragment);
    return start;
}

void importInPieces(QTextDocument *document, const QString &source, int pieceLength)
{
    const QStringList pieces = markdownsource::importPieces(source, pieceLength);
    importPiece(document, pieces.constFirst());
    if (pieces.size() == 1)
        return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Never laid out or drawn, so it loads no resource.
        QTextDocument part;
        part.setUndoRedoEnabled(false);
        part.setDefaultFont(document->defaultFont());
        importPiece(&part, pieces.at(i));
        appendPart(cursor, takePart(part));
    }
}

} // namespace zl::markdownimport
