/*
 * Derives a short key from the stored sign-in and announces when it changes.
 */
#include "services/core/sign_in_scope.h"

#include "platform/text.h"

#include <QCryptographicHash>

namespace zl {

SignInScope &SignInScope::instance()
{
    static SignInScope scope;
    return scope;
}

QString SignInScope::keyOf(const AuthState &state)
{
    if (!state.isLoggedIn())
        return QString();
    // The key is the first 16 of the digest's 32 bytes, as 32 hex digits.
    const QByteArray digest =
        QCryptographicHash::hash(trimText(*state.token).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32));
}

void SignInScope::observe(const AuthState &state)
{
    const QString key = keyOf(state);
    if (key == m_userKey)
        return;
    const QString previous = m_userKey;
    // Stored before the signal, so a slot that calls userKey() gets the new key.
    m_userKey = key;
    emit changed(previous, key);
}

} // namespace zl
