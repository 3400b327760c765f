#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zl {

class KeyStore;

// Seals small secrets (the sign-in token) so that only the same user on the
// same machine can read them back.
// - Windows: DPAPI, scoped to the current user.
// - Elsewhere: libsodium crypto_secretbox (random nonce in front of the box)
//   under a random 32-byte key. The key is kept in the key store (the
//   desktop's secret service) when one answers, so that a copy of the home
//   folder does not open the token; else in "token.key", mode 0600, inside
//   a 0700 folder of its own (paths::tokenKeyDir() unless given). A key
//   found in the file while the store answers and holds none is moved into
//   the store. The store is asked once per process and key folder; its
//   answer is kept in memory for the process.
class TokenSealer {
public:
    // The key folder of the per-user data and the system's key store.
    TokenSealer();
    // `store` none: the key file only.
    explicit TokenSealer(QString keyDir, std::shared_ptr<KeyStore> store = nullptr);

    struct Unsealed {
        QByteArray plain;
        // Opened with the key file's key while the store holds another one:
        // seal it anew and then retireKeyFile(), so that the file's key
        // opens nothing current.
        bool underFileKey = false;
    };

    // Throws PlainError when no key can be made or stored.
    QCoro::Task<QByteArray> seal(QByteArray plain) const;
    // None for anything that was not sealed by this user's key: tampered,
    // truncated, another key, or no key at all. Never fails.
    QCoro::Task<std::optional<Unsealed>> unseal(QByteArray sealed) const;
    // Deletes the key file when the store holds the key in use; call once
    // the secret sealed anew is stored.
    void retireKeyFile() const;

    QString keyFile() const;
    // The entry's name in the key store.
    QString storeEntryName() const;

    // Where the key is kept, told the first time in a process it is known
    // (for the error log); empty after that and before.
    static QString takeKeyPlaceNotice();

private:
    QCoro::Task<std::optional<QByteArray>> storeKey(bool create) const;
    QString cacheId() const;

    QString m_keyDir;
    std::shared_ptr<KeyStore> m_store;
};

} // namespace zl
