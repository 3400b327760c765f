#pragma once

#include <QString>

namespace zl::markdownsource {

// The Markdown text handed to the importer for `markdown`: its start up to
// `maxLength` characters (0: all), cut at a line end when one is near and
// closed by a note, and every paragraph (or line) holding more than
// `maxInlineMarks` inline marks fenced as code with its text unchanged. The
// importer's time grows with the square of one paragraph's marks; this keeps
// it linear in the text. Ordinary text comes back unchanged.
QString bounded(const QString &markdown, int maxLength, int maxInlineMarks);

} // namespace zl::markdownsource
