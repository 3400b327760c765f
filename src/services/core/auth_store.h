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
    // earlier version is read and the file rewritten sealed at once.
    QCoro::Task<AuthState> load() const;
    // Throws PlainError when the token cannot be sealed or the file written.
    QCoro::Task<> save(AuthState state) const;
    // Deletes the file when it exists; throws PlainError when that fails.
    QCoro::Task<> clear() const;

private:
    static QString authFile();
    static AuthState loadFromFile(bool *holdsPlainToken);
    static void saveToFile(const AuthState &state);
};

} // namespace zl
