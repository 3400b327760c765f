#include "platform/token_sealer.h"

#include "platform/errors.h"
#include "platform/user_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <sodium.h>
#endif

namespace zl {

TokenSealer::TokenSealer() : m_keyDir(paths::tokenKeyDir()) {}

TokenSealer::TokenSealer(QString keyDir) : m_keyDir(std::move(keyDir)) {}

QString TokenSealer::keyFile() const
{
    return m_keyDir + QStringLiteral("/token.key");
}

#ifdef Q_OS_WIN

namespace {
const wchar_t kDescription[] = L"ZeltoLabDesk sign-in token";
}

QByteArray TokenSealer::seal(const QByteArray &plain) const
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw PlainError(QStringLiteral("Cannot protect the sign-in token (error %1)").arg(GetLastError()));
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> TokenSealer::unseal(const QByteArray &sealed) const
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.constData()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

#else

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void initSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw PlainError(QStringLiteral("Cannot initialise the sealing library"));
}

std::optional<QByteArray> readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != qsizetype(crypto_secretbox_KEYBYTES)) {
        sodium_memzero(key.data(), size_t(key.size()));
        return std::nullopt;
    }
    return key;
}

QByteArray createKey(const QString &dir, const QString &path)
{
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        throw PlainError(QStringLiteral("Creation failed, path = '%1'").arg(dir));
    QFile::setPermissions(dir, kOwnerOnlyDir);

    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlainError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
    // The temporary file gets owner-only rights before the key is in it.
    file.setPermissions(kOwnerOnlyFile);
    if (file.write(key) != key.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        sodium_memzero(key.data(), size_t(key.size()));
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, why));
    }
    QFile::setPermissions(path, kOwnerOnlyFile);
    return key;
}

} // namespace

QByteArray TokenSealer::seal(const QByteArray &plain) const
{
    initSodium();
    const QString path = keyFile();
    // A missing or damaged key is replaced; whatever it sealed was unreadable anyway.
    QByteArray key = readKey(path).value_or(QByteArray());
    if (key.isEmpty())
        key = createKey(m_keyDir, path);

    QByteArray out(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return out;
}

std::optional<QByteArray> TokenSealer::unseal(const QByteArray &sealed) const
{
    try {
        initSodium();
    } catch (const PlainError &) {
        return std::nullopt;
    }
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < overhead)
        return std::nullopt;
    auto key = readKey(keyFile());
    if (!key)
        return std::nullopt;

    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES),
                                              nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    if (rc != 0)
        return std::nullopt;
    return plain;
}

#endif

} // namespace zl
