/*
 * Seals and unseals tokens with a key held by the desktop's secret service and checks that no key
 * file stays on disk. `initTestCase` gets the system key store and probes it; when it skips, the
 * other tests do not run, so they use the store without a null check. Each test takes a key
 * directory of its own, which keeps its sealer apart from the others. The last test goes through
 * the sign-in store, which finds that directory by an environment variable.
 */
#include "platform/key_store.h"
#include "platform/secret_service_key_store.h"
#include "platform/token_sealer.h"
#include "scoped_data_dir.h"
#include "services/core/auth_store.h"
#include "test_support.h"
#include "wait_for.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace zl;

// The sealing key in the desktop's real secret service. Needs one on the
// session bus (CTest runs it inside with_keyring.sh); skips without.
class SecretServiceKeyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Null when the build has no secret service client. It is shared with the sealers that the
    // tests make.
    std::shared_ptr<KeyStore> m_store;

    // Only a new path under the temporary directory; nothing is created there.
    QString freshKeyDir() { return m_tmp.path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128); }

    // What the service holds for `sealer`, asked anew (not the sealer's memory).
    KeyStore::Result storedFor(const TokenSealer &sealer)
    {
        SecretServiceKeyStore direct;
        return test::waitFor(direct.read(sealer.storeEntryName()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_store = KeyStore::system();
        if (!m_store)
            QSKIP("this build has no secret service client (QtKeychain was not found)");
        // The name holds this run's temporary path, so no entry of that name is expected: a
        // working service answers `missing`, which is told apart from `unavailable`.
        const KeyStore::Result probe = test::waitFor(m_store->read(QStringLiteral("probe ") + m_tmp.path()));
        if (probe.status == KeyStore::Status::unavailable)
            QSKIP(qPrintable(QStringLiteral("no secret service answers on the session bus (%1); "
                                            "CTest runs this inside tests/platform/with_keyring.sh")
                                 .arg(probe.error)));
        QCOMPARE(probe.status, KeyStore::Status::missing);
    }

    void sealsWithTheServicesKey()
    {
        const TokenSealer sealer(freshKeyDir(), m_store);
        const QByteArray sealed = test::waitFor(sealer.seal("tok-keyring"));
        // Sealing has needed a key by now, so the lack of a file shows that the key went to the
        // service.
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
        const KeyStore::Result stored = storedFor(sealer);
        QCOMPARE(stored.status, KeyStore::Status::found);
        QCOMPARE(stored.data.size(), 32);
        QCOMPARE(test::waitFor(sealer.unseal(sealed))->plain, QByteArray("tok-keyring"));
    }

    void movesTheKeyFileIn()
    {
        const QString keyDir = freshKeyDir();
        // A sealer without a store writes its key to a file. It is a temporary, so the next sealer
        // has to find the key by itself.
        const QByteArray sealed = test::waitFor(TokenSealer(keyDir).seal("tok-moved"));
        const TokenSealer sealer(keyDir, m_store);
        // Building the sealer moves nothing yet; the file goes when the key is first used, by the
        // unseal below. The check has to stay ahead of it.
        QVERIFY(QFileInfo::exists(sealer.keyFile()));
        QCOMPARE(test::waitFor(sealer.unseal(sealed))->plain, QByteArray("tok-moved"));
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
        QCOMPARE(storedFor(sealer).status, KeyStore::Status::found);
    }

    // Through the sign-in store as the client uses it: no key file anywhere.
    void signInStoreKeepsNoKeyFile()
    {
        test::ScopedDataDir data;
        const QString keyDir = freshKeyDir();
        // The stores and the sealer below are built without a directory, so the variable has to be
        // set before them.
        qputenv("ZLDK_KEY_DIR", keyDir.toLocal8Bit());
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-keyring-store"), QStringLiteral("alice")}));
        QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("auth.json"))));
        QVERIFY(!QFileInfo::exists(TokenSealer().keyFile()));
        // A new AuthStore loads what another one saved, so the token has to come back through the
        // sealed file.
        QCOMPARE(test::waitFor(AuthStore().load()).token, std::optional<QString>(QStringLiteral("tok-keyring-store")));
        // Unset again so that the directory does not carry over into later code of this process.
        qunsetenv("ZLDK_KEY_DIR");
    }
};

ZLDK_TEST_GUILESS_MAIN(SecretServiceKeyTest)
#include "test_secret_service_key.moc"
