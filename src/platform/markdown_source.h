#pragma once

#include <QString>
#include <QStringList>

namespace zl::markdownsource {

// The Markdown text handed to the importer for `markdown`: its start up to
// `maxLength` characters (0: all), cut at a line end when one is near and
// closed by a note, and every paragraph (or line) holding more than
// `maxInlineMarks` inline marks fenced as code with its text unchanged. The
// importer's time grows with the square of one paragraph's marks; this keeps
// it linear in the text. Ordinary text comes back unchanged.
QString bounded(const QString &markdown, int maxLength, int maxInlineMarks);

// Where `source` may be cut into pieces of at least `pieceLength` characters
// that import one by one to the same document: before a line at the margin
// after a blank line, outside code fences, that starts no list item and no
// table row; nowhere when the text defines a link reference (its uses may sit
// in another piece). The pieces joined give `source` back.
QStringList importPieces(const QString &source, int pieceLength);

} // namespace zl::markdownsource
