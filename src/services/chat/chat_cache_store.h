#pragma once

#include "platform/clock.h"
#include "platform/json.h"
#include "services/chat/chat_session.h"
#include "services/core/auth_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zl {

// The chat page's local copy of its sessions, "chat_sessions_cache.json" in
// the per-user folder: one compact JSON object whose keys are scope keys
// (one per signed-in account, "guest" when signed out) and whose values are
// {"updated_at", "sessions"}. Only fingerprints of the token and the user
// name reach the file. Stateless; every call reads the whole file.
class ChatCacheStore {
public:
    // The file's bytes; none when it is missing; throws when it exists but
    // cannot be read.
    using Reader = std::function<std::optional<QByteArray>(const QString &path)>;

    // `file` is the cache file's path, taken when the store is made (by
    // default _cacheFile()), so that work handed to another thread touches
    // the file it was asked for.
    explicit ChatCacheStore(const Clock &clock = Clock::system(), Reader reader = {}, QString file = {});

    struct Scoped {
        QString scope;
        QList<Json> sessions;
    };

    // The saved sessions of the current scope (objects only), in file order;
    // every read problem gives an empty list.
    QCoro::Task<QList<Json>> loadSessions() const;
    // The same, with the scope they were read for.
    QCoro::Task<Scoped> loadScoped() const;

    struct ScopedRecords {
        QString scope;
        QList<ChatSession> sessions;
    };
    // The current scope's sessions as records (what sessionsFromCache makes
    // of loadScoped's list), read one session at a time: the tree of a file
    // of megabytes is never built whole.
    QCoro::Task<ScopedRecords> loadScopedRecords() const;
    // Replaces the current scope's entry. With `onlyForScope`, nothing is
    // written unless the stored sign-in still gives that scope. A file that
    // exists but cannot be read is never replaced: it holds other accounts'
    // scopes. Gives whether the file was written; throws when the write fails.
    QCoro::Task<bool> saveSessions(Json sessions, std::optional<QString> onlyForScope = {}) const;
    // The same for records (saved as ChatRecordReader::sessionsToCache
    // gives them), written one session at a time.
    QCoro::Task<bool> saveRecords(QList<ChatSession> sessions, std::optional<QString> onlyForScope = {}) const;
    // Takes the saved sessions of `id` (trimmed) out of the current scope.
    QCoro::Task<bool> removeSession(QString id, std::optional<QString> onlyForScope = {}) const;

    // The same steps for a scope the caller names, without reading the
    // sign-in: a snapshot goes to the scope it was taken for, whoever is
    // signed in when it is written. They touch only the file, so they may
    // run on a worker thread.
    // A write keeps the entries of `scope`, of `signedInScope` (the account
    // signed in now) and the most recently written others, kKeptScopes in
    // all. A file that is no JSON object is kept once beside the cache
    // (_damagedFile) before it is replaced.
    QList<ChatSession> readRecords(const QString &scope) const;
    bool writeRecords(const QString &scope, const QList<ChatSession> &sessions,
                      const QString &signedInScope = {}) const;
    bool removeRecord(const QString &scope, const QString &id) const;

    QCoro::Task<QString> _scopeKey() const;
    static QString scopeKeyOf(const AuthState &state);
    // 64-bit FNV-1a of the UTF-8 bytes, as signed lower-case hexadecimal
    // padded with "0" on the left to 16 characters.
    static QString _stableFingerprint(const QString &text);
    static QString _cacheFile();
    static QString _damagedFile();
    static constexpr int kKeptScopes = 5;

    // The root of the file's bytes: {} for invalid JSON or a value that is
    // no object.
    static Json decodeRoot(const QByteArray &bytes);
    // Takes the scope's saved sessions out of `root` (moved, not copied: a
    // cache holds megabytes).
    static QList<Json> sessionsOfScope(Json root, const QString &scope);
    static QByteArray encodeRoot(const Json &root);

private:
    // None when the file exists but cannot be read.
    std::optional<Json> _readRoot() const;
    void _writeRoot(const Json &root) const;
    // Whether the stored sign-in gives `onlyForScope` (when one is given);
    // the scope it gives.
    QCoro::Task<std::optional<QString>> writableScope(std::optional<QString> onlyForScope) const;
    // Replaces the scope's entry with `listText` (a compact JSON list) as
    // its sessions, without building the tree of what it replaces.
    bool writeListText(const QString &scope, QByteArray listText, const QString &signedInScope) const;
    static QByteArray listTextOf(const QList<ChatSession> &sessions);
    QString nowText() const;

    const Clock &m_clock;
    Reader m_reader;
    QString m_file;
};

} // namespace zl
