/*
 * Scans the text once, unit by unit, and builds a new string that a terminal will print rather
 * than act on. Complete colour sequences, found by sgrLength, and tabs are copied, line breaks are
 * unified, and the remaining control characters go through a caret spelling.
 */
#include "platform/terminal/terminal_visible_text.h"

namespace zl {

namespace {

// The length of an SGR sequence (ESC "[" digits/";"/":" "m") at `at`, or 0.
qsizetype sgrLength(const QString &text, qsizetype at)
{
    const qsizetype n = text.size();
    if (at + 1 >= n || text.at(at + 1) != u'[')
        return 0;
    qsizetype i = at + 2;
    // The bound leaves room for the closing "m" after exactly 64 parameter characters; a 65th ends
    // the loop with 0.
    while (i < n && i - (at + 2) <= TerminalVisibleText::kMaxSgrParameters) {
        const char16_t c = text.at(i).unicode();
        if (c == u'm')
            return i - at + 1;
        if (!((c >= u'0' && c <= u'9') || c == u';' || c == u':'))
            return 0;
        ++i;
    }
    return 0;
}

void appendCaret(QString &out, char16_t c)
{
    if (c == 0x7f) {
        out += QStringLiteral("^?");
    } else if (c >= 0x80) {
        out += QStringLiteral("^[");
        // 0x9b becomes 0x5b, so C1 CSI is shown as "^[[".
        out += QChar(char16_t(c - 0x40));
    } else {
        out += QLatin1Char('^');
        out += QChar(char16_t(c + 0x40));
    }
}

} // namespace

QString TerminalVisibleText::render(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    bool styled = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else if (c == u'\r') {
            // The LF is consumed together with its CR, otherwise one break would come out as two.
            if (i + 1 < n && text.at(i + 1) == u'\n') {
                out += QStringLiteral("\r\n");
                ++i;
            } else {
                out += QStringLiteral("^M");
            }
        } else if (c == u'\t') {
            out += QLatin1Char('\t');
        } else if (c == 0x1b) {
            if (const qsizetype len = sgrLength(text, i)) {
                out += QStringView(text).mid(i, len);
                styled = true;
                // The loop's own ++i takes the last step: "ESC[31m" has length 5, so i moves by 4
                // onto the "m".
                i += len - 1;
            } else {
                // The rest of the sequence follows as plain characters.
                out += QStringLiteral("^[");
            }
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
            appendCaret(out, c);
        } else {
            out += QChar(c);
        }
    }
    if (styled)
        out += QStringLiteral("\x1b[0m");
    return out;
}

} // namespace zl
