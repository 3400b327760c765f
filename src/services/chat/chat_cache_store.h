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

    explicit ChatCacheStore(const Clock &clock = Clock::system(), Reader reader = {});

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

    QCoro::Task<QString> _scopeKey() const;
    static QString scopeKeyOf(const AuthState &state);
    // 64-bit FNV-1a of the UTF-8 bytes, as signed lower-case hexadecimal
    // padded with "0" on the left to 16 characters.
    static QString _stableFingerprint(const QString &text);
    static QString _cacheFile();

    // The root of the file's bytes: {} for invalid JSON or a value that is
    // no object.
    static Json decodeRoot(const QByteArray &bytes);
    // Takes the scope's saved sessions out of `root` (moved, not copied: a
    // cache holds megabytes).
    static QList<Json> sessionsOfScope(Json root, const QString &scope);
    static QByteArray encodeRoot(const Json &root);

private:
    struct Writable {
        QString scope;
        Json root;
    };
    // The current scope and the file's root; none when the scope is not the
    // expected one or the file exists but cannot be read.
    QCoro::Task<std::optional<Writable>> openForWrite(std::optional<QString> onlyForScope) const;
    // None when the file exists but cannot be read.
    std::optional<Json> _readRoot() const;
    static void _writeRoot(const Json &root);
    // Replaces the scope's entry with `listText` (a compact JSON list) as
    // its sessions, without building the tree of what it replaces.
    QCoro::Task<bool> saveListText(QByteArray listText, std::optional<QString> onlyForScope) const;
    QString nowText() const;

    const Clock &m_clock;
    Reader m_reader;
};

} // namespace zl
