/*
 * Derives what a bubble shows from a stored message. The tools section is cut off first, then the
 * quoted thinking block is lifted out of what is left, and a placeholder fills in for an assistant
 * reply that ends up blank. The remaining functions choose badges, listed runs and tile bodies.
 */
#include "services/chat/message_bubble_text.h"

#include "platform/text.h"

#include <QRegularExpression>

namespace zl {

namespace {

// `text` without the white space of the trimming rule at its ends.
QStringView trimmedView(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimSpace(text[from].unicode()))
        ++from;
    while (to > from && isTrimSpace(text[to - 1].unicode()))
        --to;
    return text.sliced(from, to - from);
}

QString unixLines(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

} // namespace

QString MessageBubbleText::_stripToolsTail(const QString &text)
{
    // Most replies hold no carriage return: no copy of a long reply per look.
    const QString normal = text.contains(u'\r') ? unixLines(text) : text;
    // The marker on its own line is tried first: "Hi\n---\n[tools]\n..." is cut at 2 and leaves
    // "Hi".
    qsizetype at = normal.indexOf(QStringLiteral("\n---\n[tools]"));
    if (at < 0) {
        // This catches a marker with no line break before it. At position 0 the whole reply is the
        // tools section, so nothing is left to show.
        at = normal.indexOf(QStringLiteral("---\n[tools]"));
        if (at < 0)
            return text;
        if (at == 0)
            return QString();
    }
    return trimRight(QStringView(normal).left(at));
}

std::pair<QString, QString> MessageBubbleText::_stripInlineThinking(const QString &text)
{
    // Matches a quoted heading line and captures the "> " lines right after it; the first line
    // without that prefix ends the block. Static, so the pattern is built once.
    static const QRegularExpression block(QStringLiteral("^> .{0,8}\\*?思考过程\\*?\\n((?:> .*(?:\\n|$))*)"),
                                          QRegularExpression::MultilineOption);
    // Without its heading word there is no block to look for.
    if (!text.contains(QStringLiteral("思考过程")))
        return {text, QString()};
    // The match positions count in this normalised text, so the block must be removed from it and
    // not from `text`.
    const QString normal = unixLines(text);
    const QRegularExpressionMatch match = block.match(normal);
    if (!match.hasMatch())
        return {text, QString()};
    QStringList lines = match.captured(1).split(u'\n');
    for (QString &line : lines) {
        if (line.startsWith(QStringLiteral("> ")))
            line.remove(0, 2);
    }
    QString shown = normal;
    shown.remove(match.capturedStart(0), match.capturedLength(0));
    return {trimText(shown), trimText(lines.join(u'\n'))};
}

bool MessageBubbleText::_shouldShowInlineToggle(QStringView text)
{
    const QStringView body = trimmedView(text);
    if (body.isEmpty())
        return false;
    // One line of exactly 120 characters gets no toggle; 121, or a line break inside the trimmed
    // text, does.
    return body.size() > kInlineToggleChars || body.contains(u'\n');
}

MessageBubbleText::Shown MessageBubbleText::forMessage(const ChatMessage &message)
{
    const bool assistant = message.role == Role::assistant;
    // Only assistant replies lose a tools section; the same marker in another role's message stays
    // visible.
    const QString source = assistant ? _stripToolsTail(message.text) : message.text;
    auto [text, inlineThinking] = _stripInlineThinking(source);
    const QString own = trimText(message.thinking);
    // The message's own thinking wins over the quoted block, which is gone from the text either
    // way.
    QString thinking = own.isEmpty() ? inlineThinking : own;
    if (assistant && isBlank(text) && (!message.toolRuns.isEmpty() || !isBlank(thinking)))
        text = QStringLiteral("（工具调用已折叠）");
    return {text, thinking};
}

MessageBubbleText::Badge MessageBubbleText::badge(const LiveToolRun &run)
{
    if (run.success)
        return *run.success ? Badge{QStringLiteral("OK"), 0x32AA5Fu}
                            : Badge{QStringLiteral("FAIL"), 0xCE4A4Au};
    const QString status = trimText(run.status).toUpper();
    return {status.isEmpty() ? QStringLiteral("RUN") : status, 0x4C7EC4u};
}

QList<qsizetype> MessageBubbleText::listedRuns(qsizetype count, bool showAll)
{
    // With 6 runs and showAll false this gives 5, 4, 3, 2.
    QList<qsizetype> out;
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (!showAll && out.size() == kCollapsedRuns)
            break;
        out.push_back(i);
    }
    return out;
}

QStringView MessageBubbleText::tileBody(const LiveToolRun &run)
{
    // The view points into `run`, so the run must outlive it unchanged.
    const QStringView output = trimmedView(run.output);
    return output.isEmpty() ? trimmedView(run.log) : output;
}

} // namespace zl
