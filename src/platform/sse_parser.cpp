/*
 * Turns one event block into a JSON map in two steps: the block's lines are reduced to an event
 * name and joined data, then the data is read as JSON. The first step knows nothing of JSON and
 * can be used alone.
 */
#include "platform/sse_parser.h"

#include "platform/text.h"

#include <QStringList>

namespace zl {

namespace {

// Lines end at "\n", "\r\n" or a lone "\r".
QList<QStringView> splitLines(QStringView block)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype n = block.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = block[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.push_back(block.mid(start, i - start));
        // Skips the second half of "\r\n", which would otherwise add an empty line: "a\r\nb" gives
        // "a" and "b".
        if (c == u'\r' && i + 1 < n && block[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The text after the last line end counts as a line even when empty; the caller skips empty
    // ones.
    lines.push_back(block.mid(start));
    return lines;
}

} // namespace

std::optional<SseBlockFields> readSseBlockFields(QStringView block)
{
    if (isBlank(block))
        return std::nullopt;

    QString event = QStringLiteral("message");
    QStringList data;
    bool sawData = false;
    for (QStringView raw : splitLines(block)) {
        const QString line = trimRight(raw);
        if (line.isEmpty() || line.startsWith(u':'))
            continue;
        if (line.startsWith(u"event:")) {
            // A later "event:" line replaces an earlier one.
            event = trimText(QStringView(line).mid(6));
        } else if (line.startsWith(u"data:")) {
            data.push_back(trimLeft(QStringView(line).mid(5)));
            sawData = true;
        }
        // Other fields ("id:", "retry:") and lines starting with a blank carry nothing we use.
    }
    // A block that only names an event is dropped, while an empty "data:" line is enough to keep
    // it.
    if (!sawData)
        return std::nullopt;
    return SseBlockFields{event, data.join(u'\n')};
}

std::optional<Json> parseSseBlock(QStringView block)
{
    const std::optional<SseBlockFields> fields = readSseBlockFields(block);
    if (!fields)
        return std::nullopt;
    const QString &event = fields->event;
    const QString &joined = fields->data;
    // Compared with the whole joined data, so a "[DONE]" line beside other data lines does not
    // match.
    if (joined == u"[DONE]")
        return Json{{"event", "done"}};

    Json out = Json::object();
    out["event"] = json::toStd(event);
    const std::optional<Json> decoded = json::tryParse(joined.toUtf8());
    if (!decoded || !decoded->is_object())
        return out;
    // A data key "event" overwrites the name in the first position.
    for (auto it = decoded->begin(); it != decoded->end(); ++it)
        out[it.key()] = it.value();
    return out;
}

} // namespace zl
