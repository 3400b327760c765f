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
// that import one by one to the same document: after a blank line that ends
// a run of lines holding text, outside code fences, before a paragraph that
// starts with a letter or a digit or a heading with text. A text is not cut
// at all when it defines a link reference (its uses may sit in another
// piece), holds a NUL or a carriage return alone, a list item that is empty or opens
// with another block, or a table that another block follows without a blank
// line; nothing after the start of a raw HTML block is cut. The pieces joined
// give `source` back.
QStringList importPieces(const QString &source, int pieceLength);

} // namespace zl::markdownsource
