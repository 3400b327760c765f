#pragma once

#include <QString>
#include <QTextDocumentFragment>
#include <QTextFormat>

#include <functional>
#include <memory>
#include <vector>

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

// A block lays out in about the time of this many characters: a text of
// many short lines costs by its lines, not its length.
inline constexpr int kBlockWeight = 32;

// What laying out `source` costs, in characters: its length and
// kBlockWeight for each line.
int layoutWeight(const QString &source);
// The same for an imported document, by its blocks.
int layoutWeight(const QTextDocument &document);

// Cuts `document` between whole blocks into parts each weighing
// (layoutWeight) at least `weight` but the last: `document` keeps the first,
// the others come back in documents made by `make`. Cut only between two
// blocks of the root frame outside lists (a code block cuts at any line
// end), so that the parts appended one after another by appendPart give
// `document` as it was. Empty, `document` unchanged, when there is no cut.
std::vector<std::unique_ptr<QTextDocument>>
cutDocument(QTextDocument *document, int weight, const std::function<std::unique_ptr<QTextDocument>()> &make);

// Appends `part` at `cursor`, the end of a document, as importInPieces does;
// returns where the part's first character landed: a position p in the
// imported piece is that plus p in the document.
int appendPart(QTextCursor &cursor, const Part &part);

} // namespace zl::markdownimport
