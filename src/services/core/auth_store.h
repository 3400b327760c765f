#pragma once

#include "services/core/auth_state.h"

#include <QCoroTask>
#include <QString>

namespace zl {

// Keeps the sign-in in "auth.json" of the per-user folder: the user name in
// plain, the token only sealed (TokenSealer) under "token_sealed_v1".
// Stateless: every call reads the file again.
class AuthStore {
public:
    // Never fails; a damaged file, an unexpected shape or a token sealed for
    // another user or machine read as signed out. A plain token left by an
    // earlier version, or one sealed under a key file that the secret
    // service has since replaced, is read and the file rewritten sealed
    // (under the service's key) at once.
    QCoro::Task<AuthState> load() const;
    // Throws PlainError when the token cannot be sealed or the file written.
    QCoro::Task<> save(AuthState state) const;
    // Deletes the file when it exists; throws PlainError when that fails.
    QCoro::Task<> clear() const;

private:
    struct Loaded {
        AuthState state;
        // Held in a form that must not stay: a plain token, or sealed under
        // a key file the secret service has replaced.
        bool needsRewrite = false;
    };
    static QString authFile();
    static QCoro::Task<Loaded> loadFromFile();
    static QCoro::Task<> saveToFile(AuthState state);
};

} // namespace zl
