#include "platform/errors.h"
#include "platform/json.h"
#include "platform/json_file.h"
#include "scoped_data_dir.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "test_support.h"
#include "wait_for.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <optional>

using namespace zl;

namespace {

// Runs the child until it reports its first complete write, lets it go on for
// `runMs`, kills it with SIGKILL and gives the last round it reported.
std::optional<qint64> runAndKill(const QString &mode, const QString &dir, int runMs, QString *why)
{
    QProcess child;
    child.setProgram(QStringLiteral(ZLDK_STORE_WRITE_LOOP));
    child.setArguments({mode, dir});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(10000)) {
        *why = QStringLiteral("child did not start: ") + child.errorString();
        return std::nullopt;
    }
    QByteArray out;
    const QDeadlineTimer firstWrite(30000);
    while (!out.contains('\n') && !firstWrite.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    if (!out.contains('\n')) {
        *why = QStringLiteral("child wrote nothing within 30 s");
        child.kill();
        child.waitForFinished(10000);
        return std::nullopt;
    }
    QThread::msleep(runMs);
    child.kill();   // SIGKILL
    if (!child.waitForFinished(10000)) {
        *why = QStringLiteral("child did not end after SIGKILL");
        return std::nullopt;
    }
    out += child.readAllStandardOutput();
    // The last complete "done <n>" line.
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].startsWith("done "))
            return lines[i].mid(5).toLongLong();
    }
    *why = QStringLiteral("no complete report in: ") + QString::fromLatin1(out);
    return std::nullopt;
}

// Files beside the store files.
int strayFiles(const QString &dir, const QStringList &expected)
{
    int stray = 0;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        stray += expected.contains(name) ? 0 : 1;
    return stray;
}

} // namespace

// A child process rewrites one store file in a loop and is killed with
// SIGKILL at random moments: afterwards the file always reads as the value of
// the last round the child finished or of the round after it, never as half a
// file (which every store would read as defaults or as signed out).
class CrashConsistencyTest : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesWholeFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("maxRunMs");
        // The large file takes long enough to write that most kills land inside a write.
        QTest::newRow("config.json through AppConfigStore") << QStringLiteral("config") << 30 << 40;
        QTest::newRow("auth.json through AuthStore") << QStringLiteral("auth") << 30 << 40;
        QTest::newRow("4 MiB file through writeAtomic") << QStringLiteral("large") << 50 << 150;
    }
    void killedWriterLeavesWholeFile()
    {
        QFETCH(QString, mode);
        QFETCH(int, rounds);
        QFETCH(int, maxRunMs);
        test::ScopedDataDir data;
        qputenv("HOME", data.path().toLocal8Bit());   // no older copy outside this folder
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        qInfo("seed %u", seed);

        const QStringList storeFiles{"config.json", "auth.json", "large.json"};
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1 (seed %2)").arg(round).arg(seed);
            QString why;
            const std::optional<qint64> last = runAndKill(mode, data.path(), int(random.bounded(maxRunMs + 1)), &why);
            QVERIFY2(last, qPrintable(context + ": " + why));
            const qint64 done = *last;

            qint64 found = -1;
            if (mode == u"config") {
                const AppConfig config = test::waitFor(AppConfigStore().load());
                const QString prefix = QStringLiteral("https://c.example/round/");
                QVERIFY2(config.competitionSpecialUrl.startsWith(prefix),
                         qPrintable(context + ": config reads as defaults"));
                found = config.competitionSpecialUrl.mid(prefix.size()).toLongLong();
                QCOMPARE(config.themeMode, found % 2 ? QStringLiteral("dark") : QStringLiteral("light"));
            } else if (mode == u"auth") {
                const AuthState auth = test::waitFor(AuthStore().load());
                QVERIFY2(auth.token && auth.username, qPrintable(context + ": reads as signed out"));
                QVERIFY(auth.token->startsWith(QStringLiteral("tok-round-")));
                found = auth.token->mid(10).toLongLong();
                QCOMPARE(*auth.username, QStringLiteral("user-") + QString::number(found));
            } else {
                std::optional<Json> value;
                try {
                    value = files::readJsonStrict(data.filePath(QStringLiteral("large.json")));
                } catch (const std::exception &e) {
                    QFAIL(qPrintable(context + ": " + describeError(e)));
                }
                QVERIFY2(value && value->is_object(), qPrintable(context));
                found = json::integer(*value, "round");
                QCOMPARE(json::integer(*value, "end"), found);
                QCOMPARE(json::string(*value, "fill").size(), 4 * 1024 * 1024);
            }
            QVERIFY2(found == done || found == done + 1,
                     qPrintable(context + QStringLiteral(": file holds round %1, child finished %2").arg(found).arg(done)));
        }
        // A write cut short may leave its temporary file behind (none where the
        // system writes through an unnamed temporary file); the stores never read it.
        qInfo("%s: %d kills, %d stray files left", qPrintable(mode), rounds, strayFiles(data.path(), storeFiles));
    }
};

ZLDK_TEST_GUILESS_MAIN(CrashConsistencyTest)
#include "test_crash_consistency.moc"
