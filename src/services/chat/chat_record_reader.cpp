/*
 * Reads session lists, session details and cached sessions out of JSON, and writes the cache form.
 * A list page passes through _parseSessionListPayload to plain items and from there through
 * _buildSessionsFromListItems to sessions that hold at most a preview. For a detail,
 * _pickSessionMessageList finds the message list, and the message reading, the empty-list test and
 * the workspace-agent test all start from its result. sessionsToCache writes the keys that
 * cachedSession reads, so a change to one needs the same change in the other. No state passes from
 * call to call, so the methods can run in whatever order suits the caller.
 */
#include "services/chat/chat_record_reader.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zl {

namespace {

// The order is the priority, on the page itself and again inside a wrapper object: where both
// "items" and "data" hold lists, "items" is used.
constexpr std::string_view kListKeys[] = {"sessions", "items", "list", "data", "results"};

// The text form of a value, "" for null or absent.
QString textOf(const Json &value)
{
    return value.is_null() ? QString() : json::textForm(value);
}

// Compares case-sensitively, so callers lower the word first. A word other than these two, an
// unknown one included, reads as the assistant.
Role roleOf(const QString &word)
{
    if (word == u"user")
        return Role::user;
    if (word == u"system")
        return Role::system;
    return Role::assistant;
}

// Trimmed first, so an indented rule or one with trailing blanks still ends a section.
bool isSectionRule(QStringView line)
{
    return trimText(line) == u"---";
}

} // namespace

// Looks for a list directly under a known key or one level down in an object. For
// {"data":{"items":[{"id":"a"}]}} the first three keys find nothing, "data" is an object, and its
// "items" gives the one session.
QList<Json> ChatRecordReader::_parseSessionListPayload(const Json &page)
{
    std::optional<Json> found;
    for (std::string_view key : kListKeys) {
        const Json &value = json::member(page, key);
        if (value.is_array()) {
            found = value;   // even an empty one ends the search
            break;
        }
        if (value.is_object()) {
            std::optional<Json> candidate;
            for (std::string_view inner : kListKeys) {
                if (json::member(value, inner).is_array()) {
                    candidate = json::member(value, inner);
                    break;
                }
            }
            // An empty nested list is passed over and the next outer key gets its turn, whereas an
            // empty list directly on the page has already ended the search.
            if (candidate && !candidate->empty()) {
                found = std::move(candidate);
                break;
            }
        }
    }
    QList<Json> items;
    // With no list, or an empty one, a page that has an "id" of its own is taken as a single
    // session.
    if ((!found || found->empty()) && page.is_object() && !json::member(page, "id").is_null()) {
        items.push_back(page);
        return items;
    }
    if (found) {
        for (const Json &element : *found) {
            if (element.is_object())
                items.push_back(element);
        }
    }
    return items;
}

std::optional<qint64> ChatRecordReader::pageTotal(const Json &page)
{
    const Json &total = json::member(page, "total");
    // Unsigned comes first because is_number_integer is true for unsigned numbers as well; a value
    // above the signed maximum would otherwise be read as signed and wrap to a negative total.
    if (total.is_number_unsigned()) {
        const auto value = total.get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                          : qint64(value);
    }
    if (total.is_number_integer())
        return total.get<qint64>();
    if (total.is_number_float()) {
        // Converting a double beyond the 64-bit range is undefined behaviour.
        const double cut = std::trunc(total.get<double>());
        // As a double this literal rounds up to 2^63, the first value that no longer fits, so the
        // test must be >= and not >. The next double below it is 2^63 - 1024, which converts
        // exactly.
        if (cut >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        // -2^63 is exact as a double and equals the minimum, so including it in the clamp changes
        // nothing.
        if (cut <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(cut);
    }
    return std::nullopt;
}

// Items without an id are dropped, since nothing could refer to them later. A missing title falls
// back to the id, and a missing provider or model to "".
QList<ChatSession> ChatRecordReader::_buildSessionsFromListItems(const QList<Json> &items)
{
    QList<ChatSession> sessions;
    for (const Json &item : items) {
        const std::optional<QString> id = pickString(item, {"id", "session_id", "sessionId", "sid"});
        if (!id)
            continue;
        ChatSession session;
        session.id = *id;
        session.title = pickString(item, {"title", "name", "subject", "topic"}).value_or(*id);
        // The preview is kept as one assistant message, whoever wrote it; without a preview the
        // session has no messages at all.
        if (const auto preview = pickString(item, {"preview", "last_message", "summary", "snippet"}))
            session.messages.push_back(ChatMessage{Role::assistant, *preview, {}, {}});
        session.providerId = pickString(item, {"provider_id", "providerId", "provider"}).value_or(QString());
        session.model = pickString(item, {"model", "model_id"}).value_or(QString());
        // Tells later readers that the messages are at most a preview. sessionsToCache saves this
        // flag, so the difference survives a restart.
        session.hydrated = false;
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// An empty array counts as found, which _hasExplicitEmptyMessagesList depends on. The list is
// copied into the result, so it may outlive the detail.
std::optional<Json> ChatRecordReader::_pickSessionMessageList(const Json &detail)
{
    const Json &direct = json::member(detail, "messages");
    if (direct.is_array())
        return direct;
    for (const char *holder : {"session", "data"}) {
        const Json &inner = json::member(json::member(detail, holder), "messages");
        if (inner.is_array())
            return inner;
    }
    return std::nullopt;
}

// The flat text keys win over "content", which may be a string, an array of parts or some other
// value. The result can be empty; callers decide whether to drop the message.
QString ChatRecordReader::_extractMessageText(const Json &message)
{
    if (const auto text = pickString(message, {"text", "message", "reply", "answer", "output", "delta"}))
        return *text;
    const Json &content = json::member(message, "content");
    if (content.is_null())
        return QString();
    if (content.is_string())
        return trimText(json::toQString(content.get<std::string>()));
    if (content.is_array()) {
        // Parts without text are skipped and the rest joined by line feeds:
        // [{"text":"a"},{"type":"image"},{"text":"b"}] gives "a" and "b" on two lines.
        QStringList parts;
        for (const Json &part : content) {
            if (!part.is_object())
                continue;
            if (const auto text = pickString(part, {"text", "content", "value"}))
                parts.push_back(*text);
        }
        return parts.join(u'\n');
    }
    // What remains here is a number, a boolean or an object, read in its text form.
    return trimText(json::textForm(content));
}

// Keeps the order of the list. System messages and those without text leave no record, so the
// result can be shorter than the list, and an empty result does not prove that the list was empty.
QList<ChatMessage> ChatRecordReader::_extractSessionMessages(const Json &detail)
{
    QList<ChatMessage> messages;
    const std::optional<Json> list = _pickSessionMessageList(detail);
    if (!list)
        return messages;
    for (const Json &element : *list) {
        if (!element.is_object())
            continue;
        const QString word = pickString(element, {"role"}).value_or(QStringLiteral("assistant")).toLower();
        const Role role = roleOf(word);
        if (role == Role::system)
            continue;
        const QString text = trimText(_extractMessageText(element));
        if (text.isEmpty())
            continue;
        ChatMessage message{role, text, {}, {}};
        // Only a reply is searched for tool runs; a user message that quotes such a section gets
        // none. The section also stays in the message text.
        if (role == Role::assistant)
            message.toolRuns = _extractToolRunsFromText(text);
        messages.push_back(std::move(message));
    }
    return messages;
}

// Reads back the layout that ChatSendReducer composes. A section with the lines "- ls -> a.txt"
// and "- pwd" gives two runs: "ls" with the output "a.txt", and "pwd" with an empty output.
QList<LiveToolRun> ChatRecordReader::_extractToolRunsFromText(const QString &text)
{
    // Only the tools section counts: a bullet of the reply itself or of the
    // flags section is no tool run.
    static const QString marker = QStringLiteral("---\n[tools]\n");
    // The marker has to begin a line, so it is accepted at the very start or after a line feed;
    // inner + 1 then steps over that line feed to the rule itself.
    qsizetype at = text.startsWith(marker) ? 0 : -1;
    if (at < 0) {
        const qsizetype inner = text.indexOf(u'\n' + marker);
        if (inner >= 0)
            at = inner + 1;
    }
    QList<LiveToolRun> runs;
    if (at < 0)
        return runs;
    const QString rest = trimText(QStringView(text).mid(at + marker.size()));
    if (rest.isEmpty())
        return runs;
    // "\r\n" stands first in the pattern so that it counts as one line end and not as two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString &raw : rest.split(lineEnd)) {
        // The next rule opens another section, such as the flags, whose bullets must not be read
        // as runs.
        if (isSectionRule(raw))
            break;
        const QString line = trimText(raw);
        // Other lines are passed over, so of an output with several lines the run keeps the one
        // beside its command.
        if (!line.startsWith(u"- "))
            continue;
        const QString entry = trimText(QStringView(line).mid(2));
        if (entry.isEmpty())
            continue;
        // Only the first arrow divides command from output; the others are put back. "a -> b -> c"
        // becomes the command "a" with the output "b -> c".
        QStringList pieces = entry.split(QStringLiteral(" -> "));
        const QString command = trimText(pieces.takeFirst());
        const QString output = trimText(pieces.join(QStringLiteral(" -> ")));
        // The text records no outcome, so the status is "done" while success stays unset.
        runs.push_back(LiveToolRun{command, QStringLiteral("done"), output, QString(), std::nullopt});
    }
    return runs;
}

// False when there is no list at all, so a caller can tell a conversation known to be empty from a
// detail that does not carry its messages.
bool ChatRecordReader::_hasExplicitEmptyMessagesList(const Json &detail)
{
    const std::optional<Json> list = _pickSessionMessageList(detail);
    return list && list->empty();
}

// The first source that names a provider or a model decides both, so values of different levels
// are not mixed: {"model":"m","session":{"provider":"p"}} gives "m" and an empty provider. In the
// pair the model comes first.
std::pair<QString, QString> ChatRecordReader::_extractSessionTarget(const Json &detail)
{
    // The pointers lead into detail, which outlives the loop, so no JSON is copied.
    QList<const Json *> sources{&detail};
    for (const char *holder : {"session", "data"}) {
        const Json &inner = json::member(detail, holder);
        if (inner.is_object())
            sources.push_back(&inner);
    }
    for (const Json *source : sources) {
        const auto provider = pickString(*source, {"provider_id", "providerId", "provider"});
        const auto model = pickString(*source, {"model", "model_id"});
        if (provider || model)
            return {model.value_or(QString()), provider.value_or(QString())};
    }
    return {QString(), QString()};
}

// Compiled once, on first use. Letter case and blanks inside the brackets do not matter: "[
// Solver_Context ]" matches.
const QRegularExpression &ChatRecordReader::_workspaceAgentPattern()
{
    static const QRegularExpression pattern(
            QStringLiteral(R"(\[\s*(?:authorization_scope|solver_context|reference_material|current_user_request)\s*\])"),
            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool ChatRecordReader::_isWorkspaceAgentContent(const QString &text)
{
    // The pattern starts with a bracket, so a text without one can skip the costlier match.
    return !text.isEmpty() && text.contains(u'[') && _workspaceAgentPattern().match(text).hasMatch();
}

// Looks at the raw list and thus also at system messages, which _extractSessionMessages drops;
// testing the finished records would miss a marker there. One match is enough.
bool ChatRecordReader::_rawMessagesContainWorkspaceAgent(const Json &detail)
{
    const std::optional<Json> list = _pickSessionMessageList(detail);
    if (!list)
        return false;
    for (const Json &element : *list) {
        if (element.is_object() && _isWorkspaceAgentContent(trimText(_extractMessageText(element))))
            return true;
    }
    return false;
}

// Fails only without an id; the workspace-agent test is left to sessionFromCache. The second
// spelling of a key is read only when the first is null or absent, so a blank "provider_id" still
// hides "providerId".
std::optional<ChatSession> ChatRecordReader::cachedSession(const Json &saved)
{
    const QString id = trimText(textOf(json::member(saved, "id")));
    if (id.isEmpty())
        return std::nullopt;
    ChatSession session;
    session.id = id;
    const Json &title = json::member(saved, "title");
    // Only a null or absent title is replaced by the id; a blank one is not.
    session.title = title.is_null() ? id : json::textForm(title);
    const Json &provider = json::member(saved, "provider_id");
    session.providerId = trimText(textOf(provider.is_null() ? json::member(saved, "providerId") : provider));
    const Json &model = json::member(saved, "model");
    session.model = trimText(textOf(model.is_null() ? json::member(saved, "model_id") : model));

    const Json &messages = json::member(saved, "messages");
    if (messages.is_array()) {
        for (const Json &element : messages) {
            if (!element.is_object())
                continue;
            const Json &roleValue = json::member(element, "role");
            const QString word = roleValue.is_null() ? QStringLiteral("assistant")
                                                     : trimText(json::textForm(roleValue)).toLower();
            // The text keeps its outer blanks, unlike one read from the server. Blank messages are
            // dropped here, before the messages are counted for localTail.
            const QString text = textOf(json::member(element, "text"));
            if (isBlank(text))
                continue;
            ChatMessage message{roleOf(word), text, {}, {}};
            const Json &runs = json::member(element, "tool_runs");
            if (runs.is_array()) {
                for (const Json &run : runs) {
                    if (!run.is_object())
                        continue;
                    const QString command = textOf(json::member(run, "command"));
                    if (isBlank(command))
                        continue;
                    const Json &success = json::member(run, "success");
                    // Success has three states: a null, absent or non-boolean value stays unset
                    // and is not taken for a failure.
                    message.toolRuns.push_back(LiveToolRun{
                            command, textOf(json::member(run, "status")), textOf(json::member(run, "output")),
                            textOf(json::member(run, "log")),
                            success.is_boolean() ? std::optional<bool>(success.get<bool>()) : std::nullopt});
                }
            }
            session.messages.push_back(std::move(message));
        }
    }
    // A saved preview stays a preview: only a session saved as hydrated, or
    // one from before the flag was written, counts as the whole conversation.
    const Json &hydrated = json::member(saved, "hydrated");
    session.hydrated = hydrated.is_boolean() ? hydrated.get<bool>() : !session.messages.isEmpty();
    const Json &local = json::member(saved, "local_messages");
    // Runs after the messages are read because their number is the upper bound: with two messages
    // a saved 5 becomes 2 and a saved -3 becomes 0. The huge unsigned values are cut before the
    // cast, which could otherwise turn them negative.
    if (!session.hydrated && (local.is_number_unsigned() || local.is_number_integer())) {
        const qint64 count = local.is_number_unsigned() ? qint64(std::min<quint64>(local.get<quint64>(), 1u << 30))
                                                        : local.get<qint64>();
        session.localTail = std::clamp<qsizetype>(count, 0, session.messages.size());
    }
    return session;
}

// One marked message, whatever its role, drops the whole session and not just that message.
std::optional<ChatSession> ChatRecordReader::sessionFromCache(const Json &saved)
{
    std::optional<ChatSession> session = cachedSession(saved);
    if (!session)
        return std::nullopt;
    for (const ChatMessage &message : session->messages) {
        if (_isWorkspaceAgentContent(message.text))
            return std::nullopt;
    }
    return session;
}

QList<ChatSession> ChatRecordReader::sessionsFromCache(const QList<Json> &saved)
{
    QList<ChatSession> sessions;
    for (const Json &entry : saved) {
        if (std::optional<ChatSession> session = sessionFromCache(entry))
            sessions.push_back(std::move(*session));
    }
    return sessions;
}

Json ChatRecordReader::sessionsToCache(const QList<ChatSession> &sessions)
{
    Json list = Json::array();
    for (const ChatSession &session : sessions) {
        // Trimmed just as cachedSession trims it, so the id that is read back equals the one
        // written.
        const QString id = session.id ? trimText(*session.id) : QString();
        if (id.isEmpty())
            continue;
        Json messages = Json::array();
        for (const ChatMessage &message : session.messages) {
            Json runs = Json::array();
            for (const LiveToolRun &run : message.toolRuns) {
                Json saved = Json::object();
                saved["command"] = json::toStd(run.command);
                saved["status"] = json::toStd(run.status);
                saved["output"] = json::toStd(run.output);
                saved["log"] = json::toStd(run.log);
                // Null stands for an unknown outcome and is read back as unset.
                saved["success"] = run.success ? Json(*run.success) : Json(nullptr);
                runs.push_back(std::move(saved));
            }
            Json saved = Json::object();
            saved["role"] = json::toStd(roleName(message.role));
            saved["text"] = json::toStd(message.text);
            saved["tool_runs"] = std::move(runs);
            messages.push_back(std::move(saved));
        }
        Json saved = Json::object();
        saved["id"] = json::toStd(id);
        saved["title"] = json::toStd(session.title);
        saved["provider_id"] = json::toStd(session.providerId);
        saved["model"] = json::toStd(session.model);
        saved["hydrated"] = session.hydrated;
        saved["messages"] = std::move(messages);
        // Written for a preview session only, since cachedSession ignores the count for a hydrated
        // one, and capped so that it never exceeds the messages saved beside it.
        if (!session.hydrated && session.localTail > 0)
            saved["local_messages"] = std::min(session.localTail, session.messages.size());
        list.push_back(std::move(saved));
    }
    return list;
}

} // namespace zl
