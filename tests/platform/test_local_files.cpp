/*
 * Runs the local file helpers, the time stamp functions and the token sealer against real files in
 * one temporary folder. Small helpers prepare and inspect files through plain Qt calls, so a
 * result is not checked with the code that produced it. The tests share that folder but work under
 * different names in it, and the environment variables that choose the data and key folders are
 * cleared before each test. The time stamp checks depend on the zone set once at the start.
 * Sealing and unsealing are asynchronous and are waited for in place.
 */
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/json_file.h"
#include "platform/timestamps.h"
#include "platform/token_sealer.h"
#include "platform/user_paths.h"
#include "test_support.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace zl;

namespace {

// Plain, non-atomic write for preparing a test's files, with missing parent folders made first. A
// failed QVERIFY returns from this helper only; the calling test runs on, though it is marked as
// failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The rights as the familiar octal number: owner, group, others.
int modeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const auto bit = [&](QFileDevice::Permission flag, int value) { return p.testFlag(flag) ? value : 0; };
    // Built from the Owner flags, as Qt's User flags speak of the current user instead. A file its
    // owner may read and write gives 0400 | 0200 = 0600.
    return bit(QFileDevice::ReadOwner, 0400) | bit(QFileDevice::WriteOwner, 0200) | bit(QFileDevice::ExeOwner, 0100) |
           bit(QFileDevice::ReadGroup, 040) | bit(QFileDevice::WriteGroup, 020) | bit(QFileDevice::ExeGroup, 010) |
           bit(QFileDevice::ReadOther, 04) | bit(QFileDevice::WriteOther, 02) | bit(QFileDevice::ExeOther, 01);
}

// The reverse of modeOf(): 0644 becomes read and write for the owner and read for group and
// others. Setting the rights explicitly makes the starting point independent of the process's
// mask.
void setMode(const QString &path, int mode)
{
    QFileDevice::Permissions p;
    const std::pair<int, QFileDevice::Permissions> bits[] = {
        {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser}, {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser}, {040, QFileDevice::ReadGroup},
        {020, QFileDevice::WriteGroup}, {010, QFileDevice::ExeGroup}, {04, QFileDevice::ReadOther},
        {02, QFileDevice::WriteOther}, {01, QFileDevice::ExeOther}};
    for (const auto &[value, flags] : bits) {
        if (mode & value)
            p |= flags;
    }
    QVERIFY(QFile::setPermissions(path, p));
}

// Reduces an unseal to its plain bytes. A refusal gives nullopt, which stays distinct from a token
// that was sealed empty.
std::optional<QByteArray> unsealed(const TokenSealer &sealer, const QByteArray &sealed)
{
    const auto result = test::waitFor(sealer.unseal(sealed));
    if (!result)
        return std::nullopt;
    return result->plain;
}

// A file that cannot be opened reads as empty, so callers compare with non-empty content to prove
// that the file is there.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class LocalFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        // A fixed zone eight hours east of UTC, so local forms differ from UTC ones.
        qputenv("TZ", "ZLT-8");
        // Makes the C library take up the new TZ value before a test converts a local time.
        tzset();
        QVERIFY(m_tmp.isValid());
    }

    void init()
    {
        // Variables set with qputenv() last for the whole process, so a folder chosen by one test
        // would otherwise still be in force in the next.
        qunsetenv("ZLDK_DATA_DIR");
        qunsetenv("ZLDK_KEY_DIR");
    }

    void dataFolder()
    {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(paths::userDataDir(), appData + "/zldk");
        QCOMPARE(paths::userFile("config.json"), appData + "/zldk/config.json");
        QCOMPARE(paths::tokenKeyDir(), appData + "/zldk-keys");

        // The slash at the end is deliberate: it must not double in file paths, and the key folder
        // must still come out beside the data folder, as "/data-keys" and not "/data/-keys".
        qputenv("ZLDK_DATA_DIR", QByteArray(m_tmp.path().toUtf8() + "/data/"));
        QCOMPARE(paths::userFile("auth.json"), m_tmp.path() + "/data/auth.json");
        QCOMPARE(paths::tokenKeyDir(), m_tmp.path() + "/data-keys");

        // ZLDK_DATA_DIR is still set here, so this also shows that an explicit key folder wins
        // over the one derived from the data folder.
        qputenv("ZLDK_KEY_DIR", QByteArray(m_tmp.path().toUtf8() + "/k"));
        QCOMPARE(paths::tokenKeyDir(), m_tmp.path() + "/k");
    }

    void atomicWrite()
    {
        // None of these folders exists yet; the write has to make them.
        const QString dir = m_tmp.path() + "/aw/a/b";
        const QString path = dir + "/f.json";
        // Longer than the second content, so that bytes left over from the first write would show.
        files::writeAtomic(path, "first content, long");
        QCOMPARE(readBytes(path), QByteArray("first content, long"));
        files::writeAtomic(path, "second");
        QCOMPARE(readBytes(path), QByteArray("second"));
        // Nothing but the file itself is left behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"f.json"});

        files::remove(path);
        QVERIFY(!QFileInfo::exists(path));
        files::remove(path);   // missing: nothing happens
    }

    void atomicWriteFailures()
    {
        // A regular file in the place of a parent folder makes folder creation fail whatever
        // rights the process has.
        const QString blocker = m_tmp.path() + "/blocker";
        writeBytes(blocker, "a file, not a folder");
        QVERIFY_THROWS_EXCEPTION(PlainError, files::writeAtomic(blocker + "/sub/f.json", "x"));
        QVERIFY_THROWS_EXCEPTION(PlainError, files::ensureDir(blocker + "/sub"));
        // A file that cannot be replaced keeps its old content.
        const QString roDir = m_tmp.path() + "/ro";
        writeBytes(roDir + "/f.json", "old");
        // On Unix, replacing or removing a directory entry needs write permission on the folder,
        // not on the file.
        QFile::setPermissions(roDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // A privileged user can write here regardless, so the failures below would not occur. The
        // rights are given back before the skip so that the temporary folder can be cleaned up.
        if (QFileInfo(roDir).isWritable()) {
            QFile::setPermissions(roDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("running with rights that ignore folder permissions");
        }
        QVERIFY_THROWS_EXCEPTION(PlainError, files::writeAtomic(roDir + "/f.json", "new"));
        QVERIFY_THROWS_EXCEPTION(PlainError, files::remove(roDir + "/f.json"));
        QFile::setPermissions(roDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(readBytes(roDir + "/f.json"), QByteArray("old"));
    }

    // Whatever the process's mask allows, what the client writes is its
    // user's only: the folders it makes 0700, its files 0600, also a file
    // that an earlier write left readable by all.
    void ownerOnlyWrites()
    {
        const QString root = m_tmp.path() + "/own";
        files::writeAtomic(root + "/a/b/f.json", "x");
        files::writeJson(root + "/a/j.json", Json::object());
        files::ensureDir(root + "/c/d");
        // Includes the folders made on the way, such as "/a" and "/c", not just the innermost
        // ones.
        for (const QString &dir : {root, root + "/a", root + "/a/b", root + "/c", root + "/c/d"})
            QCOMPARE(modeOf(dir), 0700);
        QCOMPARE(modeOf(root + "/a/b/f.json"), 0600);
        QCOMPARE(modeOf(root + "/a/j.json"), 0600);

        writeBytes(root + "/a/loose.json", "old");
        setMode(root + "/a/loose.json", 0644);
        files::writeAtomic(root + "/a/loose.json", "new");
        QCOMPARE(modeOf(root + "/a/loose.json"), 0600);
        QCOMPARE(readBytes(root + "/a/loose.json"), QByteArray("new"));
    }

    // A data folder an earlier version left readable by all is tightened at
    // its first look-up: folders and files below it, never what a link
    // points to outside it.
    void looseDataFolderTightened()
    {
        const QString data = m_tmp.path() + "/loose";
        const QString outside = m_tmp.path() + "/outside.txt";
        writeBytes(data + "/history.json", "[]");
        writeBytes(data + "/web/storage/Cookies", "c");
        writeBytes(outside, "not ours");
        // Rights are loosened after the files are written, and explicitly, so the test starts from
        // 0755 and 0644 under any mask.
        for (const QString &dir : {data, data + "/web", data + "/web/storage"})
            setMode(dir, 0755);
        for (const QString &file : {data + "/history.json", data + "/web/storage/Cookies", outside})
            setMode(file, 0644);
        QVERIFY(QFile::link(outside, data + "/link.txt"));

        qputenv("ZLDK_DATA_DIR", data.toUtf8());
        // This look-up is what starts the tightening. It returns before the work is necessarily
        // done, hence the polling checks below.
        QCOMPARE(paths::userDataDir(), data);
        // On a worker: waited for.
        QTRY_COMPARE(modeOf(data + "/web/storage/Cookies"), 0600);
        QTRY_COMPARE(modeOf(data + "/history.json"), 0600);
        for (const QString &dir : {data, data + "/web", data + "/web/storage"})
            QTRY_COMPARE(modeOf(dir), 0700);
        // Checked once the rights inside have changed. The link in the data folder leads to this
        // file, so following it would have turned 0644 into 0600.
        QCOMPARE(modeOf(outside), 0644);
    }

    void jsonReads_data()
    {
        QTest::addColumn<QByteArray>("content");   // empty: no file
        QTest::addColumn<bool>("lenientGives");
        QTest::addColumn<int>("strict");           // 0 none, 1 value, 2 throws
        QTest::newRow("missing") << QByteArray() << false << 0;
        QTest::newRow("object") << QByteArray(R"({"a":1})") << true << 1;
        QTest::newRow("array") << QByteArray("[1,2]") << true << 1;
        QTest::newRow("bad json") << QByteArray("{\"a\":") << false << 2;
        // The bytes 0xff and 0xfe cannot occur in UTF-8, so the text is invalid although its
        // brackets and quotes are well formed.
        QTest::newRow("bad utf-8") << QByteArray("[\"\xff\xfe\"]") << false << 2;
        // Holds one space, because an empty value in this table means that no file is written.
        QTest::newRow("empty file") << QByteArray(" ") << false << 2;
    }
    void jsonReads()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, lenientGives);
        QFETCH(int, strict);
        // Named after the row, so the "missing" row cannot find a file that another row wrote.
        const QString path = m_tmp.path() + "/jr/" + QTest::currentDataTag() + ".json";
        if (!content.isEmpty())
            writeBytes(path, content);
        // The lenient reader gives no value both for a missing file and for a damaged one; the
        // strict reader below tells the two apart.
        QCOMPARE(files::readJson(path).has_value(), lenientGives);
        if (strict == 2) {
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, files::readJsonStrict(path));
        } else {
            QCOMPARE(files::readJsonStrict(path).has_value(), strict == 1);
        }
    }

    void unreadableFile()
    {
        const QString path = m_tmp.path() + "/dir.json";
        QDir().mkpath(path);   // a folder where a file is expected
        QVERIFY(!files::readJson(path));
        // The path exists but cannot be read as a file. The strict reader must report that, not
        // treat it as missing.
        QVERIFY_THROWS_EXCEPTION(PlainError, files::readJsonStrict(path));
    }

    void jsonWriteFormat()
    {
        const QString path = m_tmp.path() + "/jw/out.json";
        // The keys are out of alphabetical order on purpose: they must be written in the order
        // given. The expected bytes also fix the indent of two spaces, unescaped non-ASCII text,
        // empty containers on one line and no line end at the end.
        const Json v = json::parse(R"({"b":[1,{"题":"é"}],"a":[],"c":{}})");
        files::writeJson(path, v);
        QCOMPARE(readBytes(path), QByteArray("{\n  \"b\": [\n    1,\n    {\n      \"题\": \"é\"\n    }\n  ],\n"
                                             "  \"a\": [],\n  \"c\": {}\n}"));
    }

    void utcIso_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        // Whole milliseconds are written with three digits; a remainder below a millisecond, as in
        // the next row, brings six.
        QTest::newRow("millis") << qint64(1'797'314'150'123'000) << "2026-12-15T05:55:50.123Z";
        QTest::newRow("micros") << qint64(1'797'314'150'123'456) << "2026-12-15T05:55:50.123456Z";
        QTest::newRow("one micro") << qint64(1) << "1970-01-01T00:00:00.000001Z";
        // Needs rounding down: -1 microsecond is second -1 plus 999999 microseconds. Rounding
        // toward zero would land in second 0.
        QTest::newRow("before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
    }
    void utcIso()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, expected);
        QCOMPARE(timestamps::utcIso(micros), expected);
        // The local form carries no zone mark, so a "Z" is added for the comparison. Local time at
        // an instant reads like UTC eight hours later. The qint64 matters: 8 * 3600 * 1'000'000 is
        // 28'800'000'000, too large for 32 bits.
        QCOMPARE(timestamps::localIso(micros) + "Z",
                 timestamps::utcIso(micros + qint64(8) * 3600 * 1'000'000));
    }

    void localDate_data()
    {
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QString>("expected");
        // Eight hours on, 16:00:30 is 00:00:30 of the next day, while 15:59:59 in the next row is
        // 23:59:59 of the same day.
        QTest::newRow("after local midnight")
            << QDateTime(QDate(2026, 3, 6), QTime(16, 0, 30), Qt::UTC) << "2026-03-07";
        QTest::newRow("before local midnight")
            << QDateTime(QDate(2026, 3, 6), QTime(15, 59, 59), Qt::UTC) << "2026-03-06";
        // A year below 1000 is not padded to four digits.
        QTest::newRow("short year") << QDateTime(QDate(999, 1, 2), QTime(0, 0), Qt::UTC) << "999-01-02";
    }
    void localDate()
    {
        QFETCH(QDateTime, utc);
        QFETCH(QString, expected);
        QCOMPARE(timestamps::localDate(utc), expected);
    }

    void parseIso_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedMs");   // -1: not a date-time
        const qint64 t = 1'797'314'150'000;        // 2026-12-15T05:55:50Z
        QTest::newRow("Z millis") << "2026-12-15T05:55:50.123Z" << t + 123;
        // Digits beyond the millisecond do not change the result: .123456 gives 123 ms.
        QTest::newRow("Z micros") << "2026-12-15T05:55:50.123456Z" << t + 123;
        QTest::newRow("no fraction") << "2026-12-15T05:55:50Z" << t;
        // The fraction is read as a decimal, so .5 is 500 ms; 13:55:50 less eight hours is
        // 05:55:50 UTC.
        QTest::newRow("offset") << "2026-12-15T13:55:50.5+08:00" << t + 500;
        // A negative offset is added back: 00:55:50 plus five hours is 05:55:50 UTC.
        QTest::newRow("offset no colon") << "2026-12-15T00:55:50-0500" << t;
        // Without a zone the text counts as local time, so this row depends on the zone set in
        // initTestCase().
        QTest::newRow("local") << "2026-12-15T13:55:50.123" << t + 123;
        QTest::newRow("garbage") << "yesterday" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void parseIso()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expectedMs);
        const auto parsed = timestamps::parseIso(text);
        if (expectedMs < 0) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), expectedMs);
    }

    void systemNowHasMicros()
    {
        const qint64 a = timestamps::nowMicros();
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        // Dividing by 1000 brings both readings to milliseconds. The wide margin of a minute still
        // catches a wrong unit, without failing on a slow machine.
        QVERIFY(qAbs(a / 1000 - ms) < 60'000);
        // A clock set by hand allows an exact check: 1234 ms must give 1'234'000 microseconds.
        ManualClock clock(QDateTime::fromMSecsSinceEpoch(1234, Qt::UTC));
        QCOMPARE(timestamps::nowMicros(clock), qint64(1'234'000));
    }

    void sealRoundTrip()
    {
        const QString keyDir = m_tmp.path() + "/keys-a";
        TokenSealer sealer(keyDir);
        const QByteArray secret = "tok-SECRET-令牌";
        const QByteArray sealed = test::waitFor(sealer.seal(secret));
        QVERIFY(!sealed.contains("tok-SECRET"));
        QCOMPARE(unsealed(sealer, sealed), std::optional<QByteArray>(secret));
        QVERIFY(test::waitFor(sealer.seal(secret)) != sealed);   // fresh nonce each time
        // A second sealer on the same folder must open what the first one sealed, so the key has
        // to come from disk. The empty token must come back as an empty value, not as a refusal.
        QCOMPARE(unsealed(TokenSealer(keyDir), test::waitFor(sealer.seal({}))), std::optional<QByteArray>(QByteArray()));

        // Owner only: no group or other bits on the folder or the key.
        QCOMPARE(modeOf(keyDir), 0700);
        QCOMPARE(modeOf(sealer.keyFile()), 0600);
        QCOMPARE(QFileInfo(sealer.keyFile()).size(), qint64(32));
    }

    void unsealRefuses()
    {
        TokenSealer sealer(m_tmp.path() + "/keys-b");
        const QByteArray sealed = test::waitFor(sealer.seal("token-value"));

        QByteArray tampered = sealed;
        // Flips a single bit of the last byte; even so small a change must be refused.
        tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 1);
        QVERIFY(!unsealed(sealer, tampered));
        QVERIFY(!unsealed(sealer, sealed.left(20)));
        QVERIFY(!unsealed(sealer, {}));

        // Another key, as on another machine or for another user.
        TokenSealer other(m_tmp.path() + "/keys-c");
        // Sealing once gives this folder a key of its own, so the refusal below comes from a
        // different key and not from a missing one.
        test::waitFor(other.seal("x"));
        QVERIFY(!unsealed(other, sealed));

        // No key at all: refused, and reading makes no key.
        TokenSealer none(m_tmp.path() + "/keys-none");
        QVERIFY(!unsealed(none, sealed));
        QVERIFY(!QFileInfo::exists(none.keyFile()));
    }

    void damagedKeyIsReplaced()
    {
        TokenSealer sealer(m_tmp.path() + "/keys-d");
        // Five bytes where the key file should hold 32. Sealing must replace it and go on, and the
        // new key must then open what was sealed with it.
        writeBytes(sealer.keyFile(), "short");
        const QByteArray sealed = test::waitFor(sealer.seal("v"));
        QCOMPARE(QFileInfo(sealer.keyFile()).size(), qint64(32));
        QCOMPARE(unsealed(sealer, sealed), std::optional<QByteArray>("v"));
    }
};

ZLDK_TEST_GUILESS_MAIN(LocalFilesTest)
#include "test_local_files.moc"
