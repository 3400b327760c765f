#pragma once

#include <QString>
#include <QTextDocumentFragment>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

namespace zl::markdownimport {

// The Markdown features every view imports with: GitHub's dialect, raw HTML as text.
int features();

// Fills `document` from `source` as one setMarkdown with features() would:
// piece by piece where markdownsource::importPieces cuts it (pieces of at
// least `pieceLength` characters), as the importer's time grows faster than
// a text's length.
void importInPieces(QTextDocument *document, const QString &source, int pieceLength);

// One piece into `part`, as importInPieces imports it.
void importPiece(QTextDocument *part, const QString &piece);

// A piece imported on its own, ready to be appended to a document.
struct Part {
    QTextDocumentFragment fragment;
    QTextBlockFormat headFormat;
    QTextCharFormat headCharFormat;
};
Part takePart(const QTextDocument &part);

// Appends `part` at `cursor`, the end of a document, as importInPieces does;
// returns where the part's first character landed: a position p in the
// imported piece is that plus p in the document.
int appendPart(QTextCursor &cursor, const Part &part);

} // namespace zl::markdownimport
