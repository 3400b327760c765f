/*
 * Exercises QuestionProgressService against a fake platform and real files in temporary folders. A
 * case seeds the per-user file, the legacy file or the platform's list, runs initialize() or
 * setDone() to its end, and then compares the id set, the changed signal, the file bytes and the
 * recorded requests. Seeding has to come before initialize(), because that is where the files and
 * the platform's list are read. The service runs on a manual clock, so a written time stamp can be
 * compared exactly.
 */
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/core/pub_api_executor.h"
#include "services/question_bank/question_progress_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Marks a missing file both in the data tables and in readFile()'s result, so one comparison
// covers "no file" as well as "exactly these bytes".
const char kAbsent[] = "<absent>";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Any failed open counts as absent, so a file that exists but cannot be read gives the same
    // result as no file.
    if (!f.open(QIODevice::ReadOnly))
        return kAbsent;
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // In a fresh temporary directory the target folder may not exist yet, and open() does not
    // create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Sorts its own copy, so the caller's order survives: {"q2", "q1"} comes back as {"q1", "q2"}.
QStringList sortedIds(QStringList ids)
{
    ids.sort();
    return ids;
}

// The progress marks the platform received, as "id=true|false".
QStringList sentMarks()
{
    // The done list is read by GET from the same path, so the method has to be part of the filter.
    // The order of recording is kept, which lets a case check the order of sending.
    QStringList marks;
    for (const auto &r : FakePlatform::instance().requests("api")) {
        if (r.method == "POST" && r.path == "/v1/questions/progress")
            marks << json::textForm(json::member(r.json, "question_id")) + '=' + json::textForm(json::member(r.json, "done"));
    }
    return marks;
}

} // namespace

class TestQuestionProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartSignedOut();
    void localFileAndLegacyCopy_data();
    void localFileAndLegacyCopy();
    void platformSetOnStart_data();
    void platformSetOnStart();
    void setDoneSavesNotifiesAndSends();
    void setDoneWithoutChangeDoesNothing();
    void failedSaveFailsSetDone();
    void serviceGoneDuringInitialize();

private:
    std::unique_ptr<QuestionProgressService> makeService();
    // Needed before initialize() in a case that wants the platform asked; without a saved token no
    // request goes out.
    void signIn() { test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-progress"), {}})); }
    // Both paths are worked out at each call, so they follow the data folder and HOME that init()
    // has set for the case.
    QString userFile() const { return QuestionProgressService::progressFile(false); }
    QString legacyFile() const { return QuestionProgressService::progressFile(true); }

    // Lives as long as the test object: the key folder is set once in initTestCase() and shared by
    // all cases, unlike the data folder and HOME.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedHome;
    // Shared by the cases and not put back by init(), so a case that compares times has to set it
    // first.
    ManualClock m_clock;
};

void TestQuestionProgress::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    m_savedHome = qgetenv("HOME");
    FakePlatform::instance();
}

void TestQuestionProgress::init()
{
    // Checks such as "exactly one request" hold only when the records and scripts of earlier cases
    // are gone.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // The legacy copy lives under HOME; give every case a home of its own.
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", m_home->path().toLocal8Bit());
}

void TestQuestionProgress::cleanup()
{
    // HOME is restored before the folder it points to is deleted, so it does not name a removed
    // folder in between.
    qputenv("HOME", m_savedHome);
    m_home.reset();
    m_data.reset();
}

// Leaves initialize() to the caller, who may first want to attach a spy to the new service.
std::unique_ptr<QuestionProgressService> TestQuestionProgress::makeService()
{
    return std::make_unique<QuestionProgressService>(std::make_unique<ZeltoPubApi>(), nullptr, m_clock);
}

void TestQuestionProgress::firstStartSignedOut()
{
    auto service = makeService();
    // Attached before initialize(), since the notification of the first load is part of what is
    // counted.
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);
    test::waitFor(service->initialize());

    QVERIFY(service->isInitialized());
    QVERIFY(service->doneIds().isEmpty());
    // The first load tells its listeners once even though it found nothing.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(readFile(userFile()), QByteArray(kAbsent));
    // Without a sign-in the done list is refused before it is sent.
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());

    // A second call after the first has ended does nothing.
    test::waitFor(service->initialize());
    QCOMPARE(changed.count(), 1);
}

// The rows settle which file wins. A per-user file that yields ids is used as it is. One that
// parses but yields none, through an empty list or another shape, lets the legacy copy in. One
// that does not parse keeps the legacy copy out, and the set stays empty.
void TestQuestionProgress::localFileAndLegacyCopy_data()
{
    QTest::addColumn<QByteArray>("userText");     // kAbsent: no file
    QTest::addColumn<QByteArray>("legacyText");
    QTest::addColumn<QStringList>("expected");    // the set, in order
    QTest::addColumn<bool>("migrated");           // per-user file rewritten, legacy deleted

    // The ids stand out of order, which separates two results: the set keeps the file's order q2,
    // q1, while the migrated file is expected to hold q1, q2.
    const QByteArray legacyTwo = R"({"done_ids": ["q2", "q1"], "updated_at": "2024-01-01T00:00:00.000Z"})";

    QTest::newRow("no files") << QByteArray(kAbsent) << QByteArray(kAbsent) << QStringList{} << false;
    QTest::newRow("only the legacy copy") << QByteArray(kAbsent) << legacyTwo << QStringList{"q2", "q1"} << true;
    QTest::newRow("new file without ids, legacy copy with two")
        << QByteArray(R"({"done_ids": []})") << legacyTwo << QStringList{"q2", "q1"} << true;
    QTest::newRow("new file of another shape does not hide the legacy copy")
        << QByteArray(R"({"done_ids": "q9"})") << legacyTwo << QStringList{"q2", "q1"} << true;
    QTest::newRow("new file holding an array does not hide the legacy copy")
        << QByteArray(R"(["q9"])") << legacyTwo << QStringList{"q2", "q1"} << true;
    QTest::newRow("undecodable new file hides the legacy copy")
        << QByteArray(R"({"done_ids": ["q9")") << legacyTwo << QStringList{} << false;
    QTest::newRow("new file with ids wins over the legacy copy")
        << QByteArray(R"({"done_ids": ["a"]})") << legacyTwo << QStringList{"a"} << false;
    // Six entries leave four: the second "q1" and the empty text are dropped, while 7, null and
    // 2.5 are kept as texts. The file itself is not rewritten in this cleaned form.
    QTest::newRow("repeats, numbers, nulls and empty texts")
        << QByteArray(R"({"done_ids": ["q1", "q1", 7, "", null, 2.5]})") << QByteArray(kAbsent)
        << QStringList{"q1", "7", "null", "2.5"} << false;
    QTest::newRow("undecodable legacy copy stays where it is")
        << QByteArray(kAbsent) << QByteArray("{oops") << QStringList{} << false;
}

void TestQuestionProgress::localFileAndLegacyCopy()
{
    QFETCH(QByteArray, userText);
    QFETCH(QByteArray, legacyText);
    QFETCH(QStringList, expected);
    QFETCH(bool, migrated);

    if (userText != kAbsent)
        writeFile(userFile(), userText);
    if (legacyText != kAbsent)
        writeFile(legacyFile(), legacyText);

    // No sign-in is saved here, so the platform has no say and the two files alone decide the
    // outcome.
    auto service = makeService();
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);
    test::waitFor(service->initialize());

    QCOMPARE(service->doneIds(), expected);
    for (const QString &id : expected)
        QVERIFY(service->isDone(id));
    QCOMPARE(changed.count(), 1);

    if (migrated) {
        // Parsed before comparing, because a rewritten file need not look like the legacy text it
        // came from; its ids are what counts.
        const Json written = json::parse(readFile(userFile()));
        QCOMPARE(json::stringList(written, "done_ids"), sortedIds(expected));
        QCOMPARE(QFile::exists(legacyFile()), false);
    } else {
        // Neither file is touched.
        QCOMPARE(readFile(userFile()), userText);
        QCOMPARE(readFile(legacyFile()), legacyText);
    }
}

// The expected ids are written sorted, to match the sorted comparison. One notification belongs to
// the local load, and a second comes only when the platform's list replaces the set.
void TestQuestionProgress::platformSetOnStart_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<int>("remoteStatus");       // 0: the real answer
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<int>("notifications");

    // Replacing is not merging: local-1 is missing from the result because the platform does not
    // list it.
    QTest::newRow("platform set replaces the local one")
        << QStringList{"local-1", "shared"} << QStringList{"zeta", "shared", "alpha"} << 0
        << QStringList{"alpha", "shared", "zeta"} << true << 2;
    // An empty platform list does not wipe the local marks, and they are not pushed either, as the
    // single recorded request shows.
    QTest::newRow("empty platform set keeps the local marks unsent")
        << QStringList{"local-1", "local-2"} << QStringList{} << 0 << QStringList{"local-1", "local-2"}
        << false << 1;
    QTest::newRow("platform failure keeps the local set")
        << QStringList{"local-1"} << QStringList{"x"} << 500 << QStringList{"local-1"} << false << 1;
    QTest::newRow("platform set on an empty machine")
        << QStringList{} << QStringList{"b", "a"} << 0 << QStringList{"a", "b"} << true << 2;
}

void TestQuestionProgress::platformSetOnStart()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, remote);
    QFETCH(int, remoteStatus);
    QFETCH(QStringList, expected);
    QFETCH(bool, rewritten);
    QFETCH(int, notifications);

    signIn();
    Json localIds = Json::array();
    for (const QString &id : local)
        localIds.push_back(json::toStd(id));
    const QByteArray localText = json::dump(Json{{"done_ids", localIds}, {"updated_at", "2024-01-01T00:00:00.000Z"}}, 2);
    if (!local.isEmpty())
        writeFile(userFile(), localText);

    // Created as an array, so a row without remote ids gives the platform an empty list rather
    // than no value.
    Json remoteIds = Json::array();
    for (const QString &id : remote)
        remoteIds.push_back(json::toStd(id));
    FakePlatform::instance().setState(Json{{"question_progress", Json{{"u-demo", remoteIds}}}});
    if (remoteStatus)
        FakePlatform::instance().script("api", "GET", "/v1/questions/progress", Json{{"status", remoteStatus}});

    // Set before initialize(), which may write the file. The 11 milliseconds also show the zero
    // padding: they must come out as .011.
    m_clock.set(QDateTime(QDate(2026, 3, 7), QTime(8, 9, 10, 11), Qt::UTC));
    auto service = makeService();
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);
    test::waitFor(service->initialize());

    QCOMPARE(sortedIds(service->doneIds()), expected);
    QCOMPARE(changed.count(), notifications);
    QVERIFY(service->isInitialized());

    const auto sent = FakePlatform::instance().requests("api");
    // The one request is the read of the done list, so starting up posts no marks.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).header("Authorization"), QStringLiteral("Bearer tok-progress"));

    if (rewritten) {
        const Json written = json::parse(readFile(userFile()));
        QCOMPARE(test::keysOf(written), (QStringList{"done_ids", "updated_at"}));
        QCOMPARE(json::stringList(written, "done_ids"), expected);
        QCOMPARE(json::string(written, "updated_at"), QStringLiteral("2026-03-07T08:09:10.011Z"));
    } else {
        // Compared byte by byte: a needless rewrite would show, since it would replace the 2024
        // time stamp.
        QCOMPARE(readFile(userFile()), local.isEmpty() ? QByteArray(kAbsent) : localText);
    }
}

void TestQuestionProgress::setDoneSavesNotifiesAndSends()
{
    signIn();
    writeFile(userFile(), R"({"done_ids": ["q5", "q1"]})");
    auto service = makeService();
    test::waitFor(service->initialize());
    // Attached after initialize(), so the counts below belong to setDone() alone.
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);

    test::waitFor(service->setDone(QStringLiteral("q3"), true));
    QVERIFY(service->isDone("q3"));
    QCOMPARE(changed.count(), 1);
    // The file is complete once the awaited setDone() ends, and its ids are sorted although they
    // were read as q5, q1.
    QCOMPARE(json::stringList(json::parse(readFile(userFile())), "done_ids"), (QStringList{"q1", "q3", "q5"}));

    test::waitFor(service->setDone(QStringLiteral("q5"), false));
    QVERIFY(!service->isDone("q5"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(json::stringList(json::parse(readFile(userFile())), "done_ids"), (QStringList{"q1", "q3"}));

    // The marks go out without being waited for.
    QTRY_COMPARE_WITH_TIMEOUT(sentMarks().size(), 2, 20000);
    // Compared only after both marks have landed; they arrive in the order of the two calls.
    QCOMPARE(sentMarks(), (QStringList{"q3=true", "q5=false"}));
    // isDone is exact: no trimming, case counts.
    QVERIFY(!service->isDone(" q3"));
    QVERIFY(!service->isDone("Q3"));
}

void TestQuestionProgress::setDoneWithoutChangeDoesNothing()
{
    signIn();
    const QByteArray original = R"({"done_ids": ["q1"], "updated_at": "2024-01-01T00:00:00.000Z"})";
    writeFile(userFile(), original);
    auto service = makeService();
    test::waitFor(service->initialize());
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);

    // Marking an id that is already done, or unmarking one that is not, changes nothing: no
    // signal, no rewrite, no request.
    test::waitFor(service->setDone(QStringLiteral("q1"), true));
    test::waitFor(service->setDone(QStringLiteral("q2"), false));

    QCOMPARE(changed.count(), 0);
    QCOMPARE(readFile(userFile()), original);
    // A later awaited read has gone out after anything these calls could
    // have started; still no mark.
    const auto read = [](ZeltoPubApi &api) { return api.listTopics(); };
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(read, false));
    QVERIFY(sentMarks().isEmpty());
}

void TestQuestionProgress::failedSaveFailsSetDone()
{
    signIn();
    auto service = makeService();
    test::waitFor(service->initialize());
    QSignalSpy changed(service.get(), &QuestionProgressService::changed);

    // A data folder that cannot be created: its parent is a plain file.
    const QString blocker = m_home->filePath("blocker");
    writeFile(blocker, "x");
    // Switched only after initialize(), so the start works on a usable folder and just the save
    // meets the blocked one.
    qputenv("ZLDK_DATA_DIR", (blocker + "/zldk").toLocal8Bit());

    bool failed = false;
    try {
        // The save error travels through the awaited task, so it surfaces here and not inside
        // setDone()'s caller-side start.
        test::waitFor(service->setDone(QStringLiteral("q1"), true));
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    // The change was made and told before the save failed; nothing is sent.
    QVERIFY(service->isDone("q1"));
    QCOMPARE(changed.count(), 1);
    const auto read = [](ZeltoPubApi &api) { return api.listForumThreads(1, 6); };
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(read, false));
    QVERIFY(sentMarks().isEmpty());
}

void TestQuestionProgress::serviceGoneDuringInitialize()
{
    signIn();
    FakePlatform::instance().setState(Json{{"question_progress", Json{{"u-demo", Json::array({"late"})}}}});
    // Only delays the real answer.
    FakePlatform::instance().script("api", "GET", "/v1/questions/progress", Json{{"delay_ms", 300}});

    // Disposed: the late answer changes nothing and tells no one.
    {
        auto service = makeService();
        QSignalSpy changed(service.get(), &QuestionProgressService::changed);
        QCoro::Task<> running = service->initialize();
        // A QCoro task starts running at the call, so the local load may already have told its
        // listeners. Counting from here leaves only what happens after dispose().
        const int toldBefore = changed.count();
        service->dispose();
        // The delayed answer arrives during this wait; without it the checks below would run
        // before there was anything to ignore.
        test::waitFor(std::move(running));
        QVERIFY(!service->isDone("late"));
        QCOMPARE(changed.count(), toldBefore);
        QCOMPARE(readFile(userFile()), QByteArray(kAbsent));
    }

    // Deleted outright: the coroutine must not touch the dead object.
    {
        auto service = makeService();
        QCoro::Task<> running = service->initialize();
        // The coroutine is still suspended when its service is destroyed. No object is left to ask
        // afterwards, so the file is what remains to be checked.
        service.reset();
        test::waitFor(std::move(running));
        QCOMPARE(readFile(userFile()), QByteArray(kAbsent));
    }
}

ZLDK_TEST_GUILESS_MAIN(TestQuestionProgress)
#include "test_question_progress.moc"
