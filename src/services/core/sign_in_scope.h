#pragma once

#include "services/core/auth_state.h"

#include <QObject>
#include <QString>

namespace zl {

// The sign-in that per-user state held in memory belongs to. Every read and
// change of the stored sign-in passes through AuthStore, which reports it
// here; holders of per-user state (the environment and workspace caches, the
// search index, ...) key their entries by userKey() and drop the previous
// user's data on changed(), so one user's state never reaches the next.
class SignInScope : public QObject {
    Q_OBJECT
public:
    static SignInScope &instance();

    // An opaque key of the signed-in user, empty when signed out. It is a
    // digest of the token, so a new sign-in of the same account is a new
    // scope too; the token itself is never kept here.
    QString userKey() const { return m_userKey; }

    // The key `state` belongs to.
    static QString keyOf(const AuthState &state);

    // Takes the sign-in as stored now; announces changed() when its key
    // differs from the one held.
    void observe(const AuthState &state);

    // Empties `cache` (anything with clear()) at every change from now on,
    // for a cache shared by all users. True, for a static's initialiser.
    template <typename Cache>
    static bool clearOnChange(Cache &cache)
    {
        connect(&instance(), &SignInScope::changed, &instance(), [&cache] { cache.clear(); });
        return true;
    }

signals:
    void changed(const QString &previousKey, const QString &currentKey);

private:
    SignInScope() = default;
    QString m_userKey;
};

} // namespace zl
