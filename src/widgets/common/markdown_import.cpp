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

void importInPieces(QTextDocument *document, const QString &source, int pieceLength)
{
    const auto markdownFeatures = QTextDocument::MarkdownFeatures(features());
    const QStringList pieces = markdownsource::importPieces(source, pieceLength);
    document->setMarkdown(pieces.constFirst(), markdownFeatures);
    if (pieces.size() == 1)
        return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Never laid out or drawn, so it loads no resource.
        QTextDocument part;
        part.setUndoRedoEnabled(false);
        part.setDefaultFont(document->defaultFont());
        part.setMarkdown(pieces.at(i), markdownFeatures);
        // A fragment's first block takes the format of the block it lands in.
        // That format must not name an object (a list) of the other document.
        const QTextBlock head = part.begin();
        QTextBlockFormat format = head.blockFormat();
        format.clearProperty(QTextFormat::ObjectIndex);
        cursor.insertBlock(format, head.charFormat());
        cursor.insertFragment(QTextDocumentFragment(&part));
    }
}

} // namespace zl::markdownimport
