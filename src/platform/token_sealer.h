#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zl {

// Seals small secrets (the sign-in token) so that only the same user on the
// same machine can read them back.
// - Windows: DPAPI, scoped to the current user.
// - Elsewhere: libsodium crypto_secretbox (random nonce in front of the box)
//   under a random 32-byte key kept in "token.key", mode 0600, inside a 0700
//   folder of its own (paths::tokenKeyDir() unless given).
class TokenSealer {
public:
    TokenSealer();
    explicit TokenSealer(QString keyDir);

    // Throws PlainError when no key can be made or stored.
    QByteArray seal(const QByteArray &plain) const;
    // None for anything that was not sealed by this user's key: tampered,
    // truncated, another key, or no key at all.
    std::optional<QByteArray> unseal(const QByteArray &sealed) const;

    QString keyFile() const;

private:
    QString m_keyDir;
};

} // namespace zl
