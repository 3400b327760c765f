/*
 * Encrypts the sign-in token for storage and decrypts it again. On Windows DPAPI does the work and
 * manages the keys; elsewhere libsodium's secretbox does, with a key that storeKey gets from the
 * key store, or one from a key file when the store gives none. What the store answered is kept for
 * the process per store and key folder, so sealers on the same pair share it, and a call that
 * finds another one asking waits for it. Sealing may make a new key, unsealing does not, though
 * either may move the file's key into the store.
 */
#include "platform/token_sealer.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/key_store.h"
#include "platform/user_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <sodium.h>

#include <map>
#endif

namespace zl {

namespace {

QString &keyPlaceNotice()
{
    static QString notice;
    return notice;
}

// The first place reported in the process is the one told.
void reportKeyPlace(const QString &text)
{
    // Kept apart from the text, so that a later report stays ignored even after
    // takeKeyPlaceNotice() has emptied the notice.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    keyPlaceNotice() = text;
}

} // namespace

TokenSealer::TokenSealer() : TokenSealer(paths::tokenKeyDir(), KeyStore::system()) {}

TokenSealer::TokenSealer(QString keyDir, std::shared_ptr<KeyStore> store)
    : m_keyDir(std::move(keyDir)), m_store(std::move(store))
{
}

QString TokenSealer::keyFile() const
{
    return m_keyDir + QStringLiteral("/token.key");
}

QString TokenSealer::storeEntryName() const
{
    // One entry per key folder: a data folder of its own (ZLDK_DATA_DIR)
    // is a sign-in of its own.
    return QStringLiteral("token-key ") + QDir::cleanPath(QFileInfo(m_keyDir).absoluteFilePath());
}

QString TokenSealer::cacheId() const
{
    // The store's address is part of the id, so two stores used with the same folder do not share
    // an answer.
    return QString::number(quintptr(m_store.get()), 16) + QLatin1Char(' ') + storeEntryName();
}

QString TokenSealer::takeKeyPlaceNotice()
{
    // Hands the notice out once; the next call gets an empty string.
    return std::exchange(keyPlaceNotice(), QString());
}

#ifdef Q_OS_WIN

namespace {
const wchar_t kDescription[] = L"ZeltoLabDesk sign-in token";
}

QCoro::Task<QByteArray> TokenSealer::seal(QByteArray plain) const
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(plain.data())};
    DATA_BLOB out{0, nullptr};
    // With UI forbidden the call fails instead of showing a prompt.
    if (!CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw PlainError(QStringLiteral("Cannot protect the sign-in token (error %1)").arg(GetLastError()));
    // Copies the bytes, since the buffer belongs to the system and is released on the next line.
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    co_return sealed;
}

QCoro::Task<std::optional<TokenSealer::Unsealed>> TokenSealer::unseal(QByteArray sealed) const
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(sealed.data())};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        co_return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    // This buffer holds the plain token, so it is wiped before it is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    Unsealed result;
    result.plain = plain;
    co_return result;
}

void TokenSealer::retireKeyFile() const {}

// DPAPI manages its own keys, so there is none to hand out here.
QCoro::Task<std::optional<QByteArray>> TokenSealer::storeKey(bool) const
{
    co_return std::nullopt;
}

#else

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;

// What the key store answered for one key folder, kept for the process.
struct StoreAnswer {
    // "unavailable" is final for the process: storeKey does not ask such a store again. "missing"
    // means that the store answered but had no usable key, so a later call can still put one
    // there.
    enum class State { unasked, unavailable, missing, holds };
    State state = State::unasked;
    // Filled only in the state "holds".
    QByteArray key;
    // Set while one call asks the store; the others wait for it.
    std::optional<QFuture<void>> busy;
};

StoreAnswer &answerFor(const QString &id)
{
    // A map: the references handed out stay valid as entries are added.
    static std::map<QString, StoreAnswer> answers;
    return answers[id];
}

void initSodium()
{
    // Runs once; a failure is remembered, and each later call throws as well.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw PlainError(QStringLiteral("Cannot initialise the sealing library"));
}

std::optional<QByteArray> readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than a key has, so that a file that is too long is noticed and
    // refused instead of being cut to a key.
    QByteArray key = file.read(kKeySize + 1);
    if (key.size() != kKeySize) {
        sodium_memzero(key.data(), size_t(key.size()));
        return std::nullopt;
    }
    return key;
}

QByteArray newKey()
{
    QByteArray key(kKeySize, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

// The folder is narrowed to its owner before the key is written, because the file's own
// permissions are set only afterwards. If the write fails, the exception goes on to the caller, so
// nothing gets sealed with a key that was not kept.
QByteArray createKeyFile(const QString &dir, const QString &path)
{
    files::ensureDir(dir);
    QFile::setPermissions(dir, kOwnerOnlyDir);
    QByteArray key = newKey();
    try {
        files::writeAtomic(path, key);
    } catch (...) {
        sodium_memzero(key.data(), size_t(key.size()));
        throw;
    }
    QFile::setPermissions(path, kOwnerOnlyFile);
    return key;
}

// Expects the layout seal() writes: nonce, then MAC, then ciphertext. With 24 + 16 bytes of
// overhead, 60 sealed bytes give 20 plain ones. The caller must have checked that `sealed` is at
// least as long as the overhead, or the size below turns negative. A wrong key or changed bytes
// fail the MAC and give nullopt.
std::optional<QByteArray> openBox(const QByteArray &sealed, const QByteArray &key)
{
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES),
                                              nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    if (rc != 0)
        return std::nullopt;
    return plain;
}

// Ends the wait of the other callers however the asking ends.
class BusyGuard {
public:
    explicit BusyGuard(StoreAnswer &answer) : m_answer(answer)
    {
        m_promise.start();
        m_answer.busy = m_promise.future();
    }
    ~BusyGuard()
    {
        // Cleared before the promise finishes, so that a caller woken by it no longer finds this
        // wait.
        m_answer.busy.reset();
        m_promise.finish();
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    StoreAnswer &m_answer;
    QPromise<void> m_promise;
};

} // namespace

// Returns the store's key, or nullopt when the caller has to turn to the key file. `create`
// permits making a new key; without it a key can still move from the file into the store.
QCoro::Task<std::optional<QByteArray>> TokenSealer::storeKey(bool create) const
{
    const QString path = keyFile();
    if (!m_store) {
        reportKeyPlace(QStringLiteral("Sign-in token key: kept in the key file %1 (no secret service in this build)")
                           .arg(path));
        co_return std::nullopt;
    }
    const QString id = cacheId();
    // A loop, because another waiter may have started asking by the time this one resumes. The
    // future is copied, as the guard resets the original during the wait.
    while (answerFor(id).busy) {
        const QFuture<void> busy = *answerFor(id).busy;
        co_await busy;
    }
    StoreAnswer &answer = answerFor(id);
    // The optional made here: QCoro moves from an lvalue of another type
    // given to co_return, which would empty the kept key.
    if (answer.state == StoreAnswer::State::holds)
        co_return std::optional<QByteArray>(answer.key);
    if (answer.state == StoreAnswer::State::unavailable)
        co_return std::nullopt;
    // Nothing to move in and no leave to make a key, so the store need not be asked again. If a
    // key file has appeared since, the call goes on and moves it.
    if (answer.state == StoreAnswer::State::missing && !create && !QFileInfo::exists(path))
        co_return std::nullopt;

    // There is no co_await between the busy check and this line, so on one thread no other call
    // can slip in between. If the store throws, the guard still wakes the waiters, and the state
    // stays as it was for the next call to try again.
    const BusyGuard guard(answer);
    const QString name = storeEntryName();
    const auto giveUp = [&](const QString &why) {
        answer.state = StoreAnswer::State::unavailable;
        reportKeyPlace(QStringLiteral("Sign-in token key: %1 is not available (%2); kept in the key file %3")
                           .arg(m_store->description(), why, path));
    };
    // Skipped when an earlier call already found the entry missing.
    if (answer.state == StoreAnswer::State::unasked) {
        const KeyStore::Result read = co_await m_store->read(name);
        if (read.status == KeyStore::Status::unavailable) {
            giveUp(read.error);
            co_return std::nullopt;
        }
        if (read.status == KeyStore::Status::found && read.data.size() == kKeySize) {
            answer.state = StoreAnswer::State::holds;
            answer.key = read.data;
            reportKeyPlace(QStringLiteral("Sign-in token key: kept in %1").arg(m_store->description()));
            co_return std::optional<QByteArray>(answer.key);
        }
        // A damaged entry counts as none; a new key replaces it.
        answer.state = StoreAnswer::State::missing;
    }

    // The store answers and holds no key: the file's key moves in, or a new
    // one is made there.
    const std::optional<QByteArray> fromFile = readKey(path);
    if (!fromFile && !create)
        co_return std::nullopt;
    const QByteArray key = fromFile ? *fromFile : newKey();
    const KeyStore::Result written = co_await m_store->write(name, key);
    // The store reports a successful write as "found", too.
    if (written.status != KeyStore::Status::found) {
        giveUp(written.error.isEmpty() ? QStringLiteral("the key was not stored") : written.error);
        co_return std::nullopt;
    }
    if (fromFile) {
        // The file goes only once the store gives the key back.
        const KeyStore::Result check = co_await m_store->read(name);
        // On a mismatch the file stays in place, and giveUp makes it the source of the key for the
        // rest of the process.
        if (check.status != KeyStore::Status::found || check.data != key) {
            giveUp(QStringLiteral("the key stored could not be read back"));
            co_return std::nullopt;
        }
        QFile::remove(path);
    }
    // Set only after the write has succeeded, so the kept answer does not claim a key the store
    // refused.
    answer.state = StoreAnswer::State::holds;
    answer.key = key;
    reportKeyPlace(fromFile ? QStringLiteral("Sign-in token key: moved from the key file into %1")
                                  .arg(m_store->description())
                            : QStringLiteral("Sign-in token key: kept in %1").arg(m_store->description()));
    co_return std::optional<QByteArray>(key);
}

// The result is nonce, MAC and ciphertext in one array, 40 bytes longer than the plain text.
// Throws when the library cannot start or a needed key file cannot be written.
QCoro::Task<QByteArray> TokenSealer::seal(QByteArray plain) const
{
    initSodium();
    std::optional<QByteArray> fromStore = co_await storeKey(true);
    QByteArray key;
    if (fromStore) {
        key = *fromStore;
    } else {
        const QString path = keyFile();
        // A missing or damaged key is replaced; whatever it sealed was unreadable anyway.
        key = readKey(path).value_or(QByteArray());
        // Empty stands for both a missing file and one of the wrong size.
        if (key.isEmpty())
            key = createKeyFile(m_keyDir, path);
    }

    QByteArray out(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // Drawn anew for each call, because a nonce must not repeat under the same key. It is stored
    // in front, where openBox() looks for it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    // data() first detaches this array from bytes it shares, so the key kept in the StoreAnswer is
    // not zeroed with it.
    sodium_memzero(key.data(), size_t(key.size()));
    co_return out;
}

// Tries the store's key first and the file's key second. Every failure it handles itself ends in
// nullopt, be it a short input, a missing key or a box that does not open.
QCoro::Task<std::optional<TokenSealer::Unsealed>> TokenSealer::unseal(QByteArray sealed) const
{
    try {
        initSodium();
    } catch (const PlainError &) {
        co_return std::nullopt;
    }
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Guards the size computed in openBox().
    if (sealed.size() < overhead)
        co_return std::nullopt;
    std::optional<QByteArray> fromStore;
    try {
        fromStore = co_await storeKey(false);
    } catch (...) {
        // Unreadable is all the caller needs to know; the file's key may still open it.
    }
    if (fromStore) {
        auto plain = openBox(sealed, *fromStore);
        sodium_memzero(fromStore->data(), size_t(fromStore->size()));
        if (plain) {
            Unsealed result;
            result.plain = *plain;
            co_return result;
        }
    }
    // A token sealed while no store answered.
    auto fromFile = readKey(keyFile());
    if (!fromFile)
        co_return std::nullopt;
    auto plain = openBox(sealed, *fromFile);
    sodium_memzero(fromFile->data(), size_t(fromFile->size()));
    if (!plain)
        co_return std::nullopt;
    Unsealed result;
    result.plain = *plain;
    // True when the store did give a key but only the file's key opened the token; false when the
    // file's key was the only one at hand.
    result.underFileKey = fromStore.has_value();
    co_return result;
}

// Acts only when an earlier seal() or unseal() in this process has found or put a key in the
// store; before that the state is "unasked" and the file stays. A token still sealed under a
// differing file key cannot be opened afterwards, so it has to be sealed again first.
void TokenSealer::retireKeyFile() const
{
    if (!m_store || answerFor(cacheId()).state != StoreAnswer::State::holds)
        return;
    QFile::remove(keyFile());
}

#endif

} // namespace zl
