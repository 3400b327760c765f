#pragma once

#include <QString>

class QTextDocument;

namespace zl::markdownimport {

// The Markdown features every view imports with: GitHub's dialect, raw HTML as text.
int features();

// Fills `document` from `source` as one setMarkdown with features() would:
// piece by piece where markdownsource::importPieces cuts it (pieces of at
// least `pieceLength` characters), as the importer's time grows faster than
// a text's length.
void importInPieces(QTextDocument *document, const QString &source, int pieceLength);

} // namespace zl::markdownimport
