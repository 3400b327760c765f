#include "platform/markdown_source.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace zl::markdownsource {

namespace {

bool isMark(QChar c)
{
    switch (c.unicode()) {
    case '*': case '_': case '`': case '[': case ']': case '!': case '<': case '>': case '~': case '\\': case '&':
        return true;
    default:
        return false;
    }
}

// A line that starts a block of its own inside a run of lines: a list item,
// a heading or a table row; its marks do not add to the paragraph before it.
bool startsOwnBlock(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line.at(i) == QLatin1Char(' '))
        ++i;
    const QStringView rest = line.mid(i);
    if (rest.isEmpty())
        return false;
    const QChar c = rest.at(0);
    if (c == QLatin1Char('#') || c == QLatin1Char('|'))
        return true;
    if ((c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+')) && rest.size() > 1
        && rest.at(1) == QLatin1Char(' '))
        return true;
    qsizetype d = 0;
    while (d < rest.size() && d < 9 && rest.at(d).isDigit())
        ++d;
    return d > 0 && d + 1 < rest.size() && (rest.at(d) == QLatin1Char('.') || rest.at(d) == QLatin1Char(')'))
           && rest.at(d + 1) == QLatin1Char(' ');
}

// The fence a line opens or closes: its character and length, or 0.
std::pair<QChar, int> fenceOf(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line.at(i) == QLatin1Char(' '))
        ++i;
    if (i >= line.size())
        return {QChar(), 0};
    const QChar c = line.at(i);
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return {QChar(), 0};
    int n = 0;
    while (i + n < line.size() && line.at(i + n) == c)
        ++n;
    return n >= 3 ? std::pair<QChar, int>{c, n} : std::pair<QChar, int>{QChar(), 0};
}

int longestTildeRun(const QList<QStringView> &lines)
{
    int longest = 0;
    for (const QStringView line : lines) {
        int run = 0;
        for (const QChar c : line) {
            run = c == QLatin1Char('~') ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    }
    return true;
}

// A list marker at the line's start: "-", "*" or "+", or up to nine digits
// and "." or ")", followed by a blank or the line's end.
bool startsListItem(QStringView rest)
{
    qsizetype i = 0;
    if (rest.isEmpty())
        return false;
    if (rest.front() == u'-' || rest.front() == u'*' || rest.front() == u'+') {
        i = 1;
    } else {
        while (i < rest.size() && i < 9 && rest.at(i).isDigit())
            ++i;
        if (i == 0 || i >= rest.size() || (rest.at(i) != u'.' && rest.at(i) != u')'))
            return false;
        ++i;
    }
    return i >= rest.size() || rest.at(i) == u' ' || rest.at(i) == u'\t' || rest.at(i) == u'\r';
}

bool thematicBreak(QStringView rest)
{
    QChar mark;
    int marks = 0;
    for (const QChar c : rest) {
        if (c == u' ' || c == u'\t' || c == u'\r')
            continue;
        if ((c != u'-' && c != u'*' && c != u'_') || (marks > 0 && c != mark))
            return false;
        mark = c;
        ++marks;
    }
    return marks >= 3;
}

// A list item, at any depth of quotes, that is empty or opens with another
// block (a heading, quote, fence, table, list, break or indented code): the
// importer's list nesting after it depends on the lists before it.
bool opensOddListItem(QStringView line)
{
    QStringView rest = line;
    for (;;) {
        qsizetype i = 0;
        while (i < rest.size() && (rest.at(i) == u' ' || rest.at(i) == u'\t'))
            ++i;
        rest = rest.mid(i);
        if (rest.isEmpty() || rest.front() != u'>')
            break;
        rest = rest.mid(1);
    }
    if (!startsListItem(rest))
        return false;
    qsizetype i = 0;
    while (i < rest.size() && !(rest.at(i) == u' ' || rest.at(i) == u'\t' || rest.at(i) == u'\r'))
        ++i;
    const QStringView after = rest.mid(i);
    qsizetype gap = 0;
    while (gap < after.size() && after.at(gap) == u' ')
        ++gap;
    const QStringView content = after.mid(gap);
    if (isBlank(content) || gap > 4 || after.contains(u'\t'))
        return true;
    const QChar c = content.front();
    return c == u'#' || c == u'>' || c == u'|' || c == u'<' || startsListItem(content) || thematicBreak(content)
           || fenceOf(content).second > 0;
}

// A fence run behind leading blanks that hold a tab.
bool tabbedFence(QStringView line)
{
    qsizetype i = 0;
    bool tab = false;
    while (i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t')) {
        tab = tab || line.at(i) == u'\t';
        ++i;
    }
    return tab && fenceOf(line.mid(i)).second > 0;
}

bool startsHtml(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line.at(i) == u' ')
        ++i;
    return i < line.size() && line.at(i) == u'<';
}

bool emptyHeading(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line.at(i) == u' ')
        ++i;
    const QStringView rest = line.mid(i);
    qsizetype level = 0;
    while (level < rest.size() && rest.at(level) == u'#')
        ++level;
    if (level == 0 || level > 6)
        return false;
    QStringView text = rest.mid(level);
    if (!text.isEmpty() && !text.front().isSpace())
        return false;
    while (!text.isEmpty() && (text.back() == u'#' || text.back().isSpace()))
        text.chop(1);
    return text.trimmed().isEmpty();
}

// A line at the margin that may begin a piece: a paragraph that starts with
// a letter or a digit, or a heading with text. Nothing else is taken: what
// such a line means at a piece's start does not depend on what came before.
bool startsPiece(QStringView line)
{
    if (line.isEmpty() || line.contains(u'|') || startsListItem(line))
        return false;
    if (line.front().isLetterOrNumber())
        return true;
    qsizetype level = 0;
    while (level < line.size() && line.at(level) == u'#')
        ++level;
    return level >= 1 && level <= 6 && level < line.size() && line.at(level) == u' ' && !emptyHeading(line);
}

// Where a list item with text starts, in quotes or not: how deep in quotes,
// the column of its marker and that of its text; an empty item costs the
// importer nothing and gives none.
struct ListItemAt {
    int quotes = -1;
    qsizetype marker = 0;
    qsizetype text = 0;
};

ListItemAt listItemAt(QStringView line)
{
    QStringView rest = line;
    int quotes = 0;
    qsizetype column = 0;
    for (;;) {
        qsizetype i = 0;
        while (i < rest.size() && (rest.at(i) == u' ' || rest.at(i) == u'\t'))
            ++i;
        if (i >= rest.size() || rest.at(i) != u'>') {
            column += i;
            rest = rest.mid(i);
            break;
        }
        ++quotes;
        column = 0;
        rest = rest.mid(i + 1);
    }
    if (!startsListItem(rest) || thematicBreak(rest))
        return {};
    qsizetype i = 0;
    while (i < rest.size() && !rest.at(i).isSpace())
        ++i;
    qsizetype text = i;
    while (text < rest.size() && rest.at(text).isSpace())
        ++text;
    if (text >= rest.size())
        return {};
    return {quotes, column, column + std::min(text, i + 4)};
}

// How many list markers open one line, counted up to `limit`: each opens a
// list in the item before. Each count looks at the rest of the line, so a
// line of thousands of markers is counted only as far as needed.
int chainedListMarkers(QStringView line, int limit)
{
    QStringView rest = line;
    int markers = 0;
    for (;;) {
        qsizetype i = 0;
        while (i < rest.size() && (rest.at(i) == u' ' || rest.at(i) == u'\t' || rest.at(i) == u'>'))
            ++i;
        rest = rest.mid(i);
        if (markers >= limit || !startsListItem(rest) || thematicBreak(rest))
            return markers;
        ++markers;
        i = 0;
        while (i < rest.size() && !rest.at(i).isSpace())
            ++i;
        rest = rest.mid(i);
    }
}

// The cells of a table row: its bars, and one more unless the row starts or
// ends with one.
int rowCells(QStringView line)
{
    const QStringView row = line.trimmed();
    return int(row.count(u'|')) + 1 - (row.startsWith(u'|') ? 1 : 0) - (row.size() > 1 && row.endsWith(u'|') ? 1 : 0);
}

bool tildesAlone(QStringView line)
{
    return line.size() >= 3 && line.count(u'~') == line.size();
}

} // namespace

QString bounded(const QString &markdown, int maxLength, int maxInlineMarks)
{
    QString shown = markdown;
    if (maxLength > 0 && shown.size() > maxLength) {
        // At a line end when one is near, so a cut leaves no broken line.
        qsizetype cut = shown.lastIndexOf(QLatin1Char('\n'), maxLength - 1);
        if (cut < maxLength / 2) {
            cut = maxLength;
            if (shown.at(cut - 1).isHighSurrogate())
                --cut;
        }
        shown = shown.left(cut) + QStringLiteral("\n\n……（预览仅显示前 %1 个字符）").arg(maxLength);
    }

    const QList<QStringView> lines = QStringView(shown).split(QLatin1Char('\n'));
    QString out;
    out.reserve(shown.size() + 64);
    // The run of lines since the last blank line, and what makes the importer's
    // time grow faster than its length: within one paragraph its marks and
    // line ends against its length, within one list its items, within one
    // table its rows.
    QList<QStringView> paragraph;
    int marks = 0;
    int breaks = 0;
    qint64 paragraphLength = 0;
    int tableRows = 0;
    int tableCells = 0;
    bool tooMany = false;
    // A list goes on over blank lines; once too long, the rest of it is code too.
    struct ListLevel {
        ListItemAt first;
        int items = 0;
    };
    QList<ListLevel> listLevels;   // the open list and the lists nested in it
    bool listTooLong = false;
    const auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        const bool listFenced = listTooLong;
        tooMany = tooMany || listTooLong;
        const QString fence(std::max(3, longestTildeRun(paragraph) + 1), QLatin1Char('~'));
        if (tooMany)
            out += fence + QLatin1Char('\n');
        for (const QStringView line : paragraph) {
            out += line;
            out += QLatin1Char('\n');
        }
        if (tooMany)
            out += fence + QLatin1Char('\n');
        // Code ends the list; past its own bound the rest of the list is code too.
        if (tooMany && !listFenced)
            listLevels.clear();
        paragraph.clear();
        marks = 0;
        breaks = 0;
        paragraphLength = 0;
        tableRows = 0;
        tableCells = 0;
        tooMany = false;
    };
    const auto endList = [&] {
        listLevels.clear();
        listTooLong = false;
    };

    // A table cell costs time in the blocks of the document before it, and
    // the view imports each piece of a long text into a document of its own:
    // blocks and cells are counted from where a piece may start. Lines of
    // tildes alone (the fences added here) are not counted, so a second pass
    // counts as the first.
    qint64 windowChars = 0;
    qint64 windowBlocks = 0;
    qint64 tableWeight = 0;
    bool afterBlank = true;

    QChar fenceChar;
    int fenceLength = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        const auto [c, n] = fenceOf(line);
        if (!tildesAlone(line)) {
            const bool blank = isBlank(line);
            if (afterBlank && !blank && windowChars >= kTableWindowLength && !line.isEmpty()
                && (line.front().isLetterOrNumber() || line.front() == u'#')) {
                windowChars = 0;
                windowBlocks = 0;
                tableWeight = 0;
            }
            windowChars += line.size() + 1;
            windowBlocks += 1;
            afterBlank = blank;
        }
        if (fenceLength > 0) {
            // Inside code: copied as it is; the importer takes it linearly.
            out += line;
            if (i + 1 < lines.size())
                out += QLatin1Char('\n');
            if (c == fenceChar && n >= fenceLength && line.trimmed().size() == n)
                fenceLength = 0;
            continue;
        }
        if (n > 0) {
            flush();
            // Code at the margin ends a list; indented, it may be an item's.
            if (!line.startsWith(u' ') && !line.startsWith(u'\t'))
                endList();
            fenceChar = c;
            fenceLength = n;
            out += line;
            if (i + 1 < lines.size())
                out += QLatin1Char('\n');
            continue;
        }
        if (line.trimmed().isEmpty()) {
            flush();
            out += line;
            if (i + 1 < lines.size())
                out += QLatin1Char('\n');
            continue;
        }
        const ListItemAt item = listItemAt(line);
        // After a blank line a list goes on with an item or an indented line.
        if (paragraph.isEmpty() && item.quotes < 0 && !line.startsWith(u' ') && !line.startsWith(u'\t'))
            endList();
        int lineMarks = 0;
        for (const QChar ch : line)
            lineMarks += isMark(ch) ? 1 : 0;
        if (startsOwnBlock(line)) {
            marks = 0;
            breaks = 0;
            paragraphLength = 0;
        } else if (!paragraph.isEmpty()) {
            ++breaks;
        }
        marks += lineMarks;
        paragraphLength += line.size() + 1;
        if (item.quotes >= 0) {
            // An item left of a nested list's marker ends that list; one
            // right of an item's text opens a list in it.
            while (!listLevels.isEmpty()
                   && (listLevels.constLast().first.quotes > item.quotes
                       || (listLevels.constLast().first.quotes == item.quotes
                           && listLevels.constLast().first.marker > item.marker)))
                listLevels.removeLast();
            if (listLevels.isEmpty() || listLevels.constLast().first.quotes < item.quotes
                || item.marker >= listLevels.constLast().first.text)
                listLevels.push_back({item, 0});
            if (++listLevels.last().items > kMaxListItems)
                listTooLong = true;
        }
        if (line.contains(u'|')) {
            const int cells = rowCells(line);
            tableCells += cells;
            tableWeight += qint64(cells) * windowBlocks;
            windowBlocks += cells;
            if (++tableRows > kMaxTableRows || tableCells > kMaxTableCells || tableWeight > kMaxTableWeight)
                tooMany = true;
        }
        if (chainedListMarkers(line, kMaxListDepth + 1) > kMaxListDepth)
            tooMany = true;
        if (marks > maxInlineMarks || lineMarks > maxInlineMarks || breaks > kMaxLineBreaks
            || qint64(marks + breaks) * paragraphLength > kMaxParagraphWeight)
            tooMany = true;
        paragraph.push_back(line);
    }
    flush();
    // flush() ends the last paragraph with a line break the text may not have had.
    if (!shown.endsWith(QLatin1Char('\n')) && out.endsWith(QLatin1Char('\n')) && !lines.isEmpty()
        && !lines.constLast().isEmpty())
        out.chop(1);
    return out;
}

QStringList importPieces(const QString &source, int pieceLength)
{
    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[[^\\]\\n]*\\]:"),
                                               QRegularExpression::MultilineOption);
    if (source.size() <= pieceLength || source.contains(definition))
        return {source};
    // A carriage return alone ends a line for the importer: lines read here
    // end at line feeds only, so such a text is imported whole; so is one
    // holding a NUL, which the importer does not read as the text around it.
    if (source.contains(QChar(0)))
        return {source};
    for (qsizetype i = source.indexOf(u'\r'); i >= 0; i = source.indexOf(u'\r', i + 1)) {
        if (i + 1 >= source.size() || source.at(i + 1) != u'\n')
            return {source};
    }
    QStringList pieces;
    qsizetype start = 0;
    QChar openChar;
    qsizetype openRun = 0;       // the open fence's run, 0 outside a fence
    bool afterBlank = true;
    // The run of lines since the last blank line (outside fences): whether
    // the text may be cut after it.
    bool runSettled = false;
    bool runHadTable = false;
    bool cutsEnded = false;
    for (qsizetype pos = 0; pos < source.size();) {
        qsizetype end = source.indexOf(u'\n', pos);
        if (end < 0)
            end = source.size();
        const QStringView line = QStringView(source).mid(pos, end - pos);
        const auto [c, run] = fenceOf(line);
        if (openRun > 0) {
            // Closed by a run as long of the same character with nothing after it.
            // Code with text in it settles the run as a paragraph does.
            if (run >= openRun && c == openChar && line.trimmed().size() == run) {
                openRun = 0;
                // Whether other blanks than spaces after the run close the fence
                // is left open here: nothing after such a line is cut.
                const QStringView tail = line.mid(line.lastIndexOf(c) + 1);
                if (std::any_of(tail.begin(), tail.end(), [](QChar ch) { return ch != u' ' && ch != u'\r'; }))
                    cutsEnded = true;
            } else if (!isBlank(line)) {
                runSettled = true;
            }
        } else if (isBlank(line)) {
            afterBlank = true;
        } else {
            if (afterBlank) {
                // A table may start with a header row that holds no "|": a table
                // opening a piece would get an empty block before it.
                const qsizetype nextEnd = end < source.size() ? source.indexOf(u'\n', end + 1) : -1;
                const QStringView next = end < source.size()
                                             ? QStringView(source).mid(end + 1, (nextEnd < 0 ? source.size() : nextEnd) - end - 1)
                                             : QStringView();
                if (!cutsEnded && runSettled && pos - start >= pieceLength && startsPiece(line) && !next.contains(u'|')) {
                    pieces << source.mid(start, pos - start);
                    start = pos;
                }
                runSettled = false;
                runHadTable = false;
            }
            afterBlank = false;
            // A run of marks alone (an empty quote, item or heading) imports to an
            // empty block that a piece of its own would not have in that place,
            // and an empty heading is joined with the block after it.
            // A fence's info text is no content: code with text in it settles the run.
            if (emptyHeading(line) || run > 0)
                runSettled = false;
            else if (std::any_of(line.begin(), line.end(), [](QChar ch) { return ch.isLetterOrNumber(); }))
                runSettled = true;
            // A table ended by another block with no blank line between them takes
            // what follows into its last cell; after an odd list item the list
            // nesting depends on the lists before it. The importer carries both
            // across pieces' borders: such a text is imported whole.
            const bool tableLine = line.contains(u'|');
            if ((runHadTable && !tableLine) || opensOddListItem(line))
                return {source};
            runHadTable = runHadTable || tableLine;
            // Raw HTML blocks may run over blank lines to their end tag, and a
            // fence behind a tab may open where none is read here: nothing after
            // either is cut.
            if (startsHtml(line) || tabbedFence(line))
                cutsEnded = true;
            // A backtick fence's info text holds no backtick.
            if (run > 0 && !(c == u'`' && line.trimmed().mid(run).contains(u'`'))) {
                openChar = c;
                openRun = run;
                // An indented fence may belong to a list item and end with it, where
                // a fence read here would go on: nothing after it is cut.
                if (line.front() == u' ')
                    cutsEnded = true;
            }
        }
        pos = end + 1;
    }
    pieces << source.mid(start);
    return pieces;
}

} // namespace zl::markdownsource
