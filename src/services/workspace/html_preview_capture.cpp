/*
 * Finds an HTML page in text that arrives line by line and prepares what a preview shows of it.
 * Each line that is not blank is stripped of terminal escapes and added to a bounded buffer, from
 * which the latest complete document is extracted anew. When that document differs from the last
 * one, it is stored and its tags are turned into an indented outline. The excerpt and the hover
 * box position are separate helpers that use no captured state.
 */
#include "services/workspace/html_preview_capture.h"

#include "platform/text.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zl {

namespace {

// ASCII only, unlike QChar::isLetter(), which accepts letters of other scripts that cannot begin a
// tag name.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'_' || c == u'-';
}

// mid() stops at the end of the text, so a rest shorter than the word compares as unequal and
// needs no range check.
bool startsWithAt(const QString &text, qsizetype at, QLatin1StringView word)
{
    return QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Elements that have no closing tag; buildOutline() must not push them, or everything after them
// would be indented one level too deep.
const QSet<QString> &voidElements()
{
    static const QSet<QString> names{"area", "base", "br",   "col",   "embed", "hr",    "img",
                                     "input", "link", "meta", "param", "source", "track", "wbr"};
    return names;
}

// The tokens the outline reads, in order: comments, doctypes and tags. A
// hand-written scan rather than one pattern, so that thousands of unclosed
// "<!--" cost one pass instead of one pass each.
QStringList outlineTokens(const QString &doc)
{
    QStringList tokens;
    const qsizetype n = doc.size();
    qsizetype noCommentEndFrom = -1; // no "-->" at or after this position
    qsizetype noCloseFrom = -1;      // no ">" at or after this position
    qsizetype at = 0;
    while ((at = doc.indexOf(u'<', at)) >= 0) {
        if (startsWithAt(doc, at, QLatin1StringView("<!--"))) {
            qsizetype end = -1;
            // Positions only grow, so one failed search settles all later ones. In "<!--a<!--b"
            // the search from 4 fails and is remembered; the second opening, at 5, would search
            // from 9 and is not searched at all.
            if (noCommentEndFrom < 0 || at + 4 < noCommentEndFrom)
                end = doc.indexOf(QLatin1StringView("-->"), at + 4);
            if (end >= 0) {
                tokens.append(doc.mid(at, end + 3 - at));
                at = end + 3;
                continue;
            }
            if (noCommentEndFrom < 0 || at + 4 < noCommentEndFrom)
                noCommentEndFrom = at + 4;
            // Steps over the "<" only, so tags inside an unclosed comment are still found:
            // "<!--<p>" yields "<p>".
            ++at;
            continue;
        }
        if (startsWithAt(doc, at, QLatin1StringView("<!DOCTYPE"))) {
            qsizetype end = -1;
            if (noCloseFrom < 0 || at < noCloseFrom)
                end = doc.indexOf(u'>', at);
            if (end >= 0) {
                tokens.append(doc.mid(at, end + 1 - at));
                at = end + 1;
                continue;
            }
            noCloseFrom = at;
            ++at;
            continue;
        }
        qsizetype p = at + 1;
        if (p < n && doc.at(p) == u'/')
            ++p;
        // A "<" in running text, as in "a < b" or "<3", is not a tag.
        if (p >= n || !isAsciiLetter(doc.at(p))) {
            ++at;
            continue;
        }
        while (p < n && isNameChar(doc.at(p)))
            ++p;
        if (p < n && doc.at(p) == u'>') {
            tokens.append(doc.mid(at, p + 1 - at));
            at = p + 1;
            continue;
        }
        if (p < n && doc.at(p).isSpace()) {
            qsizetype q = p;
            // Stopping at the next "<" keeps an unfinished tag from swallowing its neighbour:
            // "<div <p>" yields only "<p>". It also bounds each scan by the next "<", so the whole
            // pass stays linear.
            while (q < n && doc.at(q) != u'<' && doc.at(q) != u'>')
                ++q;
            if (q < n && doc.at(q) == u'>') {
                tokens.append(doc.mid(at, q + 1 - at));
                at = q + 1;
                continue;
            }
        }
        ++at;
    }
    return tokens;
}

} // namespace

// Returns true only when the extracted document changed. Losing it counts as a change too: while a
// newer page is still open, or once the start has been cut from the buffer, the document and
// outline become empty.
bool HtmlPreviewCapture::capture(const QString &line)
{
    const QString stripped = stripAnsi(line);
    if (isBlank(stripped))
        return false;
    m_buffer += QLatin1Char('\n');
    m_buffer += stripped;
    if (m_buffer.size() > kBufferLimit) {
        // With a buffer 3 units over the limit, cut is 3; if index 3 holds a low surrogate, its
        // high half at 2 is about to go, so cut becomes 4.
        qsizetype cut = m_buffer.size() - kBufferLimit;
        // Never keep half a surrogate pair.
        if (m_buffer.at(cut).isLowSurrogate())
            ++cut;
        m_buffer.remove(0, cut);
    }
    const QString document = extractLatestHtmlDocument(m_buffer);
    if (document == m_document)
        return false;
    m_document = document;
    m_outline = document.isEmpty() ? QStringList() : buildOutline(document);
    return true;
}

QString HtmlPreviewCapture::stripAnsi(const QString &text)
{
    if (!text.contains(QChar(0x1B)))
        return text;
    static const QRegularExpression csi(QStringLiteral("\\x1B\\[[0-9;?]*[ -/]*[@-~]"));
    static const QRegularExpression twoChar(QStringLiteral("\\x1B[@-_]"));
    QString out = text;
    // This must come first, because "[" also falls in the range of the two-character pattern: run
    // the other way round, the colour code ESC "[31m" would leave "31m" in the text.
    out.remove(csi);
    out.remove(twoChar);
    return out;
}

QString HtmlPreviewCapture::extractLatestHtmlDocument(const QString &input)
{
    QString text = input;
    text.remove(QLatin1Char('\r'));
    // Positions come from the text itself: lower-casing can change lengths.
    const qsizetype doctype = text.lastIndexOf(QLatin1StringView("<!doctype html"), -1, Qt::CaseInsensitive);
    const qsizetype html = text.lastIndexOf(QLatin1StringView("<html"), -1, Qt::CaseInsensitive);
    // The later mark wins, so "<!doctype html><html>" gives 0 and 15 and the document begins at
    // 15, with "<html".
    const qsizetype start = std::max(doctype, html);
    if (start < 0)
        return QString();
    const QLatin1StringView closing("</html>");
    const qsizetype end = text.indexOf(closing, start, Qt::CaseInsensitive);
    // A page without its closing tag is not a document yet; capture() tries again with the next
    // line.
    if (end < 0)
        return QString();
    const QString document = trimText(QStringView(text).mid(start, end + closing.size() - start));
    // Text that has neither of these tags is not taken for a page, even when it is closed
    // properly.
    if (!document.contains(QLatin1StringView("<body"), Qt::CaseInsensitive)
        && !document.contains(QLatin1StringView("<head"), Qt::CaseInsensitive))
        return QString();
    return document;
}

// Builds a short label from the id and at most two classes: the tag <div id="main" class="a b c">
// with the name div becomes "<div#main.a.b>". Only quoted attribute values are recognised.
QString HtmlPreviewCapture::formatTagLabel(const QString &tag, const QString &name)
{
    static const QRegularExpression idPattern(QStringLiteral("\\bid\\s*=\\s*['\"]([^'\"]+)['\"]"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression classPattern(QStringLiteral("\\bclass\\s*=\\s*['\"]([^'\"]+)['\"]"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString label = QLatin1Char('<') + name;
    const QRegularExpressionMatch id = idPattern.match(tag);
    const QString idText = id.hasMatch() ? trimText(id.captured(1)) : QString();
    if (!idText.isEmpty())
        label += QLatin1Char('#') + idText;
    const QRegularExpressionMatch classes = classPattern.match(tag);
    if (classes.hasMatch()) {
        int taken = 0;
        for (const QString &part : classes.captured(1).split(spaces)) {
            const QString cls = trimText(part);
            if (cls.isEmpty())
                continue;
            label += QLatin1Char('.') + cls;
            if (++taken == 2)
                break;
        }
    }
    return label + QLatin1Char('>');
}

// Keeps the names of the open elements on a stack whose depth gives the indent, two spaces a
// level. "<div><p>x</p></div>" gives "<div>", "  <p>", "  </p>" and "</div>"; the text between
// tags is left out.
QStringList HtmlPreviewCapture::buildOutline(const QString &document)
{
    QStringList lines;
    QStringList stack;
    // A stray closing tag on an empty stack asks for level -1, which becomes 0.
    const auto indent = [](qsizetype levels) { return QString(std::max<qsizetype>(0, levels) * 2, QLatin1Char(' ')); };
    for (const QString &raw : outlineTokens(document)) {
        const QString token = trimText(raw);
        if (token.isEmpty() || token.startsWith(QLatin1StringView("<!--")))
            continue;
        if (token.startsWith(QLatin1StringView("<!doctype"), Qt::CaseInsensitive)) {
            lines.append(QStringLiteral("<!DOCTYPE html>"));
        } else {
            const bool closing = token.startsWith(QLatin1StringView("</"));
            qsizetype p = closing ? 2 : 1;
            while (p < token.size() && token.at(p).isSpace())
                ++p;
            const qsizetype nameStart = p;
            if (p >= token.size() || !isAsciiLetter(token.at(p)))
                continue;
            while (p < token.size() && isNameChar(token.at(p)))
                ++p;
            const QString name = token.mid(nameStart, p - nameStart).toLower();
            if (closing) {
                lines.append(indent(stack.size() - 1) + QStringLiteral("</") + name + QLatin1Char('>'));
                const qsizetype open = stack.lastIndexOf(name);
                // Also drops elements left open inside: with div, ul and li on the stack, "</ul>"
                // leaves only div. A name that is not open leaves the stack as it is.
                if (open >= 0)
                    stack.resize(open);
            } else {
                lines.append(indent(stack.size()) + formatTagLabel(token, name));
                if (!token.endsWith(QLatin1StringView("/>")) && !voidElements().contains(name))
                    stack.append(name);
            }
        }
        // A token adds at most one line and this is tested after each addition, so equality cannot
        // be jumped over.
        if (lines.size() == kOutlineLimit) {
            lines.append(QStringLiteral("..."));
            break;
        }
    }
    // The outline thus has at least one line, and an empty m_outline means that there is no
    // document.
    if (lines.isEmpty())
        lines.append(QStringLiteral("(未解析出可视结构)"));
    return lines;
}

QString HtmlPreviewCapture::sourceExcerpt(const QString &document)
{
    if (document.size() <= kExcerptLimit)
        return document;
    return document.left(kExcerptLimit) + QStringLiteral("\n...");
}

// Puts the box 14 right of and below the pointer, held 10 away from the window's edges. With a
// maximum of 500, a pointer at 100 gives 114 and one at 600 gives 500.
QPoint HtmlPreviewCapture::hoverBoxPosition(QPoint pointer, QSize window)
{
    // A window too small for the box makes the maximum less than 10; std::clamp is undefined when
    // its bounds are reversed, so that case is answered first.
    const auto place = [](int wanted, int maximum) { return maximum < 10 ? 10 : std::clamp(wanted, 10, maximum); };
    return QPoint(place(pointer.x() + 14, window.width() - kHoverBox.width() - 10),
                  place(pointer.y() + 14, window.height() - kHoverBox.height() - 10));
}

} // namespace zl
