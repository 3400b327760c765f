/*
 * Reads and rewrites one JSON file that maps scope keys to saved session lists. The scope comes
 * from the stored sign-in or, in the record methods, from the caller, which spares those the
 * asynchronous look-up. Reading methods turn an unreadable file into an empty list. A write reads
 * the file first, because the other scopes' entries have to be carried over, and then replaces the
 * file as a whole; two writes must therefore run one after the other, or the later one loses the
 * earlier one's change.
 */
#include "services/chat/chat_cache_store.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zl {

// The clock is held by reference and must outlive the store. The reader and the path are the
// store's own, with defaults filled in when they are empty.
ChatCacheStore::ChatCacheStore(const Clock &clock, Reader reader, QString file)
    : m_clock(clock), m_reader(reader ? std::move(reader) : Reader(&files::readAllStrict)),
      m_file(file.isEmpty() ? _cacheFile() : std::move(file))
{
}

QString ChatCacheStore::_cacheFile()
{
    return paths::userFile(QStringLiteral("chat_sessions_cache.json"));
}

QString ChatCacheStore::_damagedFile()
{
    return _cacheFile() + QStringLiteral(".damaged");
}

namespace {

std::string updatedAtOf(const Json &entry)
{
    const Json &stamp = json::member(entry, "updated_at");
    return stamp.is_string() ? stamp.get<std::string>() : std::string();
}

// Drops the entries beyond the kept number: never `key` nor `signedIn`, of
// the others the least recently written ("updated_at" is local ISO time, so
// its text sorts as its time; an entry without one is the oldest).
void dropOldScopes(Json &root, const std::string &key, const std::string &signedIn, int kept)
{
    // The caller has already put `key` into the root, so the entry about to be written is part of
    // this count.
    if (int(root.size()) <= kept)
        return;
    std::vector<std::pair<std::string, std::string>> others;   // (updated_at, key)
    int fixed = 0;
    for (auto it = root.begin(); it != root.end(); ++it) {
        // One entry that is both `key` and `signedIn` counts once; a signed-in scope without an
        // entry takes up no place.
        if (it.key() == key || (!signedIn.empty() && it.key() == signedIn))
            ++fixed;
        else
            others.emplace_back(updatedAtOf(it.value()), it.key());
    }
    std::stable_sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // With 5 kept and 6 entries, 2 of them fixed, room is 3: the 4 others are sorted newest first
    // and the last is erased. The max keeps room from going below zero, which as a size_t would be
    // huge and drop nothing.
    const size_t room = size_t(std::max(0, kept - fixed));
    for (size_t i = room; i < others.size(); ++i)
        root.erase(others[i].second);
}

} // namespace

QString ChatCacheStore::_stableFingerprint(const QString &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise widen with
        // ones in the upper bits and change the hash.
        hash ^= std::uint8_t(byte);
        hash *= 0x100000001b3ULL;
    }
    const bool negative = (hash >> 63) != 0;
    // The magnitude of the signed reading; two's complement, so -hash mod 2^64.
    const std::uint64_t magnitude = negative ? ~hash + 1 : hash;
    QString digits = QString::number(magnitude, 16);
    if (negative)
        digits.prepend(u'-');
    // The zeros go in front of the minus sign: a hash of all ones has magnitude 1 and gives
    // fourteen zeros followed by "-1". A negative value with 16 digits stays 17 characters long,
    // as nothing is cut off. These texts are keys in the file, so a change of form would orphan
    // the saved entries.
    return digits.rightJustified(16, u'0');
}

// The token decides before the name, so a different token means a different scope even for the
// same user. The prefixes keep token and name fingerprints apart, and lower-casing lets "Ann" and
// "ann" share an entry. Blank values count as missing.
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
        // A sign-in that cannot be loaded is treated as signed out, so the caller works on the
        // guest entry instead of failing.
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
    // Each step is checked before it is indexed, because operator[] on a non-const object would
    // insert a missing key.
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

// Keeps two cases apart for callers: none means the file could not be read and must not be
// replaced, while an empty object stands for a missing file or one without a usable root.
std::optional<Json> ChatCacheStore::_readRoot() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(m_file);
    } catch (...) {
        return std::nullopt;
    }
    return bytes ? decodeRoot(*bytes) : Json::object();
}

void ChatCacheStore::_writeRoot(const Json &root) const
{
    files::writeAtomic(m_file, encodeRoot(root));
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
    // When the file cannot be read the scope is still filled in, with an empty list beside it.
    if (std::optional<Json> root = _readRoot())
        out.sessions = sessionsOfScope(std::move(*root), out.scope);
    co_return out;
}

QCoro::Task<ChatCacheStore::ScopedRecords> ChatCacheStore::loadScopedRecords() const
{
    ScopedRecords out;
    out.scope = co_await _scopeKey();
    out.sessions = readRecords(out.scope);
    co_return out;
}

QList<ChatSession> ChatCacheStore::readRecords(const QString &scope) const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(m_file);
    } catch (...) {
        return {};
    }
    if (!bytes)
        return {};
    QList<ChatSession> sessions;
    const auto keep = [&sessions](Json &&saved) {
        if (std::optional<ChatSession> session = ChatRecordReader::sessionFromCache(saved))
            sessions.push_back(std::move(*session));
    };
    // Empties the list, so that sessions gathered before a restart do not mix with those that
    // follow it.
    const auto restart = [&sessions] { sessions.clear(); };
    // A failed walk may already have handed over some sessions; they are dropped, so the caller
    // gets the full list or an empty one.
    if (!json::forEachObjectAt(*bytes, {json::toStd(scope), "sessions"}, keep, restart))
        return {};
    return sessions;
}

QCoro::Task<std::optional<QString>> ChatCacheStore::writableScope(std::optional<QString> onlyForScope) const
{
    const QString scope = co_await _scopeKey();
    // The sign-in may have changed since the caller took its snapshot; none tells the callers to
    // leave the file untouched.
    if (onlyForScope && *onlyForScope != scope)
        co_return std::nullopt;
    co_return scope;
}

QCoro::Task<bool> ChatCacheStore::saveSessions(Json sessions, std::optional<QString> onlyForScope) const
{
    QCoro::Task<std::optional<QString>> checking = writableScope(std::move(onlyForScope));
    const std::optional<QString> scope = co_await std::move(checking);
    // Without a scope the right-hand side is not evaluated and nothing is written. The scope is
    // passed twice because here the entry written is also that of the signed-in account.
    co_return scope && writeListText(*scope, json::dump(sessions), *scope);
}

QCoro::Task<bool> ChatCacheStore::saveRecords(QList<ChatSession> sessions, std::optional<QString> onlyForScope) const
{
    QCoro::Task<std::optional<QString>> checking = writableScope(std::move(onlyForScope));
    const std::optional<QString> scope = co_await std::move(checking);
    co_return scope && writeRecords(*scope, sessions, *scope);
}

QByteArray ChatCacheStore::listTextOf(const QList<ChatSession> &sessions)
{
    QByteArray list("[");
    for (const ChatSession &session : sessions) {
        // One session's tree at a time; a list of thousands of messages as
        // one tree is many times the text it holds.
        for (const Json &saved : ChatRecordReader::sessionsToCache({session})) {
            // A size above 1 means something follows the opening bracket, so the comma depends on
            // what was written and not on the session index. No sessions give "[]".
            if (list.size() > 1)
                list += ',';
            list += json::dump(saved);
        }
    }
    list += ']';
    return list;
}

bool ChatCacheStore::writeRecords(const QString &scope, const QList<ChatSession> &sessions,
                                  const QString &signedInScope) const
{
    return writeListText(scope, listTextOf(sessions), signedInScope);
}

bool ChatCacheStore::writeListText(const QString &scope, QByteArray listText, const QString &signedInScope) const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = m_reader(m_file);
    } catch (...) {
        // It holds other accounts' scopes.
        return false;
    }
    const std::string key = json::toStd(scope);
    Json root = Json::object();
    if (bytes) {
        std::optional<Json> read = json::tryParseWithout(*bytes, key);
        if (read && read->is_object())
            root = std::move(*read);
        else if (!bytes->trimmed().isEmpty())
            files::writeAtomic(m_file + QStringLiteral(".damaged"), *bytes);   // what no scope can read is not lost unseen
        // Frees the old text before the new one is built, so that both are not held at once.
        bytes.reset();
    }
    // In place when the scope is there already, else last.
    if (!root.contains(key))
        root[key] = nullptr;
    dropOldScopes(root, key, json::toStd(signedInScope), kKeptScopes);
    // The compact text of the root with the new entry
    // {"updated_at": ..., "sessions": listText} under the scope.
    QByteArray out("{");
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (out.size() > 1)
            out += ',';
        // Dumping the key as a JSON value adds the quotes and any escapes it needs.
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
    // The list is in `out` by now, so its own copy can go before the write.
    listText.clear();
    files::writeAtomic(m_file, out);
    return true;
}

QCoro::Task<bool> ChatCacheStore::removeSession(QString id, std::optional<QString> onlyForScope) const
{
    if (trimText(id).isEmpty())
        co_return false;
    QCoro::Task<std::optional<QString>> checking = writableScope(std::move(onlyForScope));
    const std::optional<QString> scope = co_await std::move(checking);
    co_return scope && removeRecord(*scope, id);
}

bool ChatCacheStore::removeRecord(const QString &scope, const QString &id) const
{
    const QString wanted = trimText(id);
    if (wanted.isEmpty())
        return false;
    std::optional<Json> read = _readRoot();
    if (!read)
        return false;
    Json &root = *read;
    const std::string key = json::toStd(scope);
    // A missing file or a broken root arrives here as an empty object, so it ends in false and the
    // file is not touched.
    if (!root.contains(key))
        return false;
    Json &entry = root[key];
    if (!entry.is_object() || !json::member(entry, "sessions").is_array())
        return false;
    Json kept = Json::array();
    for (Json &element : entry["sessions"]) {
        // Both ids are compared as trimmed text. Elements that are no objects or have no id never
        // match and are kept.
        const bool match = element.is_object() && !json::member(element, "id").is_null()
                           && trimText(json::textForm(element["id"])) == wanted;
        if (!match)
            kept.push_back(std::move(element));
    }
    entry["sessions"] = std::move(kept);
    entry["updated_at"] = json::toStd(nowText());
    // Reached even when no session matched: the file is rewritten with a fresh stamp and the
    // result is true. The stamp also makes this scope count as recently written when old entries
    // are dropped.
    _writeRoot(root);
    return true;
}

} // namespace zl
