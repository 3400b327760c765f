#include "platform/key_store.h"
#include "platform/token_sealer.h"
#include "test_support.h"
#include "wait_for.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;

namespace {

KeyStore::Result result(KeyStore::Status status, const QByteArray &data, const QString &error)
{
    return KeyStore::Result{status, data, error};
}

// A key store in memory, answering as told, a moment later as another
// process would.
class FakeKeyStore : public KeyStore {
public:
    enum class Mode { answers, unavailable, refusesWrites, losesWrites };
    explicit FakeKeyStore(Mode mode = Mode::answers) : mode(mode) {}

    QString description() const override { return QStringLiteral("the fake store"); }

    QCoro::Task<Result> read(QString name) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (mode == Mode::unavailable)
            co_return result(Status::unavailable, {}, QStringLiteral("no bus"));
        if (!entries.contains(name))
            co_return result(Status::missing, {}, {});
        co_return result(Status::found, entries.value(name), {});
    }

    QCoro::Task<Result> write(QString name, QByteArray data) override
    {
        ++writes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (mode == Mode::unavailable || mode == Mode::refusesWrites)
            co_return result(Status::unavailable, {}, QStringLiteral("refused"));
        if (mode != Mode::losesWrites)
            entries.insert(name, data);
        co_return result(Status::found, {}, {});
    }

    Mode mode;
    QHash<QString, QByteArray> entries;
    int reads = 0;
    int writes = 0;
};

std::optional<TokenSealer::Unsealed> unseal(const TokenSealer &sealer, const QByteArray &sealed)
{
    return test::waitFor(sealer.unseal(sealed));
}

} // namespace

// The sealing key in a key store (the desktop's secret service) where one
// answers, in the key file where none does, and moved from the file into the
// store once one answers.
class TokenKeyStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_folders = 0;

    QString freshKeyDir() { return m_tmp.path() + QStringLiteral("/keys-%1").arg(++m_folders); }

    // A token sealed under the key file alone, as while no store answered.
    QByteArray sealedUnderFile(const QString &keyDir, const QByteArray &plain)
    {
        return test::waitFor(TokenSealer(keyDir).seal(plain));
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // No store answers: the key file as before, the store asked once in the
    // process, and the error log told which.
    void fallsBackToTheKeyFile()
    {
        auto store = std::make_shared<FakeKeyStore>(FakeKeyStore::Mode::unavailable);
        const QString keyDir = freshKeyDir();
        const TokenSealer sealer(keyDir, store);
        const QByteArray sealed = test::waitFor(sealer.seal("tok-fallback"));
        QVERIFY(QFileInfo::exists(sealer.keyFile()));
        const auto opened = unseal(sealer, sealed);
        QVERIFY(opened);
        QCOMPARE(opened->plain, QByteArray("tok-fallback"));
        QVERIFY(!opened->underFileKey);
        QCOMPARE(unseal(TokenSealer(keyDir, store), sealed)->plain, QByteArray("tok-fallback"));
        QCOMPARE(store->reads, 1);
        QCOMPARE(store->writes, 0);

        const QString notice = TokenSealer::takeKeyPlaceNotice();
        QVERIFY2(notice.contains(QStringLiteral("the fake store is not available (no bus)")), qPrintable(notice));
        QVERIFY(notice.contains(sealer.keyFile()));
        QVERIFY(!notice.contains(QStringLiteral("tok-")));
        // Once only.
        test::waitFor(TokenSealer(freshKeyDir(), std::make_shared<FakeKeyStore>()).seal("x"));
        QCOMPARE(TokenSealer::takeKeyPlaceNotice(), QString());
    }

    // A store that answers holds the key; no file is made, and a copy of
    // the key folder alone opens nothing.
    void keyInTheStore()
    {
        auto store = std::make_shared<FakeKeyStore>();
        const TokenSealer sealer(freshKeyDir(), store);
        const QByteArray sealed = test::waitFor(sealer.seal("tok-store"));
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
        QCOMPARE(store->entries.value(sealer.storeEntryName()).size(), 32);
        QCOMPARE(unseal(sealer, sealed)->plain, QByteArray("tok-store"));
        QVERIFY(!unseal(TokenSealer(sealer.keyFile().section(u'/', 0, -2)), sealed));
        // The answer is kept: one read, one write for all of it.
        test::waitFor(sealer.seal("again"));
        QCOMPARE(store->reads, 1);
        QCOMPARE(store->writes, 1);
    }

    // A key file from before, the store answering and empty: the key moves
    // into the store, the file goes, the token sealed under it still opens.
    void movesTheFileKeyIntoTheStore()
    {
        const QString keyDir = freshKeyDir();
        const QByteArray sealed = sealedUnderFile(keyDir, "tok-moved");
        QFile keyFile(keyDir + QStringLiteral("/token.key"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray fileKey = keyFile.readAll();
        keyFile.close();

        auto store = std::make_shared<FakeKeyStore>();
        const TokenSealer sealer(keyDir, store);
        const auto opened = unseal(sealer, sealed);
        QVERIFY(opened);
        QCOMPARE(opened->plain, QByteArray("tok-moved"));
        QVERIFY(!opened->underFileKey);
        QCOMPARE(store->entries.value(sealer.storeEntryName()), fileKey);
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
        // Later seals use it.
        QCOMPARE(unseal(sealer, test::waitFor(sealer.seal("next")))->plain, QByteArray("next"));
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
    }

    // The store does not take the key, or loses it: the file stays, the
    // token opens from it.
    void moveThatFailsKeepsTheFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("write refused") << int(FakeKeyStore::Mode::refusesWrites);
        QTest::newRow("write lost") << int(FakeKeyStore::Mode::losesWrites);
    }
    void moveThatFailsKeepsTheFile()
    {
        QFETCH(int, mode);
        const QString keyDir = freshKeyDir();
        const QByteArray sealed = sealedUnderFile(keyDir, "tok-kept");
        auto store = std::make_shared<FakeKeyStore>(FakeKeyStore::Mode(mode));
        const TokenSealer sealer(keyDir, store);
        QCOMPARE(unseal(sealer, sealed)->plain, QByteArray("tok-kept"));
        QVERIFY(QFileInfo::exists(sealer.keyFile()));
        // And the sealer stays with the file for the process.
        QCOMPARE(unseal(sealer, test::waitFor(sealer.seal("n")))->plain, QByteArray("n"));
        sealer.retireKeyFile();
        QVERIFY(QFileInfo::exists(sealer.keyFile()));
    }

    // The store holds a key and a key file was made since (a run where no
    // store answered): both open, the file's token is marked for sealing
    // anew, and once it is, the file goes.
    void fileKeyBesideTheStoresKey()
    {
        const QString keyDir = freshKeyDir();
        auto store = std::make_shared<FakeKeyStore>();
        const TokenSealer sealer(keyDir, store);
        const QByteArray underStore = test::waitFor(sealer.seal("tok-old"));
        const QByteArray underFile = sealedUnderFile(keyDir, "tok-new");
        QVERIFY(QFileInfo::exists(sealer.keyFile()));

        QVERIFY(!unseal(sealer, underStore)->underFileKey);
        const auto opened = unseal(sealer, underFile);
        QVERIFY(opened);
        QCOMPARE(opened->plain, QByteArray("tok-new"));
        QVERIFY(opened->underFileKey);

        const QByteArray resealed = test::waitFor(sealer.seal(opened->plain));
        sealer.retireKeyFile();
        QVERIFY(!QFileInfo::exists(sealer.keyFile()));
        QCOMPARE(unseal(sealer, resealed)->plain, QByteArray("tok-new"));
        QVERIFY(!unseal(sealer, underFile));
    }

    // Many callers at once (every request reads the sign-in): one question
    // to the store, one key for all.
    void concurrentCallersShareOneAnswer()
    {
        auto store = std::make_shared<FakeKeyStore>();
        const TokenSealer sealer(freshKeyDir(), store);
        auto first = sealer.seal("a");
        auto second = sealer.seal("b");
        const QByteArray a = test::waitFor(std::move(first));
        const QByteArray b = test::waitFor(std::move(second));
        QCOMPARE(store->writes, 1);
        QCOMPARE(unseal(sealer, a)->plain, QByteArray("a"));
        QCOMPARE(unseal(sealer, b)->plain, QByteArray("b"));
    }
};

ZLDK_TEST_GUILESS_MAIN(TokenKeyStoreTest)
#include "test_token_key_store.moc"
