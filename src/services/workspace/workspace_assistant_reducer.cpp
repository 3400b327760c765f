/*
 * Turns the assistant stream's JSON events into changes of a transcript and a list of effects, and
 * HTTP errors into short readable lines. An event's name is normalised first, then one branch
 * updates status, reply or messages. Terminal lines, flag texts and a command to run are only
 * returned; the caller carries them out. Fields are looked up under several alternative keys, in a
 * fixed order of preference. Nothing is kept between calls, so a reply grows only through the
 * transcript passed in with each event.
 */
#include "services/workspace/workspace_assistant_reducer.h"

#include "platform/http_client.h"
#include "platform/text.h"
#include "services/workspace/workspace_guard_reason.h"

#include <QRegularExpression>

#include <initializer_list>
#include <optional>

namespace zl {

namespace {

// The text form of a present value; null and missing read as absent.
std::optional<QString> textOf(const Json &event, const char *key)
{
    if (!event.is_object())
        return std::nullopt;
    const auto it = event.find(key);
    if (it == event.end() || it->is_null())
        return std::nullopt;
    return json::textForm(*it);
}

// A key that is present wins even when its text is blank. For {"reason": "", "message": "x"} the
// keys reason, message give "" here, but "x" from firstNonBlank.
QString firstPresent(const Json &event, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (auto text = textOf(event, key))
            return *text;
    }
    return {};
}

QString firstNonBlank(const Json &event, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto text = textOf(event, key);
        if (text && !isBlank(*text))
            return *text;
    }
    return {};
}

} // namespace

// Searches anywhere in the text. "see [ qid : 7]" matches, while "[QID]" does not, as the colon is
// required.
bool WorkspaceAssistantReducer::containsForbiddenQidField(const QString &text)
{
    // The trimming rule's white space; PCRE's \s knows only ASCII.
    static const QRegularExpression re(
        QStringLiteral("\\[[\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                       "\\x{3000}\\x{FEFF}]*QID[\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]*:"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

// Returned untrimmed, since the spaces around a delta separate it from its neighbours in the
// reply.
QString WorkspaceAssistantReducer::extractWorkspaceEventText(const Json &event)
{
    return firstNonBlank(event, {"delta", "content", "text", "message", "reply", "answer"});
}

QString WorkspaceAssistantReducer::extractWorkspaceChatSessionId(const Json &event)
{
    return trimText(firstNonBlank(event, {"chat_session_id", "session_id", "sessionId", "sid"}));
}

// Writes status, reply and messages through the transcript and returns the rest as effects. An
// unknown event name changes none of the three, but its chat session id and flags are still
// collected.
AssistantEventEffects WorkspaceAssistantReducer::handle(const Json &event, AssistantTranscript t)
{
    AssistantEventEffects effects;
    QString name = trimText(textOf(event, "event").value_or(QString()).toLower());
    // Aliases are folded here, so the branches below know one name each. A "message" counts as a
    // text delta only if it carries text.
    if (name == u"plugin_start")
        name = QStringLiteral("tool_start");
    else if (name == u"plugin_end")
        name = QStringLiteral("tool_end");
    else if (name == u"message" && !extractWorkspaceEventText(event).isEmpty())
        name = QStringLiteral("text_delta");

    // statusSet tells the caller that this event wrote a status, even one equal to the old.
    const auto setStatus = [&](const QString &status) {
        t.status = status;
        effects.statusSet = true;
    };

    // Closes the reply: it becomes one "AI: " line and is emptied, so the end of the request does
    // not add it again. The early return means that no id or flag is read from this event.
    if (name == u"done") {
        setStatus(QStringLiteral("空闲"));
        const QString reply = trimText(t.reply);
        if (!reply.isEmpty())
            t.messages.push_back(QStringLiteral("AI: ") + reply);
        t.reply.clear();
        return effects;
    }

    effects.chatSessionId = extractWorkspaceChatSessionId(event);

    if (name == u"thinking") {
        setStatus(textOf(event, "status").value_or(QStringLiteral("思考中...")));
    } else if (name == u"provider") {
        // Provider "p1" with model "m1" gives "模型: p1 · m1". Without a model the trim removes the
        // space left at the end.
        const QString model = firstPresent(event, {"model"});
        setStatus(trimText(QStringLiteral("模型: ") + firstPresent(event, {"provider"}) + QLatin1Char(' ')
                           + (model.isEmpty() ? QString() : QStringLiteral("· ") + model)));
    } else if (name == u"text_delta" || name == u"text") {
        const QString piece = extractWorkspaceEventText(event);
        if (!isBlank(piece))
            effects.flagTexts.push_back(piece);
        // Appended as it came; trimming waits until the whole reply is moved to the messages.
        t.reply += piece;
    } else if (name == u"tool_start") {
        // The first key present names the command, so a tool event without "command" falls back to
        // its tool name.
        const QString command = trimText(firstPresent(event, {"command", "tool", "name"}));
        const QString reason = trimText(firstPresent(event, {"reason", "message"}));
        setStatus(QStringLiteral("运行命令中..."));
        // Without a command the status still changes, but nothing is written or run.
        if (!command.isEmpty()) {
            effects.terminalLines.push_back(QStringLiteral("[ai-req] $ ")
                                            + WorkspaceGuardReason::visibleControls(command));
            if (!reason.isEmpty())
                effects.terminalLines.push_back(
                    QStringLiteral("[ai-req] ")
                    + WorkspaceGuardReason::visibleControls(WorkspaceGuardReason::label(reason)));
            // The command is passed on as received apart from trimming. Only the terminal line
            // above has its control characters made visible.
            effects.command = command;
        }
    } else if (name == u"tool_log") {
        // Passed on unchanged; the terminal writer deals with control characters when it shows the
        // line.
        const QString out = firstPresent(event, {"output"});
        if (!out.isEmpty())
            effects.terminalLines.push_back(out);
    } else if (name == u"tool_end") {
        setStatus(QStringLiteral("思考中..."));
        // A name was read from this event, so it is an object. Only a boolean true counts as
        // success; a missing value, 1 or "true" is shown as failed.
        const auto it = event.find("success");
        const bool ok = it != event.end() && it->is_boolean() && it->get<bool>();
        effects.terminalLines.push_back(ok ? QStringLiteral("[ai] [ok]") : QStringLiteral("[ai] [failed]"));
    } else if (name == u"error") {
        setStatus(QStringLiteral("错误"));
        // The first key present supplies the text, and "unknown" stands in when there is none.
        const auto text = [&]() -> QString {
            for (const char *key : {"error", "message", "detail"}) {
                if (auto value = textOf(event, key))
                    return *value;
            }
            return QStringLiteral("unknown");
        }();
        t.messages.push_back(QStringLiteral("AI错误: ") + text);
    }

    // Runs for each event that gets this far, whatever its name, so a flag attached to a tool
    // event is picked up as well.
    if (const auto flag = textOf(event, "flag"); flag && !isBlank(*flag))
        effects.flagTexts.push_back(trimText(*flag));
    if (event.is_object()) {
        const auto flags = event.find("flags");
        if (flags != event.end() && flags->is_array()) {
            // Items need not be strings: each one that is not null is taken in its text form, and
            // blank ones are skipped.
            for (const Json &item : *flags) {
                if (item.is_null())
                    continue;
                const QString text = trimText(json::textForm(item));
                if (!text.isEmpty())
                    effects.flagTexts.push_back(text);
            }
        }
    }
    return effects;
}

AssistantErrorMeta WorkspaceAssistantReducer::parseErrorMetaFromMap(const Json &map)
{
    AssistantErrorMeta meta;
    meta.errorCode = trimText(firstPresent(map, {"error", "code"}));
    meta.reason = trimText(firstPresent(map, {"reason", "message", "detail", "error_description"}));
    return meta;
}

// A JSON object is read by its keys. Anything else, plain text such as "bad gateway" or a JSON
// list, becomes the reason as a whole, with no error code.
AssistantErrorMeta WorkspaceAssistantReducer::parseErrorMetaFromRaw(const QString &text)
{
    const QString trimmed = trimText(text);
    if (trimmed.isEmpty())
        return {};
    const std::optional<Json> decoded = json::tryParse(trimmed.toUtf8());
    if (decoded && decoded->is_object())
        return parseErrorMetaFromMap(*decoded);
    return {QString(), trimmed};
}

// Accepts the body as an object, a string or a list of byte values; other forms give an empty
// meta.
AssistantErrorMeta WorkspaceAssistantReducer::extractHttpErrorMeta(const HttpError &error)
{
    const Json &body = error.body();
    if (body.is_object())
        return parseErrorMetaFromMap(body);
    if (body.is_string())
        return parseErrorMetaFromRaw(json::toQString(body.get<std::string>()));
    if (body.is_array() && !body.empty()) {
        // A list of bytes.
        QByteArray bytes;
        // The list [111, 107] becomes "ok", which then reads as the reason. One item that is not
        // an integer discards the whole body.
        for (const Json &b : body) {
            if (!b.is_number_integer())
                return {};
            bytes.append(char(b.get<int>() & 0xff));
        }
        return parseErrorMetaFromRaw(QString::fromUtf8(bytes));
    }
    return {};
}

// Status 502 with code "bad" and reason "timeout" gives "流式失败: HTTP 502 bad / timeout". A reason
// equal to the code is shown once.
QString WorkspaceAssistantReducer::streamFailureLine(int status, const AssistantErrorMeta &meta)
{
    QStringList parts;
    if (!meta.errorCode.isEmpty())
        parts << meta.errorCode;
    if (!meta.reason.isEmpty() && meta.reason != meta.errorCode)
        parts << meta.reason;
    QString line = QStringLiteral("流式失败: HTTP ") + QString::number(status);
    if (!parts.isEmpty())
        line += QLatin1Char(' ') + parts.join(QStringLiteral(" / "));
    return line;
}

// Each status but these two counts as transient, free text from "thinking" and "provider" events
// included, so the end of a request can clear texts not known beforehand.
bool WorkspaceAssistantReducer::isTransientStatus(const QString &status)
{
    return status != u"错误" && status != u"已中断";
}

} // namespace zl
