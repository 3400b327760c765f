// The per-user chat session cache: scope keys and their fingerprint, the
// compact file, damaged and unreadable files, removal, and the round trip
// through the chat records.
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "services/chat/chat_cache_queue.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace zl;
using namespace zl::test;

namespace {

// Gives the text "<missing>" when the file cannot be opened, so that a comparison tells an absent
// file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates, so a test may call it again to replace the file. The bytes are flushed when f closes
// at the end of the scope, before the store opens the same path. A failed QVERIFY leaves this
// helper only; the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One session with a case for every rule of the compact form: blanks around the id, a null text, a
// thinking text, and tool runs whose success is unset and false. The reply's text names one tool
// run while the list holds two, so a record rebuilt from the text would differ from the stored
// list.
ChatSession sampleSession()
{
    ChatSession s;
    s.id = QStringLiteral(" s-1 ");
    s.title = QStringLiteral("端口扫描");
    s.providerId = QStringLiteral("zelto-ai");
    // A null QString has to reach the file as "" and not as null. It still compares equal when
    // read back, since Qt treats null and empty strings as equal.
    s.model = QString();
    s.hydrated = true;
    s.messages.push_back(ChatMessage{Role::user, QStringLiteral("扫一下"), QStringLiteral("not saved"), {}});
    s.messages.push_back(ChatMessage{Role::assistant, QStringLiteral("好的\n\n---\n[tools]\n- ls -> a"), {},
                                     {LiveToolRun{QStringLiteral("ls"), QStringLiteral("done"), QStringLiteral("a"),
                                                  QString(), std::nullopt},
                                      LiveToolRun{QStringLiteral("id"), QStringLiteral("failed"), QString(),
                                                  QStringLiteral("x"), false}}});
    return s;
}

} // namespace

// Qt Test runs init and cleanup around each data row as well as each function, so every row starts
// with a new data folder. The key folder is shared by the whole run.
class ChatCacheStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The stamps in the file carry no zone, so the expected "2026-01-01T00:00:00.000" holds
        // only while local time is UTC.
        qputenv("TZ", "UTC");
        // Set once, before a test touches AuthStore; the folder lives as long as the test object.
        qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    }
    void init() { m_data = std::make_unique<ScopedDataDir>(); }
    void cleanup() { m_data.reset(); }

    void fingerprint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The hash is printed as a signed 64-bit number in hex. The bits e71fa2190541574b have the
        // top bit set, so they read as a negative number and appear as a minus sign and the
        // magnitude 18e05de6fabea8b5.
        QTest::newRow("abc") << "abc" << "-18e05de6fabea8b5";
        QTest::newRow("empty: the offset basis") << "" << "-340d631b7bdddcdb";
        // Here the top bit is clear (the first digit is 5), so there is no sign.
        QTest::newRow("positive") << "alice" << "508b2abb65a03907";
        QTest::newRow("non-ASCII as UTF-8") << "题目" << "50456edf493b41ea";
    }
    void fingerprint()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ChatCacheStore::_stableFingerprint(text), expected);
    }

    void scopeKey_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("user");
        QTest::addColumn<QString>("expected");
        using O = std::optional<QString>;
        // The same digits as the "abc" row of fingerprint_data: with a token present the user name
        // plays no part in the key.
        QTest::newRow("token") << O("abc") << O("alice") << "u:-18e05de6fabea8b5";
        QTest::newRow("token trimmed") << O(" abc\t") << O() << "u:-18e05de6fabea8b5";
        // Without a token the name is trimmed and put in lower case before it is hashed, so "
        // Alice " gives the fingerprint of "alice". The prefix "n:" keeps such keys apart from
        // those made from tokens.
        QTest::newRow("name without token") << O() << O(" Alice ") << "n:508b2abb65a03907";
        // A token of blanks counts as no token and falls through to the name.
        QTest::newRow("same name in lower case") << O("  ") << O("alice") << "n:508b2abb65a03907";
        QTest::newRow("nothing") << O() << O() << "guest";
        QTest::newRow("blanks only") << O(" ") << O(" ") << "guest";
    }
    void scopeKey()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, user);
        QFETCH(QString, expected);
        // Checks the pure function first, then the path through the saved sign-in, so a failure
        // shows which of the two went wrong.
        QCOMPARE(ChatCacheStore::scopeKeyOf(AuthState{token, user}), expected);
        // The stored sign-in gives the same.
        test::waitFor(AuthStore().save(AuthState{token, user}));
        QCOMPARE(test::waitFor(ChatCacheStore()._scopeKey()), expected);
    }

    void fileIsCompactAndOrdered()
    {
        const ManualClock clock;   // 2026-01-01T00:00:00.000 UTC
        const ChatCacheStore store(clock);
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        // Another account's entry is already there. A save has to leave it as it is and in its
        // place, with the guest entry added behind it.
        writeFile(file, R"({"u:other":{"sessions":[{"id":"keep"}]}})");
        // An id that is empty once trimmed cannot be found again, so this session must not reach
        // the file; only one of the two is expected there.
        ChatSession blankId = sampleSession();
        blankId.id = QStringLiteral("  ");
        QVERIFY(test::waitFor(store.saveSessions(ChatRecordReader::sessionsToCache({sampleSession(), blankId}))));
        // Compared as whole text, so the order of the keys, the missing spaces and the unescaped
        // Chinese are all part of the format. An unset success is written as null, not left out.
        QCOMPARE(QString::fromUtf8(readFile(file)),
                 QStringLiteral(
                         R"({"u:other":{"sessions":[{"id":"keep"}]},"guest":{"updated_at":"2026-01-01T00:00:00.000",)"
                         R"("sessions":[{"id":"s-1","title":"端口扫描","provider_id":"zelto-ai","model":"","hydrated":true,)"
                         R"("messages":[{"role":"user","text":"扫一下","tool_runs":[]},{"role":"assistant",)"
                         R"("text":"好的\n\n---\n[tools]\n- ls -> a","tool_runs":[{"command":"ls","status":"done",)"
                         R"("output":"a","log":"","success":null},{"command":"id","status":"failed","output":"",)"
                         R"("log":"x","success":false}]}]}]}})"));

        // Read back: the same records, the thinking text left out.
        ChatSession expected = sampleSession();
        expected.id = QStringLiteral("s-1");
        expected.messages[0].thinking.clear();
        const QList<ChatSession> back = ChatRecordReader::sessionsFromCache(test::waitFor(store.loadSessions()));
        QCOMPARE(back.size(), 1);
        QVERIFY(back.first() == expected);
    }

    // Damage to the root as a whole moves the old file aside. A wrong type inside a readable root
    // costs only the guest entry, and no copy is made.
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("afterSave");   // the file after a save of []
        QTest::addColumn<bool>("keptAside");         // the old file is the ".damaged" one
        const QByteArray fresh = R"({"guest":{"updated_at":"2026-01-01T00:00:00.000","sessions":[]}})";
        QTest::newRow("not JSON") << QByteArray("{oops") << fresh << true;
        QTest::newRow("a list") << QByteArray(R"([{"guest":{"sessions":[{"id":"a"}]}}])") << fresh << true;
        // The brackets balance, so no syntax error gives this row away; 600 levels must end as an
        // ordinary damaged file and not in a deep recursion.
        QTest::newRow("nested 600 deep") << (QByteArray(600, '[') + QByteArray(600, ']')) << fresh << true;
        QTest::newRow("bad UTF-8") << QByteArray("{\"guest\":\"\xff\"}") << fresh << true;
        // An empty file holds nothing worth keeping, so no copy is expected.
        QTest::newRow("empty") << QByteArray() << fresh << false;
        // Only the guest entry is replaced. The value 1 under "n:x" is no valid entry either, but
        // it belongs to another scope and stays.
        QTest::newRow("scope entry a text")
                << QByteArray(R"({"n:x":1,"guest":"sessions"})")
                << QByteArray(R"({"n:x":1,"guest":{"updated_at":"2026-01-01T00:00:00.000","sessions":[]}})") << false;
        QTest::newRow("sessions an object")
                << QByteArray(R"({"guest":{"sessions":{"id":"a"}}})") << fresh << false;
    }
    // Both loads come before the save: they have to give an empty list for the damaged content
    // without throwing, and the save then has to find the file still in place to move it aside.
    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, afterSave);
        QFETCH(bool, keptAside);
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        const QString damaged = file + QStringLiteral(".damaged");
        writeFile(file, content);
        const ManualClock clock;
        const ChatCacheStore store(clock);
        QVERIFY(test::waitFor(store.loadSessions()).isEmpty());
        QVERIFY(test::waitFor(store.loadScopedRecords()).sessions.isEmpty());
        QVERIFY(test::waitFor(store.saveSessions(Json::array())));
        QCOMPARE(readFile(file), afterSave);
        QCOMPARE(QFileInfo::exists(damaged), keptAside);
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Qt may report the current user's rights next to the owner's, so those two flags are
        // masked out. A right for group or others, or an execute right, would still make the
        // comparison fail.
        QCOMPARE(QFileInfo(file).permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 ownerOnly);
        if (keptAside) {
            // The copy must hold the old bytes exactly, as it is all that is left of them.
            QCOMPARE(readFile(damaged), content);
            QCOMPARE(QFileInfo(damaged).permissions()
                             & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     ownerOnly);
            // The next save finds a sound file: the copy stays as it is.
            QVERIFY(test::waitFor(store.saveSessions(Json::array())));
            QCOMPARE(readFile(damaged), content);
        }
    }

    // Every sign-in is a scope of its own; the file keeps the account signed
    // in now, the one written and the most recently written others.
    void oldScopesAreDropped()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        const QString alice = QStringLiteral("u:-18e05de6fabea8b5");
        const auto entry = [](const QString &key, const QString &stamp) {
            return QStringLiteral("\"%1\":{\"updated_at\":\"%2\",\"sessions\":[]}").arg(key, stamp);
        };
        // Alice has the oldest stamp but one equal to it, so age alone would drop her; she can
        // stay only as the account signed in.
        QStringList entries{entry(alice, QStringLiteral("2025-01-01T00:00:00.000"))};
        // The stamps run from January for u:1 to June for u:6, which makes u:6 the most recent.
        for (int i = 1; i <= 6; ++i)
            entries.push_back(entry(QStringLiteral("u:%1").arg(i), QStringLiteral("2025-0%1-01T00:00:00.000").arg(i)));
        // An entry without a stamp, and below one that is no object, cannot be ranked by time;
        // both are expected to go before the stamped ones.
        entries.push_back(QStringLiteral("\"u:nostamp\":{\"sessions\":[]}"));
        entries.push_back(QStringLiteral("\"u:7\":5"));
        const QByteArray content = (u'{' + entries.join(u',') + u'}').toUtf8();
        writeFile(file, content);
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("abc"), QStringLiteral("alice")}));
        const ManualClock clock;
        const ChatCacheStore store(clock);
        // Writes guest and names alice as the account signed in, so both are protected though they
        // are different scopes.
        QVERIFY(store.writeRecords(QStringLiteral("guest"), {sampleSession()}, alice));
        // Reads the keys in file order, so the comparisons below also check that the entries kept
        // do not move.
        const auto keysOfFile = [&] {
            QStringList keys;
            const Json root = ChatCacheStore::decodeRoot(readFile(file));
            for (auto it = root.begin(); it != root.end(); ++it)
                keys.push_back(QString::fromStdString(it.key()));
            return keys;
        };
        // Five entries stay: alice as signed in, guest as written, and the three newest others.
        // u:1 to u:3, u:nostamp and u:7 are gone, and guest, being new, stands last.
        QCOMPARE(keysOfFile(), (QStringList{alice, "u:4", "u:5", "u:6", "guest"}));

        // Through the sign-in's own save: alice's entry in place, the newest others kept.
        QVERIFY(test::waitFor(store.saveRecords({sampleSession()})));
        // Alice is now both the signed-in and the written scope, which leaves room for four
        // others: guest with its stamp of 2026, then u:6, u:5 and u:4.
        QCOMPARE(keysOfFile(), (QStringList{alice, "u:4", "u:5", "u:6", "guest"}));
        // Leaves no sign-in behind, since other tests here work on the guest entry.
        test::waitFor(AuthStore().clear());
    }

    // The worker's jobs: in the order asked for, the newest snapshot of a
    // scope written last, each to its own scope, and a load after them sees them.
    void queueKeepsOrderAndScopes()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        // This is 2026-01-01T00:00:00 UTC in milliseconds.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);
        const auto named = [](const QString &id) {
            ChatSession s = sampleSession();
            s.id = id;
            return QList<ChatSession>{s};
        };
        // The tasks are collected and not awaited one by one, so that the saves pile up behind the
        // worker; awaiting each would leave no order to test.
        std::vector<QCoro::Task<bool>> saves;
        for (int i = 0; i < 20; ++i)
            saves.push_back(ChatCacheQueue::save(QStringLiteral("u:a"), named(QStringLiteral("a-%1").arg(i)), now, QString()));
        QCoro::Task<bool> other = ChatCacheQueue::save(QStringLiteral("u:b"), named(QStringLiteral("b")), now, QString());
        // Asked for after all twenty saves of the same scope and before any is awaited, so it must
        // see the last snapshot, a-19.
        QCoro::Task<QList<ChatSession>> loading = ChatCacheQueue::load(QStringLiteral("u:a"));
        bool lastWritten = false;
        // Every task is awaited, but only the answer of the last one is kept; what the earlier
        // snapshots report is left open.
        for (size_t i = 0; i < saves.size(); ++i)
            lastWritten = test::waitFor(std::move(saves[i]));
        QVERIFY(lastWritten);
        QVERIFY(test::waitFor(std::move(other)));
        const QList<ChatSession> loaded = test::waitFor(std::move(loading));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().id, std::optional<QString>(QStringLiteral("a-19")));
        const Json root = ChatCacheStore::decodeRoot(readFile(file));
        // Two entries: the jobs for u:a and u:b share one file, and neither may overwrite the
        // other's scope.
        QCOMPARE(root.size(), size_t(2));
        QCOMPARE(json::string(root["u:b"]["sessions"][0], "id"), QStringLiteral("b"));
        QCOMPARE(json::string(root["u:a"]["sessions"][0], "id"), QStringLiteral("a-19"));
    }

    // The page reads one session at a time and writes without building the
    // entry it replaces: the records and the file's bytes must be those of
    // the whole tree, repeated keys (the last one counts) included.
    void streamedReadAndWriteMatchTheTree_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray s = R"({"id":"a","messages":[{"role":"user","text":"hi"}]})";
        // Values of other types stand before and after the guest entry, so copying them unread
        // must keep 2.5 and null as the tree would print them.
        QTest::newRow("plain") << QByteArray(R"({"n:x":{"v":[1,2.5,"t"]},"guest":{"sessions":[)" + s + R"(,{"id":"b"}]},"z":null})");
        // A reader that stopped at the first guest entry would return session a; the last entry
        // counts, so c is right.
        QTest::newRow("scope twice, last counts")
                << QByteArray(R"({"guest":{"sessions":[)" + s + R"(]},"n:x":1,"guest":{"sessions":[{"id":"c"}]}})");
        // The last value is the number 7, so the sessions already read from the first entry have
        // to be thrown away.
        QTest::newRow("scope twice, last no object") << QByteArray(R"({"guest":{"sessions":[)" + s + R"(]},"guest":7})");
        QTest::newRow("sessions twice") << QByteArray(R"({"guest":{"sessions":[)" + s + R"(],"x":[],"sessions":[]}})");
        // The names fit but the depth does not: only "sessions" directly under a top-level "guest"
        // counts, so the result is empty.
        QTest::newRow("sessions deeper only") << QByteArray(R"({"n:x":{"guest":{"sessions":[)" + s + R"(]}},"guest":{"a":{"sessions":[)" + s + R"(]}}})");
        // The object inside the nested list is no session; only the one that is itself an element
        // of "sessions" is.
        QTest::newRow("elements not objects") << QByteArray(R"({"guest":{"sessions":[1,[)" + s + R"(],null,)" + s + R"(]}})");
        // The error comes after the sessions have been read. They must be discarded all the same,
        // because the whole-tree parse of such a file gives nothing.
        QTest::newRow("bad JSON after the sessions") << QByteArray(R"({"guest":{"sessions":[)" + s + R"(]},"n:x":})");
        QTest::newRow("trailing text") << QByteArray(R"({"guest":{"sessions":[)" + s + R"(]}} x)");
    }
    void streamedReadAndWriteMatchTheTree()
    {
        QFETCH(QByteArray, content);
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        const ManualClock clock;
        const ChatCacheStore store(clock);
        writeFile(file, content);
        const QList<ChatSession> fromTree = ChatRecordReader::sessionsFromCache(test::waitFor(store.loadSessions()));
        // The whole-tree load above is the reference; the expected sessions are not written out by
        // hand.
        QVERIFY(test::waitFor(store.loadScopedRecords()).sessions == fromTree);

        // Written from the records against the tree's own dump of the same root.
        Json root = ChatCacheStore::decodeRoot(content);
        // The order of these assignments matters, since the bytes are compared: updated_at has to
        // come before sessions.
        Json entry = Json::object();
        entry["updated_at"] = "2026-01-01T00:00:00.000";
        entry["sessions"] = ChatRecordReader::sessionsToCache(fromTree);
        root["guest"] = std::move(entry);
        QVERIFY(test::waitFor(store.saveRecords(fromTree)));
        QCOMPARE(readFile(file), ChatCacheStore::encodeRoot(root));
    }

    void wronglyTypedSessionsAreDropped()
    {
        // Five saved sessions, of which three survive: the one with a blank id and the one whose
        // text holds the reference_material marker are dropped. The first mixes usable and wrongly
        // typed values to show that a bad field costs only itself.
        const QList<Json> saved{
                json::parse(R"({"id":7,"title":null,"providerId":" p ","model_id":"m","messages":[
                    {"role":" USER ","text":"hi","tool_runs":[{"command":" ","status":"x"},{"command":"ls","success":"yes"},3]},
                    {"text":"   "},{"role":5,"text":9},"skip"]})"),
                json::parse(R"({"id":"  ","messages":[{"text":"lost"}]})"),
                json::parse(R"({"id":"w","messages":[{"text":"[ Reference_Material ] x"}]})"),
                json::parse(R"({"id":"p","hydrated":false,"messages":[{"text":"preview"}]})"),
                json::parse(R"({"id":"q","hydrated":"yes","messages":[]})"),
        };
        const QList<ChatSession> got = ChatRecordReader::sessionsFromCache(saved);
        QCOMPARE(got.size(), 3);
        const ChatSession &first = got[0];
        // A numeric id is turned into text, and the null title then falls back to that id.
        QCOMPARE(first.id, std::optional<QString>(QStringLiteral("7")));
        QCOMPARE(first.title, QStringLiteral("7"));
        QCOMPARE(first.providerId, QStringLiteral("p"));
        QCOMPARE(first.model, QStringLiteral("m"));
        // The first session has no "hydrated" key, which counts as whole; the text "yes" in the
        // last one is no bool and counts as not whole.
        QVERIFY(first.hydrated);
        // Of four messages the blank one and the bare text "skip" are left out. The role 5 is
        // unknown and becomes assistant, and the number 9 becomes the text "9".
        QCOMPARE(first.messages.size(), 2);
        QCOMPARE(first.messages[0].role, Role::user);
        // The run with a blank command and the number 3 are dropped. For ls the success "yes" is
        // no bool, so it stays unset.
        QCOMPARE(first.messages[0].toolRuns.size(), 1);
        QCOMPARE(first.messages[0].toolRuns[0].success, std::optional<bool>());
        QCOMPARE(first.messages[1].role, Role::assistant);
        QCOMPARE(first.messages[1].text, QStringLiteral("9"));
        // A saved preview stays a preview.
        QCOMPARE(got[1].id, std::optional<QString>(QStringLiteral("p")));
        QVERIFY(!got[1].hydrated);
        QCOMPARE(got[1].messages.size(), 1);
        QVERIFY(!got[2].hydrated);
    }

    // A file that cannot be read may still hold other accounts' chats. Loading gives an empty
    // list, but both kinds of write must answer false and leave the file alone.
    void unreadableFileIsNeverReplaced()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        const QByteArray before = R"({"u:someone":{"updated_at":"x","sessions":[{"id":"theirs"}]},"guest":{"sessions":[{"id":"g"}]}})";
        writeFile(file, before);
        // Takes the place of the store's file access and throws; the check at the end reads the
        // real file through readFile instead.
        const ChatCacheStore::Reader failing = [](const QString &path) -> std::optional<QByteArray> {
            throw PlainError(QStringLiteral("Cannot read file, path = '%1' (I/O error)").arg(path));
        };
        const ManualClock clock;
        const ChatCacheStore store(clock, failing);
        QVERIFY(test::waitFor(store.loadSessions()).isEmpty());
        QVERIFY(!test::waitFor(store.saveSessions(Json::array())));
        QVERIFY(!test::waitFor(store.removeSession(QStringLiteral("g"))));
        QCOMPARE(readFile(file), before);
    }

    void removal()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        // Ids are compared after trimming, so " a " and "a" both go. The element "x" is no session
        // and is kept, and the same id under n:z belongs to another scope.
        writeFile(file, R"({"guest":{"updated_at":"old","sessions":[{"id":" a "},"x",{"id":"b"},{"id":"a"}]},"n:z":{"sessions":[{"id":"a"}]}})");
        const ManualClock clock;
        const ChatCacheStore store(clock);
        QVERIFY(test::waitFor(store.removeSession(QStringLiteral(" a"))));
        QCOMPARE(readFile(file),
                 QByteArray(R"({"guest":{"updated_at":"2026-01-01T00:00:00.000","sessions":["x",{"id":"b"}]},"n:z":{"sessions":[{"id":"a"}]}})"));
        // An id the scope does not hold still stamps the entry.
        writeFile(file, R"({"guest":{"updated_at":"old","sessions":[]}})");
        QVERIFY(test::waitFor(store.removeSession(QStringLiteral("none"))));
        QCOMPARE(readFile(file), QByteArray(R"({"guest":{"updated_at":"2026-01-01T00:00:00.000","sessions":[]}})"));
        // A blank id names no session, so the removal is refused.
        QVERIFY(!test::waitFor(store.removeSession(QStringLiteral("  "))));
    }

    void writesOnlyForTheExpectedScope()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("abc"), QStringLiteral("alice")}));
        const ManualClock clock;
        const ChatCacheStore store(clock);
        // The second argument is the scope the caller believes it writes for. It matches the token
        // "abc", so this save goes through.
        QVERIFY(test::waitFor(store.saveSessions(Json::array({Json{{"id", "mine"}}}), QStringLiteral("u:-18e05de6fabea8b5"))));
        const QByteArray before = readFile(file);
        // Another account signed in since: nothing of the old page reaches its scope.
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("other"), QStringLiteral("bob")}));
        QVERIFY(!test::waitFor(store.saveSessions(Json::array(), QStringLiteral("u:-18e05de6fabea8b5"))));
        QVERIFY(!test::waitFor(store.removeSession(QStringLiteral("mine"), QStringLiteral("u:-18e05de6fabea8b5"))));
        // Both calls above name the old scope while another account is signed in, so neither may
        // touch the file, not even to renew a stamp.
        QCOMPARE(readFile(file), before);
        QVERIFY(test::waitFor(store.loadSessions()).isEmpty());
    }

private:
    QTemporaryDir m_keyDir;
    // Held by pointer so that init can make a new folder for each row and cleanup can end it.
    std::unique_ptr<ScopedDataDir> m_data;
};

ZLDK_TEST_GUILESS_MAIN(ChatCacheStoreTest)
#include "test_chat_cache_store.moc"
