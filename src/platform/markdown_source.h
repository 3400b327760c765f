#pragma once

#include <QString>
#include <QStringList>

namespace zl::markdownsource {

// What the importer takes in time that grows faster than the text: within
// one paragraph each inline mark and each line end costs time in the length
// of the paragraph so far; within one list each item, and within one table
// each row, costs time in the items or rows before it. Past these a run of
// lines is shown as code, which imports in linear time.
// Line ends within one paragraph (or quote): longer ones are pasted output
// rather than prose, and read as well as code.
inline constexpr int kMaxLineBreaks = 50;
// Inline marks and line ends of one paragraph times its length in characters:
// a long line or paragraph with many marks.
inline constexpr qint64 kMaxParagraphWeight = 200000;
// Items with text of one list (each nested list counts its own); empty items
// cost nothing.
inline constexpr int kMaxListItems = 300;
// Lists opened by one line ("- - - a"): each nesting costs as a hundred lines
// of code.
inline constexpr int kMaxListDepth = 32;
// Rows (header and delimiter rows too) and cells of one table: a row costs
// time in the cells before it.
inline constexpr int kMaxTableRows = 100;
inline constexpr int kMaxTableCells = 400;
// A table cell costs time in the blocks of the whole document before it, so
// tables apart add up: table cells times the blocks before each, counted
// within kTableWindowLength characters (the view imports a long text in
// pieces of that length, MarkdownView::kImportPieceLength, each into a
// document of its own). A write-up with a small table in every section of
// a few hundred characters stays under it.
inline constexpr qint64 kMaxTableWeight = 4000000;
inline constexpr int kTableWindowLength = 16384;

// The Markdown text handed to the importer for `markdown`: its start up to
// `maxLength` characters (0: all), cut at a line end when one is near and
// closed by a note, and every paragraph (or line) holding more than
// `maxInlineMarks` inline marks, or past one of the bounds above, fenced as
// code with its text unchanged (a list past its bound from the run of lines
// that passes it to its end). This keeps the importer's time linear in the
// text. Ordinary text comes back unchanged.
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
