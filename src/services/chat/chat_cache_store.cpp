#include "services/chat/chat_cache_store.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"

#include <cstdint>

namespace zl {

ChatCacheStore::ChatCacheStore(const Clock &clock, Reader reader)
    : m_clock(clock), m_reader(reader ? std::move(reader) : Reader(&files::readAllStrict))
{
}

QString ChatCacheStore::_cacheFile()
{
    return paths::userFile(QStringLiteral("chat_sessions_cache.json"));
}

QString ChatCacheStore::_stableFingerprint(const QString &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= std::uint8_t(byte);
        hash *= 0x100000001b3ULL;
    }
    const bool negative = (hash >> 63) != 0;
    // The magnitude of the signed reading; two's complement, so -hash mod 2^64.
    const std::uint64_t magnitude = negative ? ~hash + 1 : hash;
    QString digits = QString::number(magnitude, 16);
    if (negative)
        digits.prepend(u'-');
    return digits.rightJustified(16, u'0');
}

QString ChatCacheStore::scopeKeyOf(const AuthState &state)
{
    const QString token = state.token ? trimText(*state.token) : QString();
    if (!token.isEmpty())
        return QStringLiteral("u:") + _stableFingerprint(token);
    const QString name = state.username ? trimText(*state.username) : QString();
    if (!name.isEmpty())
        return QStringLiteral("n:") + _stableFingerprint(name.toLower());
    return QStringLiteral("guest");
}

QCoro::Task<QString> ChatCacheStore::_scopeKey() const
{
    AuthState state;
    try {
        const AuthStore store;
        state = co_await store.load();
    } catch (...) {
        co_return QStringLiteral("guest");
    }
    co_return scopeKeyOf(state);
}

Json ChatCacheStore::decodeRoot(const QByteArray &bytes)
{
    std::optional<Json> root = json::tryParse(bytes);
    if (!root || !root->is_object())
        return Json::object();
    return std::move(*root);
}

QList<Json> ChatCacheStore::sessionsOfScope(Json root, const QString &scope)
{
    QList<Json> sessions;
    const std::string key = json::toStd(scope);
    if (!root.is_object() || !root.contains(key) || !root[key].is_object() || !root[key].contains("sessions"))
        return sessions;
    Json &list = root[key]["sessions"];
    if (!list.is_array())
        return sessions;
    sessions.reserve(qsizetype(list.size()));
    for (Json &element : list) {
        if (element.is_object())
            sessions.push_back(std::move(element));
    }
    return sessions;
}

QByteArray ChatCacheStore::encodeRoot(const Json &root)
{
    return json::dump(root);
}

std::optional<Json> ChatCacheStore::_readRoot() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(_cacheFile());
    } catch (...) {
        return std::nullopt;
    }
    return bytes ? decodeRoot(*bytes) : Json::object();
}

void ChatCacheStore::_writeRoot(const Json &root)
{
    files::writeAtomic(_cacheFile(), encodeRoot(root));
}

QString ChatCacheStore::nowText() const
{
    return timestamps::localIso(timestamps::nowMicros(m_clock));
}

QCoro::Task<QList<Json>> ChatCacheStore::loadSessions() const
{
    const Scoped loaded = co_await loadScoped();
    co_return loaded.sessions;
}

QCoro::Task<ChatCacheStore::Scoped> ChatCacheStore::loadScoped() const
{
    Scoped out;
    out.scope = co_await _scopeKey();
    if (std::optional<Json> root = _readRoot())
        out.sessions = sessionsOfScope(std::move(*root), out.scope);
    co_return out;
}

QCoro::Task<ChatCacheStore::ScopedRecords> ChatCacheStore::loadScopedRecords() const
{
    ScopedRecords out;
    out.scope = co_await _scopeKey();
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(_cacheFile());
    } catch (...) {
        co_return out;
    }
    if (!bytes)
        co_return out;
    QList<ChatSession> sessions;
    const auto keep = [&sessions](Json &&saved) {
        if (std::optional<ChatSession> session = ChatRecordReader::sessionFromCache(saved))
            sessions.push_back(std::move(*session));
    };
    const auto restart = [&sessions] { sessions.clear(); };
    if (json::forEachObjectAt(*bytes, {json::toStd(out.scope), "sessions"}, keep, restart))
        out.sessions = std::move(sessions);
    co_return out;
}

QCoro::Task<std::optional<ChatCacheStore::Writable>> ChatCacheStore::openForWrite(std::optional<QString> onlyForScope) const
{
    const QString scope = co_await _scopeKey();
    if (onlyForScope && *onlyForScope != scope)
        co_return std::nullopt;
    std::optional<Json> root = _readRoot();
    if (!root)
        co_return std::nullopt;
    co_return Writable{scope, std::move(*root)};
}

QCoro::Task<bool> ChatCacheStore::saveSessions(Json sessions, std::optional<QString> onlyForScope) const
{
    QCoro::Task<bool> saving = saveListText(json::dump(sessions), std::move(onlyForScope));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> ChatCacheStore::saveRecords(QList<ChatSession> sessions, std::optional<QString> onlyForScope) const
{
    QByteArray list("[");
    for (const ChatSession &session : std::as_const(sessions)) {
        // One session's tree at a time; a list of thousands of messages as
        // one tree is many times the text it holds.
        for (const Json &saved : ChatRecordReader::sessionsToCache({session})) {
            if (list.size() > 1)
                list += ',';
            list += json::dump(saved);
        }
    }
    list += ']';
    QCoro::Task<bool> saving = saveListText(std::move(list), std::move(onlyForScope));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> ChatCacheStore::saveListText(QByteArray listText, std::optional<QString> onlyForScope) const
{
    const QString scope = co_await _scopeKey();
    if (onlyForScope && *onlyForScope != scope)
        co_return false;
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(_cacheFile());
    } catch (...) {
        // It holds other accounts' scopes.
        co_return false;
    }
    const std::string key = json::toStd(scope);
    Json root = Json::object();
    if (bytes) {
        std::optional<Json> read = json::tryParseWithout(*bytes, key);
        if (read && read->is_object())
            root = std::move(*read);
        bytes.reset();
    }
    // In place when the scope is there already, else last.
    if (!root.contains(key))
        root[key] = nullptr;
    // The compact text of the root with the new entry
    // {"updated_at": ..., "sessions": listText} under the scope.
    QByteArray out("{");
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (out.size() > 1)
            out += ',';
        out += json::dump(Json(it.key()));
        out += ':';
        if (it.key() == key) {
            out += "{\"updated_at\":";
            out += json::dump(Json(json::toStd(nowText())));
            out += ",\"sessions\":";
            out += listText;
            out += '}';
        } else {
            out += json::dump(it.value());
        }
    }
    out += '}';
    listText.clear();
    files::writeAtomic(_cacheFile(), out);
    co_return true;
}

QCoro::Task<bool> ChatCacheStore::removeSession(QString id, std::optional<QString> onlyForScope) const
{
    const QString wanted = trimText(id);
    if (wanted.isEmpty())
        co_return false;
    QCoro::Task<std::optional<Writable>> opening = openForWrite(std::move(onlyForScope));
    std::optional<Writable> writable = co_await std::move(opening);
    if (!writable)
        co_return false;
    Json &root = writable->root;
    const std::string key = json::toStd(writable->scope);
    if (!root.contains(key))
        co_return false;
    Json &entry = root[key];
    if (!entry.is_object() || !json::member(entry, "sessions").is_array())
        co_return false;
    Json kept = Json::array();
    for (Json &element : entry["sessions"]) {
        const bool match = element.is_object() && !json::member(element, "id").is_null()
                           && trimText(json::textForm(element["id"])) == wanted;
        if (!match)
            kept.push_back(std::move(element));
    }
    entry["sessions"] = std::move(kept);
    entry["updated_at"] = json::toStd(nowText());
    _writeRoot(root);
    co_return true;
}

} // namespace zl
