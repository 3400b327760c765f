#include "test_data_root.h"
#include "test_paths.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;

namespace {

// The tokens and passwords the tests hand to the client, taken from the
// tests' own sources so that a new test's secret is looked for too; and any
// token the stand-in platform issues at sign-in ("tok-" + 32 hex digits).
QSet<QByteArray> testSecrets()
{
    const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("\"(tok-[^\"\\s]{2,})\"")),
        QRegularExpression(QStringLiteral("[Pp]assword\\(QStringLiteral\\(\"([^\"]{6,})\"\\)")),
        QRegularExpression(QStringLiteral("passwordField\\(\\), QStringLiteral\\(\"([^\"]{6,})\"\\)")),
        QRegularExpression(QStringLiteral("\\{\"password\", \"([^\"]{6,})\"\\}")),
    };
    QSet<QByteArray> secrets{"demo123456"};
    QDirIterator it(test::sourceDir() + QStringLiteral("/tests"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression &p : patterns) {
            for (auto m = p.globalMatch(text); m.hasNext();) {
                const QByteArray secret = m.next().captured(1).trimmed().toUtf8();
                // Prefixes built on at run time ("tok-round-" + n) are looked for as they are.
                if (secret.size() >= 6)
                    secrets.insert(secret);
            }
        }
    }
    return secrets;
}

const QRegularExpression kIssuedToken(QStringLiteral("tok-[0-9a-f]{32}"));

// "<file>: <secret>" for every secret found in the clear in a file below `dir`.
QStringList findSecrets(const QString &dir, const QSet<QByteArray> &secrets)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(": cannot be read");
            continue;
        }
        const QByteArray bytes = f.readAll();
        for (const QByteArray &secret : secrets) {
            if (bytes.contains(secret))
                found << path + QStringLiteral(": ") + QString::fromUtf8(secret);
        }
        const auto issued = kIssuedToken.match(QString::fromLatin1(bytes));
        if (issued.hasMatch())
            found << path + QStringLiteral(": ") + issued.captured(0);
    }
    return found;
}

constexpr QFileDevice::Permissions kGroupAndOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
    QFileDevice::WriteOther | QFileDevice::ExeOther;

// "<path>: open to other users" for `dir` and every folder (and, with
// `files`, every file) below it that its group or other users may use.
QStringList findOpenRights(const QString &dir, bool files = true)
{
    QStringList found;
    const auto check = [&](const QFileInfo &info) {
        if (!files && !info.isDir())
            return;
        if (!info.isSymLink() && (info.permissions() & kGroupAndOthers))
            found << info.absoluteFilePath() + QStringLiteral(": open to other users");
    };
    check(QFileInfo(dir));
    // "<folder>/.": the folder alone.
    if (dir.endsWith(QStringLiteral("/.")))
        return found;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        check(it.fileInfo());
    }
    return found;
}

// The per-user folders below `root`: the tests' own (each folder of
// "data-dirs" itself and the web profiles' folders in it, which only the
// client makes; tests plant damaged and older files and blocking folders in
// the rest themselves); and the default ones ("zldk" and its key folder
// wherever the application-support folder put them under "xdg-data"),
// where only the client writes, judged whole.
QList<std::pair<QString, bool>> perUserFolders(const QString &root)
{
    QList<std::pair<QString, bool>> folders;
    const QDir dataDirs(root + QStringLiteral("/data-dirs"));
    for (const QString &name : dataDirs.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = dataDirs.filePath(name);
        if (QFileInfo(folder).permissions() & kGroupAndOthers)
            folders.append({folder + QStringLiteral("/."), false});
        if (QFileInfo(folder + QStringLiteral("/web")).isDir())
            folders.append({folder + QStringLiteral("/web"), false});
    }
    QDirIterator it(root + QStringLiteral("/xdg-data"), {QStringLiteral("zldk"), QStringLiteral("zldk-keys")},
                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append({it.next(), true});
    return folders;
}

} // namespace

// Runs after every other test of a CTest run (the cleanup of the "test_data"
// fixture) and looks through everything the run left under its data root:
// the per-user folders of the tests, the default per-user folder, leftover
// temporary files and the error log of every test process. No test token or
// password may be there in the clear, and no per-user folder or file may be
// open to other users of the machine.
class NoSecretsLeftTest : public QObject {
    Q_OBJECT

    QSet<QByteArray> m_secrets;

private slots:
    void initTestCase()
    {
        m_secrets = testSecrets();
        // The harvest works: secrets the tests are known to use are in it.
        QVERIFY(m_secrets.contains("tok-demo"));
        QVERIFY(m_secrets.contains("demo123456"));
    }

    void scannerFindsPlantedSecret()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("a/b")));
        QFile f(dir.filePath(QStringLiteral("a/b/auth.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"token\": \"tok-demo\", \"x\": \"tok-0123456789abcdef0123456789abcdef\"}");
        f.close();
        const QStringList found = findSecrets(dir.path(), m_secrets);
        QCOMPARE(found.size(), 2);
        QVERIFY(found.join(u'\n').contains(QStringLiteral("auth.json: tok-demo")));
    }

    void runLeftNoSecret_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("per-user folders of the tests") << QStringLiteral("data-dirs");
        QTest::newRow("default per-user folder") << QStringLiteral("xdg-data");
        QTest::newRow("temporary files") << QStringLiteral("tmp");
        QTest::newRow("error logs") << QStringLiteral("error-logs");
    }
    void runLeftNoSecret()
    {
        QFETCH(QString, folder);
        const QString root = test::testDataRoot();
        if (root.isEmpty())
            QSKIP("ZLDK_TEST_DATA_ROOT is not set: run through CTest");
        const QStringList found = findSecrets(root + QLatin1Char('/') + folder, m_secrets);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void scannerFindsOpenRights()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("data-dirs/t-1/web/sub")));
        QDir().mkpath(dir.filePath(QStringLiteral("xdg-data/org/app/zldk")));
        QFile f(dir.filePath(QStringLiteral("xdg-data/org/app/zldk/history.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("data-dirs/t-1/web/sub")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
        QStringList found;
        for (const auto &[folder, files] : perUserFolders(dir.path()))
            found << findOpenRights(folder, files);
        const QString text = found.join(u'\n');
        QVERIFY2(text.contains(QStringLiteral("zldk/history.json")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("t-1/web/sub")), qPrintable(text));
    }

    // What the client kept for its users during the run is theirs only.
    void perUserFoldersPrivate()
    {
        const QString root = test::testDataRoot();
        if (root.isEmpty())
            QSKIP("ZLDK_TEST_DATA_ROOT is not set: run through CTest");
        QStringList found;
        for (const auto &[folder, files] : perUserFolders(root))
            found << findOpenRights(folder, files);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

ZLDK_TEST_GUILESS_MAIN(NoSecretsLeftTest)
#include "test_no_secrets_left.moc"
