/*
 * Folds the events of one streamed reply into its text, thinking, tool lines, flags and provider,
 * and reports in a Step what each event changed. apply first brings an event to one common form,
 * then takes its session id and provider, acts on its name and last reads a piece of the reply.
 * Pieces are appended or replace what is there, so events must come in the order they were sent.
 * apply only marks the composed text as stale; composed() rebuilds the stale parts when asked. The
 * live tool runs belong to the caller and are changed in place.
 */
#include "services/chat/chat_send_reducer.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/text.h"

#include <cmath>
#include <limits>

namespace zl {

namespace {

// Stands in for a missing command, because _upsertLiveToolRun ignores an empty one. A start and an
// end that both lack a command meet on the same run through it.
const QString kUnknownCommand = QStringLiteral("(unknown command)");

std::optional<QString> pick(const Json &map, std::initializer_list<std::string_view> keys)
{
    return pickString(map, keys);
}

// Lowered, so that names can be compared with lower-case words in the rest of the code; "" when
// the key gives no text.
QString lowerName(const Json &map, std::string_view key)
{
    return pickString(map, {key}).value_or(QString()).toLower();
}

// The first of `keys` holding a non-blank text, untrimmed: pieces keep their
// blanks and line feeds.
std::optional<QString> rawPiece(const Json &map, std::initializer_list<std::string_view> keys)
{
    // A blank text does not end the search: {"delta":" ","text":"Hi"} gives "Hi".
    for (const std::string_view key : keys) {
        const Json &value = json::member(map, key);
        if (!value.is_string())
            continue;
        QString text = json::toQString(value.get_ref<const std::string &>());
        if (!isBlank(text))
            return text;
    }
    return std::nullopt;
}

// The first of `keys` holding a non-empty text, as it stands: streamed
// thinking is cut anywhere, a blank between two words included.
std::optional<QString> streamedPiece(const Json &map, std::initializer_list<std::string_view> keys)
{
    // Unlike rawPiece, this accepts a lone blank; skipping it would glue two words of the thinking
    // together.
    for (const std::string_view key : keys) {
        const Json &value = json::member(map, key);
        if (value.is_string() && !value.get_ref<const std::string &>().empty())
            return json::toQString(value.get_ref<const std::string &>());
    }
    return std::nullopt;
}

// Events that report tool runs, flags, thinking or a status: what they carry
// under "content" or "text" belongs to those, never to the reply.
bool feedsNoReply(const QString &name)
{
    return name == QStringLiteral("thinking") || name.startsWith(QStringLiteral("tool_"))
           || name == QStringLiteral("flag") || name == QStringLiteral("flags") || name == QStringLiteral("status");
}

// Strict: the number 1 or the text "true" does not count.
bool isTrue(const Json &map, std::string_view key)
{
    const Json &value = json::member(map, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

// Zero, negative and non-numeric values give none, so a status shows no duration instead of "0ms".
// Unsigned is tested first because is_number_integer accepts those values too.
std::optional<qint64> ChatSendReducer::positiveElapsedMs(const Json &event)
{
    const Json &value = json::member(event, "elapsed_ms");
    if (value.is_number_unsigned()) {
        const quint64 v = value.get<quint64>();
        if (v == 0)
            return std::nullopt;
        return v > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
    }
    if (value.is_number_integer()) {
        const qint64 v = value.get<qint64>();
        return v > 0 ? std::optional<qint64>(v) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!(v > 0))
            return std::nullopt;   // NaN too
        // A cast beyond the 64-bit range is undefined: clamp first.
        if (v >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        // A value such as 0.7 passes the first test but is cut to 0, hence the second test.
        const qint64 whole = qint64(std::trunc(v));
        return whole > 0 ? std::optional<qint64>(whole) : std::nullopt;
    }
    return std::nullopt;
}

// 850 gives "850ms", 1500 gives "1.5s" and 125999 gives "2m5s": from a minute on, the rest is cut
// and not rounded. There is no unit for hours, so 3725000 gives "62m5s".
QString ChatSendReducer::_formatDurationMs(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const double seconds = double(ms) / 1000.0;
    if (seconds < 60)
        return QString::number(seconds, 'f', 1) + QStringLiteral("s");
    const qint64 minutes = ms / 60000;
    const qint64 rest = (ms / 1000) % 60;
    return QString::number(minutes) + QStringLiteral("m") + QString::number(rest) + QStringLiteral("s");
}

std::optional<QString> ChatSendReducer::_pickSessionId(const Json &map)
{
    return pick(map, {"session_id", "sessionId", "sid", "chat_session_id", "chatSessionId"});
}

// Translates events that carry a "type" into the "event" names apply knows. Without a type the
// event is returned unchanged; an unknown type, or an item that is no object, adds no "event"
// name.
Json ChatSendReducer::_normalizeBridgeEvent(const Json &event)
{
    if (!event.is_object())
        return event;
    const QString type = lowerName(event, "type");
    if (type.isEmpty())
        return event;
    // Works on a copy of the whole event, so fields not set below, such as a session id or elapsed
    // time, still reach apply.
    Json out = event;
    if (type == QStringLiteral("turn.started")) {
        out["event"] = "thinking";
        if (!event.contains("status"))
            out["status"] = "模型处理中...";
        return out;
    }
    if (type == QStringLiteral("error") || type == QStringLiteral("turn.failed")) {
        out["event"] = "error";
        // Whichever key holds the text, it ends up under "error", the first key apply asks for the
        // status. Without one, apply uses its default wording.
        if (const auto error = pick(event, {"error", "message", "detail"}))
            out["error"] = json::toStd(*error);
        return out;
    }
    const bool started = type == QStringLiteral("item.started");
    const bool updated = type == QStringLiteral("item.updated");
    const bool completed = type == QStringLiteral("item.completed");
    if (!started && !updated && !completed)
        return out;
    const Json &item = json::member(event, "item");
    if (!item.is_object())
        return out;
    const QString itemType = lowerName(item, "type");
    if (itemType == QStringLiteral("command_execution")) {
        // The three phases of a command become the start, log and end of a tool run.
        out["event"] = started ? "tool_start" : updated ? "tool_log" : "tool_end";
        // The item's own command wins; the one on the event around it is a fallback.
        const QString command = pick(item, {"command", "name"}).value_or(pick(event, {"command"}).value_or(QString()));
        const QString output = pick(item, {"aggregated_output", "output", "text"}).value_or(QString());
        if (!command.isEmpty())
            out["command"] = json::toStd(command);
        if (!output.isEmpty())
            out["output"] = json::toStd(output);
        if (completed) {
            const QString status = lowerName(item, "status");
            // Three steps, each overruling the one before: the status, then a whole-number exit
            // code, then a status that reports failure. "completed" with exit code 1 is a failure,
            // "failed" with exit code 0 is one too, and a missing status with exit code 0 is a
            // success.
            bool success = status == QStringLiteral("completed") || status == QStringLiteral("done");
            const Json &exitCode = json::member(item, "exit_code");
            if (exitCode.is_number_integer() || exitCode.is_number_unsigned())
                success = exitCode.is_number_unsigned() ? exitCode.get<quint64>() == 0 : exitCode.get<qint64>() == 0;
            if (status == QStringLiteral("failed") || status == QStringLiteral("error"))
                success = false;
            out["success"] = success;
        }
        return out;
    }
    // Only the completed item is used. The same text may already be in its earlier updates, and
    // appending those as well would repeat it.
    if (completed
        && (itemType == QStringLiteral("agent_message") || itemType == QStringLiteral("assistant_message")
            || itemType == QStringLiteral("message"))) {
        if (const auto text = rawPiece(item, {"text", "content"})) {
            // Ends the piece with exactly one line feed, so that several messages of one turn
            // stand on lines of their own once appended. Leading blanks stay.
            const std::string piece = json::toStd(trimRight(*text) + QLatin1Char('\n'));
            out["content"] = piece;
            out["delta"] = piece;
            // As a delta the message is added to the reply; under a name without "delta" or
            // "chunk" it would replace the messages before it.
            out["event"] = "text_delta";
        }
    }
    return out;
}

// Joins reply, tools, flags and provider in this order with a blank line between them, leaving out
// empty parts. The reply "Hi" with the provider "p" gives "Hi", a blank line, "---", "[provider]"
// and "p". composed() builds the same layout piecewise, so the two must change together.
QString ChatSendReducer::_formatStreamingAssistantMessage(const QStringList &flags,
                                                          const std::optional<QString> &provider,
                                                          const QString &reply, const QStringList &toolLines)
{
    QStringList parts;
    const QString text = trimText(reply);
    if (!text.isEmpty())
        parts.push_back(text);
    // The head already ends in a line feed, so one is added only between the lines.
    const auto section = [&](const QString &head, const QStringList &lines) {
        QString out = head;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out += QLatin1Char('\n');
            out += QStringLiteral("- ") + lines[i];
        }
        parts.push_back(out);
    };
    if (!toolLines.isEmpty())
        section(QStringLiteral("---\n[tools]\n"), toolLines);
    if (!flags.isEmpty())
        section(QStringLiteral("---\n[flags]\n"), flags);
    const QString who = provider ? trimText(*provider) : QString();
    if (!who.isEmpty())
        parts.push_back(QStringLiteral("---\n[provider]\n") + who);
    return parts.join(QStringLiteral("\n\n"));
}

// Searches from the end, so the latest run of a command is updated; a command started again reuses
// its run and does not add a second. Commands are stored trimmed, which lets the plain comparison
// work.
void ChatSendReducer::_upsertLiveToolRun(QList<LiveToolRun> &runs, const QString &commandRaw, const QString &status,
                                         const QString &output, std::optional<bool> success)
{
    const QString command = trimText(commandRaw);
    if (command.isEmpty())
        return;
    for (qsizetype i = runs.size() - 1; i >= 0; --i) {
        if (runs[i].command != command)
            continue;
        const QString newOutput = trimText(output);
        LiveToolRun &run = runs[i];
        // The status is replaced each time, but an empty output or an unset success keeps what the
        // run already had.
        run.status = status;
        if (!newOutput.isEmpty())
            run.output = newOutput;
        if (success)
            run.success = success;
        return;
    }
    runs.push_back(LiveToolRun{command, status, trimText(output), QString(), success});
}

// Adds to the latest run of the command and leaves its status alone. A log that arrives before its
// start creates a running run, which the later start then finds and updates.
void ChatSendReducer::_appendLiveToolLog(QList<LiveToolRun> &runs, const QString &commandRaw, const QString &logRaw)
{
    const QString command = trimText(commandRaw);
    const QString log = trimText(logRaw);
    if (command.isEmpty() || log.isEmpty())
        return;
    for (qsizetype i = runs.size() - 1; i >= 0; --i) {
        if (runs[i].command != command)
            continue;
        // Appended in place: a line costs its own length, not the log's.
        QString &joined = runs[i].log;
        if (!joined.isEmpty())
            joined += QLatin1Char('\n');
        joined += log;
        return;
    }
    runs.push_back(LiveToolRun{command, QStringLiteral("running"), QString(), log, std::nullopt});
}

// Only a repeat of the last line is dropped: "ls" twice in a row gives one line, while "ls",
// "pwd", "ls" gives three. The line also goes straight into m_composed, since composed() takes the
// tools section from there and not from m_toolLines.
void ChatSendReducer::addToolLine(const QString &command, const QString &output)
{
    QString line;
    if (!command.isEmpty() && !output.isEmpty())
        line = command + QStringLiteral(" -> ") + output;
    else
        line = command.isEmpty() ? output : command;
    if (line.isEmpty() || (!m_toolLines.isEmpty() && m_toolLines.last() == line))
        return;
    // In place: the tail comes off (a copy only while a text composed
    // earlier is still held) and the line goes after the tools so far.
    if (m_composed.size() > m_composedHead)
        m_composed.truncate(m_composedHead);
    m_tailComposed = false;
    // m_toolsAt is the offset of the tools section, or -1 before the first tool line. After the
    // reply "Hi" the blank line fills offsets 2 and 3, so the section starts at 4.
    if (m_toolsAt < 0) {
        if (!m_composed.isEmpty())
            m_composed += QStringLiteral("\n\n");
        m_toolsAt = m_composed.size();
        m_composed += QStringLiteral("---\n[tools]\n- ");
    } else {
        m_composed += QStringLiteral("\n- ");
    }
    m_composed += line;
    // Marks the end of reply and tools; whatever lies beyond it is the flags and provider tail and
    // may be cut off.
    m_composedHead = m_composed.size();
    m_toolLines.push_back(line);
}

// The set answers whether a flag is known, while the list keeps the order of first arrival. Flags
// stand after the tools, so only the tail becomes stale.
void ChatSendReducer::addFlag(const QString &flag)
{
    if (flag.isEmpty() || m_flagSet.contains(flag))
        return;
    m_flagSet.insert(flag);
    m_flags.push_back(flag);
    m_tailComposed = false;
}

// Starts without a separator, because only composed() knows whether text stands before it. A blank
// provider adds no section.
QString ChatSendReducer::composedTail() const
{
    QString tail;
    if (!m_flags.isEmpty())
        tail = QStringLiteral("---\n[flags]\n- ") + m_flags.join(QStringLiteral("\n- "));
    const QString who = m_provider ? trimText(*m_provider) : QString();
    if (!who.isEmpty()) {
        if (!tail.isEmpty())
            tail += QStringLiteral("\n\n");
        tail += QStringLiteral("---\n[provider]\n") + who;
    }
    return tail;
}

QString ChatSendReducer::composed() const
{
    // The layout of _formatStreamingAssistantMessage.
    if (!m_replyComposed) {
        // The reply stands in front, so a change to it shifts everything behind it and the text is
        // built anew. The tools section is carried over from the old text as it is.
        const QString text = trimText(m_reply);
        // This view points into m_composed, which therefore must not change until the section has
        // been copied into next.
        const QStringView tools =
                m_toolsAt < 0 ? QStringView() : QStringView(m_composed).sliced(m_toolsAt, m_composedHead - m_toolsAt);
        QString next;
        next.reserve(text.size() + tools.size() + 2);
        next += text;
        qsizetype toolsAt = -1;
        if (!tools.isEmpty()) {
            if (!next.isEmpty())
                next += QStringLiteral("\n\n");
            // The offset moves with the length of the reply: "Hello" puts the section at 7.
            toolsAt = next.size();
            next += tools;
        }
        m_composed = std::move(next);
        m_toolsAt = toolsAt;
        m_composedHead = m_composed.size();
        m_replyComposed = true;
        m_tailComposed = false;
    }
    // The cheaper case: reply and tools stand, and only the part after m_composedHead is replaced.
    // The old tail is cut first, or it would appear twice.
    if (!m_tailComposed) {
        if (m_composed.size() > m_composedHead)
            m_composed.truncate(m_composedHead);
        const QString tail = composedTail();
        if (!tail.isEmpty()) {
            if (!m_composed.isEmpty())
                m_composed += QStringLiteral("\n\n");
            m_composed += tail;
        }
        m_tailComposed = true;
    }
    return m_composed;
}

// The Step describes this one event, while the members gather the whole stream. A caller shows the
// new state through the Step's flags and composed().
ChatSendReducer::Step ChatSendReducer::apply(const Json &raw, QList<LiveToolRun> &liveRuns)
{
    Step step;
    // Set before the event is checked, so even one that is no object counts as received.
    m_gotEvents = true;
    const Json event = _normalizeBridgeEvent(raw);
    if (!event.is_object())
        return step;   // the client delivers maps; anything else changes nothing

    step.sessionId = _pickSessionId(event);
    if (!step.sessionId)
        step.sessionId = _pickSessionId(raw);
    const QString name = lowerName(event, "event");
    // The first provider named is kept and later ones are ignored; providerKnown is set on the
    // event that brought it.
    if (!m_provider) {
        m_provider = pick(event, {"provider", "provider_id", "provider_name"});
        step.providerKnown = m_provider.has_value();
        if (step.providerKnown)
            m_tailComposed = false;
    }

    // An elapsed time of 1500 adds " (1.5s)" to the text; without a usable time the text stays as
    // it is.
    const auto withElapsed = [&](const QString &text) {
        const auto elapsed = positiveElapsedMs(event);
        return elapsed ? text + QStringLiteral(" (") + _formatDurationMs(*elapsed) + QLatin1Char(')') : text;
    };

    if (name == QStringLiteral("thinking")) {
        // The thinking is gathered uncut, whereas the status below is picked separately and shows
        // the same content when the event has no "status".
        if (const auto piece = streamedPiece(event, {"content", "text", "delta"})) {
            m_thinking += *piece;
            step.thinkingChanged = true;
        }
        step.status = withElapsed(pick(event, {"status", "content", "text"}).value_or(QStringLiteral("思考中...")));
    } else if (name.startsWith(QStringLiteral("tool_"))) {
        const QString command = pick(event, {"command", "tool", "name"}).value_or(QString());
        QString output = pick(event, {"output", "content", "text"}).value_or(QString());
        // Called for the start and the end alike, so one command can leave two lines: "ls" from
        // its start and "ls -> a" from its end.
        addToolLine(command, output);
        const bool ok = isTrue(event, "success");
        if (name == QStringLiteral("tool_start")) {
            _upsertLiveToolRun(liveRuns, command.isEmpty() ? kUnknownCommand : command, QStringLiteral("running"));
            step.status = command.isEmpty() ? QStringLiteral("运行命令中...") : QStringLiteral("运行命令中: ") + command;
        } else if (name == QStringLiteral("tool_log")) {
            // Read only after the tool line was added, so text found under "log" goes to the live
            // run and not into the composed message.
            if (output.isEmpty())
                output = pick(event, {"log", "text"}).value_or(QString());
            _appendLiveToolLog(liveRuns, command.isEmpty() ? QStringLiteral("(tool log)") : command, output);
            step.status = QStringLiteral("命令执行中...");
        } else if (name == QStringLiteral("tool_end")) {
            // An event without a true "success" counts as failed. The outcome is passed along each
            // time, so it overwrites an earlier one.
            _upsertLiveToolRun(liveRuns, command.isEmpty() ? kUnknownCommand : command,
                               ok ? QStringLiteral("done") : QStringLiteral("failed"), output, ok);
            step.status = ok ? QStringLiteral("命令执行完成") : QStringLiteral("命令执行失败");
        } else {
            // Other tool events touch no live run; they add their tool line and set the status.
            step.status = QStringLiteral("命令执行中...");
        }
        step.toolRunsChanged = true;
    } else if (name == QStringLiteral("flag") || name == QStringLiteral("flags")) {
        // One event may carry a single flag, an array of them or both; addFlag drops the empty and
        // repeated ones.
        if (const auto flag = pick(event, {"flag", "content", "text"}))
            addFlag(*flag);
        const Json &flags = json::member(event, "flags");
        if (flags.is_array()) {
            for (const Json &flag : flags)
                addFlag(trimText(json::textForm(flag)));
        }
    }

    if (name == QStringLiteral("text") || name == QStringLiteral("text_delta")) {
        step.status = QStringLiteral("生成回复中...");
    } else if (name == QStringLiteral("done")) {
        QString status = QStringLiteral("已完成");
        if (const auto elapsed = positiveElapsedMs(event))
            status += QStringLiteral(" · ") + _formatDurationMs(*elapsed);
        step.status = status;
    } else if (name == QStringLiteral("error")) {
        // Nothing in apply clears this again, so a later event does not undo the failure.
        m_failed = true;
        step.status = pick(event, {"error", "message"}).value_or(QStringLiteral("执行异常"));
    }

    if (!feedsNoReply(name)) {
        // "delta" is asked first, so an event that holds both a delta and a longer text gives the
        // delta.
        if (const auto piece = rawPiece(event, {"delta", "text", "content", "reply", "answer", "message", "error"})) {
            // Names with "delta" or "chunk" add to the reply; another name brings the whole reply
            // and replaces it. After the deltas "Hel" and "lo", a "done" with the reply "Hello"
            // leaves "Hello" and not the text twice.
            if (name.contains(QStringLiteral("delta")) || name.contains(QStringLiteral("chunk")))
                m_reply += *piece;
            else if (name == QStringLiteral("error") && !isBlank(m_reply))
                m_reply = trimRight(m_reply) + QStringLiteral("\n\n") + *piece;   // the partial reply stays
            else
                m_reply = *piece;
            m_replyComposed = false;
            step.hasPiece = true;
        }
    }
    // Tells the caller that the stream ended on an event without text of its own; the reply may
    // still hold earlier pieces.
    step.doneWithoutPiece = !step.hasPiece && name == QStringLiteral("done");
    return step;
}

} // namespace zl
