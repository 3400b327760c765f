/*
 * Drives the state behind a question workspace page against a scripted fake platform,
 * hand-advanced timers and recording terminal channels, checking session opening, heartbeats,
 * snapshot reuse and terminal output. A case scripts its answers first, then builds a state with
 * makeState, calls initState and waits for the result, because requests finish on the event loop.
 * Two clocks run side by side: the state's timers move on advanceMs, while scripted delays and
 * qWait take real time. Snapshots sit in a static map that outlives a state, so a case can dispose
 * one page and let another with the same key pick up its session; init empties that map between
 * cases.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "platform/terminal/terminal_model.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "services/workspace/workspace_flag_scanner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QPointer>
#include <QTest>

#include <vector>
#include <QUrlQuery>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

// init stores this token for the user alice. Cases expect it back both in the Authorization header
// and in the URL of the terminal link.
const QString kToken = QStringLiteral("tok-workspace-1");
const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");
const QString kHeartbeatPath = QStringLiteral("/api/question-runtime/session/heartbeat");
const QString kClosePath = QStringLiteral("/api/question-runtime/session/close");
const QString kStreamPath = QStringLiteral("/api/question-runtime/stream");

ZeltoQuestion question(const QString &id)
{
    ZeltoQuestion q;
    q.id = id;
    q.title = QStringLiteral("Web 入门");
    q.flagFormat = QStringLiteral("flag{...}");
    return q;
}

// With the default arguments two states for the same question share one cache key,
// web-01::container:rt-web-01::workspace_ai, which the snapshot cases depend on.
ZeltoQuestionRuntimeItem runtimeItem(const QString &questionId, const QString &kind = QStringLiteral("container"),
                                     const QString &id = QStringLiteral("rt-web-01"))
{
    ZeltoQuestionRuntimeItem item;
    item.questionId = questionId;
    item.resourceKind = kind;
    item.resourceId = id;
    item.resourceName = QStringLiteral("web-01 靶机");
    item.status = QStringLiteral("running");
    return item;
}

// Counts over the log since init reset the platform, so an expected number covers the whole case
// so far, not the time since the previous check.
int countRequests(const QString &path)
{
    int n = 0;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        n += r.path == path ? 1 : 0;
    return n;
}

// Returns copies in log order, so first() is the earliest request. Callers wait for a request to
// arrive before they call first(), which needs a non-empty list.
QList<RecordedRequest> requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

Json openAnswer(const QString &sessionId, const QString &ip = QStringLiteral("10.0.0.5"),
                Json targetPorts = Json::array({80, 22}))
{
    return Json{{"session_id", json::toStd(sessionId)},
                {"expires_at", "2026-01-01T01:00:00Z"},
                {"topology", "single"},
                {"target_ip", json::toStd(ip)},
                {"target_network", "zl-lab"},
                {"target_ports", std::move(targetPorts)},
                {"public_host", " 127.0.0.1 "},
                {"public_ports", Json::array({8080, 9090})},
                {"access_hint", "hint"},
                {"workspace_skill_token", "skill-1"}};
}

// Channels the workspace opened, and what happened to them.
struct Channels {
    // One entry for each channel the factory made. Entries are appended and not removed, so a
    // channel's index stays right for the whole case.
    struct Record {
        QString sessionId;
        QString token;
        bool closed = false;
        QStringList sent;
    };
    QList<Record> records;
};

// Keeps an index instead of a pointer to its record, because appending another record can move the
// list's storage. It also shares ownership of the log, so a channel closed after init has replaced
// m_channels still writes to the log of its own case.
class RecordingChannel : public PtyLinkChannel {
public:
    RecordingChannel(std::shared_ptr<Channels> log, int index) : m_log(std::move(log)), m_index(index) {}
    void sendText(const QString &message) override { m_log->records[m_index].sent.push_back(message); }
    void closeSending() override
    {
        // The record is marked before the object goes: deleteLater frees the channel on a later
        // turn of the event loop, and after that the log alone can tell that it was closed.
        m_log->records[m_index].closed = true;
        deleteLater();
    }
    // Having a channel is not enough for _ptyConnected(); the state reports a connection once this
    // message has come in.
    void ready() { emit textReceived(QStringLiteral("{\"type\":\"ready\"}")); }
    void output(const QString &data)
    {
        // JSON encoding escapes the escape characters and line breaks of the terminal data, so a
        // whole chunk travels as one text message and comes out unchanged at the other end.
        emit textReceived(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"type", "output"}, {"data", data}}).toJson(QJsonDocument::Compact)));
    }

private:
    std::shared_ptr<Channels> m_log;
    int m_index;
};

} // namespace

class TestWorkspaceState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cacheKey_data();
    void cacheKey();
    void cacheEntryAge_data();
    void cacheEntryAge();
    void pullTakesLaterSavesOfAnotherPage();

    void openFillsSession_data();
    void openFillsSession();
    void failedOpen_data();
    void failedOpen();
    void heartbeatEvery25Seconds();
    void heartbeatAnswers();
    void failedReopenStopsHeartbeat();
    void reopenWithNewSessionRelinksTerminal();
    void floodShowsAndScansAsWrittenAtOnce();
    void openEndingAfterDisposeReachesCacheOnly();
    void nextUserGetsNoSnapshotOfThePrevious();
    void availabilityTakesFirstMatchingItem();
    void bootLinesAndLineWriter();

private:
    std::shared_ptr<QuestionSolvingWorkspaceState> makeState(const QString &questionId = QStringLiteral("web-01"),
                                                              ZeltoQuestionRuntimeItem item = {});
    // A rule with "times" 1 is used up by one answer, after which the next scripted rule takes
    // over. That is how a case gives the first and the second open different results.
    void scriptOpen(Json rule) { FakePlatform::instance().script("api", "POST", kOpenPath, std::move(rule)); }
    // Availability streams are answered empty, so no test waits on one.
    void quietAvailability()
    {
        // Marked as a fallback so that it gives way to the event stream that
        // availabilityTakesFirstMatchingItem scripts later for the same path.
        FakePlatform::instance().script("api", "GET", kStreamPath,
                                        Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    }

    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<ManualTimeSource> m_timers;
    // A state outlives its page while its session answer is on the way, and
    // keeps reading the timers it was built with: earlier cases' timers stay.
    std::vector<std::unique_ptr<ManualTimeSource>> m_retiredTimers;
    std::shared_ptr<Channels> m_channels;
    // Not owners: a channel deletes itself in closeSending, and the guarded pointer then turns
    // null instead of dangling.
    QList<QPointer<RecordingChannel>> m_channelObjects;
    QList<std::shared_ptr<QuestionSolvingWorkspaceState>> m_states;
};

void TestWorkspaceState::initTestCase()
{
    FakePlatform::instance();
}

// The order matters. The platform is reset before the quiet stream is scripted, or the reset would
// drop that rule, and the sign-in is saved to the end before a case can build a state that reads
// the token.
void TestWorkspaceState::init()
{
    FakePlatform::instance().reset();
    // The snapshot map is static. Left filled, a case using the same question and runtime would
    // restore the previous case's session and send no open request.
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    m_data = std::make_unique<ScopedDataDir>();
    test::waitFor(AuthStore().save(AuthState{kToken, QStringLiteral("alice")}));
    if (m_timers)
        m_retiredTimers.push_back(std::move(m_timers));
    m_timers = std::make_unique<ManualTimeSource>();
    m_channels = std::make_shared<Channels>();
    m_channelObjects.clear();
    quietAvailability();
}

void TestWorkspaceState::cleanup()
{
    // Letting go of the pointer does not end a state, since one with an open request under way
    // stays alive until the answer. Cases may have disposed a state already, so dispose has to
    // bear a second call.
    for (auto &state : m_states)
        state->dispose();
    m_states.clear();
    // Let late answers land before the next case resets the platform.
    QTest::qWait(50);
}

// Does not call initState, so a case can still script answers or look at the untouched state. An
// item with an empty question id counts as not given and is replaced by the default one.
std::shared_ptr<QuestionSolvingWorkspaceState> TestWorkspaceState::makeState(const QString &questionId,
                                                                             ZeltoQuestionRuntimeItem item)
{
    if (item.questionId.isEmpty())
        item = runtimeItem(questionId);
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    auto log = m_channels;
    // The log is captured by value: a link opened late by an earlier case's state is recorded in
    // that case's log and does not disturb the counts of the running one.
    options.ptyChannelFactory = [this, log](const QNetworkRequest &request) -> PtyLinkChannel * {
        const QUrlQuery query(request.url());
        log->records.push_back({query.queryItemValue(QStringLiteral("session_id")),
                                query.queryItemValue(QStringLiteral("token")), false, {}});
        // The record is appended first, so the channel's index is the new size minus one; the
        // first channel gets 0.
        auto *channel = new RecordingChannel(log, int(log->records.size()) - 1);
        m_channelObjects.push_back(channel);
        return channel;
    };
    auto state = QuestionSolvingWorkspaceState::create(question(questionId), item, options);
    m_states.push_back(state);
    return state;
}

void TestWorkspaceState::cacheKey_data()
{
    QTest::addColumn<QString>("questionId");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("resourceId");
    QTest::addColumn<QString>("key");

    QTest::newRow("trimmed and lower-cased id") << QStringLiteral(" Web-01 ") << QStringLiteral("container")
                                                << QStringLiteral("c7")
                                                << QStringLiteral("web-01::container:c7::workspace_ai");
    // The ideographic space U+3000 and the mark U+FEFF count as blanks too, so both are trimmed
    // from the question id.
    QTest::newRow("other blanks") << QStringLiteral("\u3000WEB-01\uFEFF") << QStringLiteral("container")
                                  << QStringLiteral("c7") << QStringLiteral("web-01::container:c7::workspace_ai");
    // Only the question id is normalised. " VM" keeps its leading blank and "C7 " its trailing
    // one, so runtimes differing in case or blanks have separate snapshots.
    QTest::newRow("kind and id as they are") << QStringLiteral("web-01") << QStringLiteral(" VM")
                                             << QStringLiteral("C7 ")
                                             << QStringLiteral("web-01:: VM:C7 ::workspace_ai");
}

void TestWorkspaceState::cacheKey()
{
    QFETCH(QString, questionId);
    QFETCH(QString, kind);
    QFETCH(QString, resourceId);
    QFETCH(QString, key);
    QCOMPARE(QuestionSolvingWorkspaceState::workspaceCacheKey(questionId, runtimeItem(questionId, kind, resourceId)),
             key);
    // The page's own runtime item makes the key, not the live one.
    auto state = makeState(questionId, runtimeItem(questionId, kind, resourceId));
    // Availability events replace the live runtime while the page is open. A key built from it
    // could change midway, and a later page would no longer find the snapshot.
    state->_liveRuntime.resourceId = QStringLiteral("other");
    QCOMPARE(state->_workspaceCacheKey(), key);
}

void TestWorkspaceState::cacheEntryAge_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("restored");
    QTest::newRow("an hour") << qint64(3'600'000) << true;
    // The limit is inclusive: 2 * 60 * 60 * 1000 = 7,200,000 ms is still restored, and one
    // millisecond more is not.
    QTest::newRow("exactly two hours") << qint64(7'200'000) << true;
    QTest::newRow("two hours and a bit") << qint64(7'200'001) << false;
}

void TestWorkspaceState::cacheEntryAge()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, restored);
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-first"))}, {"times", 1}});

    // A first page opens its session and goes.
    auto first = makeState(QStringLiteral(" Web-01 "));
    first->initState();
    QTRY_COMPARE(first->_sessionStatus, QStringLiteral("已连接"));
    // The page goes before the time is advanced, so no heartbeat of its own runs while the
    // snapshot ages.
    first->dispose();
    QCOMPARE(countRequests(kOpenPath), 1);

    m_timers->advanceMs(ageMs);
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-second"))}, {"times", 1}});
    // Written differently from " Web-01 ", but both ids normalise to web-01 and so reach the same
    // snapshot.
    auto second = makeState(QStringLiteral("WEB-01"));
    second->initState();
    // These checks need no waiting, because a snapshot is restored within initState. An expired
    // one leaves the page in its opening state at the same point.
    if (restored) {
        // Reused: no open request, the saved status, a heartbeat and a link.
        QCOMPARE(second->_sessionId, QStringLiteral("rs-first"));
        QCOMPARE(second->_sessionStatus, QStringLiteral("已连接"));
        QVERIFY(!second->_sessionOpening);
        QVERIFY(second->_runtimeBrowserAutoUrl.isEmpty());
        // Two records: the link of the first page and the one this page opened to the restored
        // session.
        QTRY_COMPARE(m_channels->records.size(), 2);
        QCOMPARE(m_channels->records.last().sessionId, QStringLiteral("rs-first"));
        // Gives an unwanted open request time to reach the platform before the count is compared;
        // without the wait the check could pass too early.
        QTest::qWait(100);
        QCOMPARE(countRequests(kOpenPath), 1);
        m_timers->advanceMs(QuestionSolvingWorkspaceState::kHeartbeatIntervalMs);
        QTRY_COMPARE(countRequests(kHeartbeatPath), 1);
    } else {
        QVERIFY(second->_sessionId.isEmpty());
        QCOMPARE(second->_sessionStatus, QStringLiteral("连接中..."));
        QTRY_COMPARE(second->_sessionId, QStringLiteral("rs-second"));
        QCOMPARE(countRequests(kOpenPath), 2);
    }
}

void TestWorkspaceState::pullTakesLaterSavesOfAnotherPage()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-1"))}});
    auto page = makeState();
    page->initState();
    QTRY_COMPARE(page->_sessionStatus, QStringLiteral("已连接"));
    const int seen = page->_seenSnapshotVersion;

    // An earlier page of the same key still saving after it went.
    auto earlier = makeState();
    // This state was not initialised. The call changes its fields and saves them under the shared
    // key with a higher version, and that version is what lets the other page notice.
    earlier->_updateBackgroundAwareState([&] {
        earlier->_sessionId = QStringLiteral("rs-1");
        earlier->_aiStatus = QStringLiteral("已中断");
        earlier->_aiMessages = QStringList{QStringLiteral("AI 响应已中断")};
    });
    QVERIFY(earlier->_seenSnapshotVersion > seen);
    // Saving does not push anything to other pages: the open page keeps its old status until its
    // own pull timer fires.
    QCOMPARE(page->_aiStatus, QStringLiteral("空闲"));
    m_timers->advanceMs(QuestionSolvingWorkspaceState::kSnapshotPullIntervalMs);
    QCOMPARE(page->_aiStatus, QStringLiteral("已中断"));
    QCOMPARE(page->_aiMessages, QStringList{QStringLiteral("AI 响应已中断")});
    QCOMPARE(page->_seenSnapshotVersion, earlier->_seenSnapshotVersion);

    // Its own saves are never pulled back; a gone page pulls nothing.
    page->dispose();
    earlier->_updateBackgroundAwareState([&] { earlier->_aiStatus = QStringLiteral("空闲"); });
    m_timers->advanceMs(1000);
    QCOMPARE(page->_aiStatus, QStringLiteral("已中断"));
}

void TestWorkspaceState::openFillsSession_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("ports");   // JSON
    QTest::addColumn<QString>("address");

    QTest::newRow("ip and ports") << QStringLiteral("10.0.0.5") << QStringLiteral("[80, 22]")
                                  << QStringLiteral("10.0.0.5:80");
    QTest::newRow("ip without ports") << QStringLiteral(" 10.0.0.5 ") << QStringLiteral("[]")
                                      << QStringLiteral("10.0.0.5");
    // An address that is blank after trimming gives the placeholder text, and the port is then
    // left out although one was sent.
    QTest::newRow("no ip") << QStringLiteral("  ") << QStringLiteral("[80]")
                           << QStringLiteral("未提供虚拟网络IP");
}

void TestWorkspaceState::openFillsSession()
{
    QFETCH(QString, ip);
    QFETCH(QString, ports);
    QFETCH(QString, address);
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-9"), ip, json::parse(ports.toUtf8()))}});

    auto state = makeState();
    state->initState();
    // Checked before the event loop runs again, so it shows that opening is flagged within
    // initState itself.
    QVERIFY(state->_sessionOpening);
    QTRY_VERIFY(!state->_sessionOpening);
    QCOMPARE(state->_sessionStatus, QStringLiteral("已连接"));
    QCOMPARE(state->_sessionDetail, QStringLiteral("会话: rs-9 · 到期: 2026-01-01T01:00:00Z · 靶机虚拟IP: ") + address);
    QCOMPARE(state->_workspaceSkillToken, QStringLiteral("skill-1"));
    QCOMPARE(state->_runtimeBrowserAutoUrl, QStringLiteral("http://127.0.0.1:8080"));
    // Comparing the whole body also rejects extra fields: the question id is all that an open
    // request carries.
    QVERIFY(requestsTo(kOpenPath).first().json == (Json{{"question_id", "web-01"}}));
    QCOMPARE(requestsTo(kOpenPath).first().header(QStringLiteral("Authorization")),
             QStringLiteral("Bearer ") + kToken);

    // The terminal link goes to the new session with the stored token.
    QTRY_COMPARE(m_channels->records.size(), 1);
    QCOMPARE(m_channels->records.first().sessionId, QStringLiteral("rs-9"));
    QCOMPARE(m_channels->records.first().token, kToken);
}

void TestWorkspaceState::failedOpen_data()
{
    QTest::addColumn<QString>("rule");   // JSON of the script, empty: signed out
    QTest::addColumn<QString>("detail");
    QTest::newRow("server error") << QStringLiteral("{\"status\":500,\"body\":{\"error\":\"boom\"}}")
                                  << QStringLiteral("HTTP 500");
    // A dropped connection has no HTTP status, which shows up as 0 in the detail text.
    QTest::newRow("no answer") << QStringLiteral("{\"drop\":true}") << QStringLiteral("HTTP 0");
    QTest::newRow("signed out") << QString() << QStringLiteral("unknown_error");
}

void TestWorkspaceState::failedOpen()
{
    QFETCH(QString, rule);
    QFETCH(QString, detail);
    // init has signed the user in, so this row signs out again. No open rule is scripted here, and
    // the failure has a detail text without an HTTP status.
    if (rule.isEmpty())
        test::waitFor(AuthStore().clear());
    else
        scriptOpen(json::parse(rule.toUtf8()));

    auto state = makeState();
    state->initState();
    QTRY_VERIFY(state->_sessionOpenFailed);
    QVERIFY(!state->_sessionOpening);
    QCOMPARE(state->_sessionStatus, QStringLiteral("连接失败"));
    QCOMPARE(state->_sessionDetail, detail);
    QVERIFY(state->_workspaceSkillToken.isEmpty());
    // Nothing is retried by itself (Qt may resend a dropped request, so the
    // count is taken after the failure), and there is nothing to beat for.
    const int opens = countRequests(kOpenPath);
    // Sixty seconds span two heartbeat intervals of 25 seconds, so a timer left running would have
    // fired by now.
    m_timers->advanceMs(60'000);
    QTest::qWait(100);
    QCOMPARE(countRequests(kOpenPath), opens);
    QCOMPARE(countRequests(kHeartbeatPath), 0);
    // A terminal link needs a session, so a failed open must not create a channel.
    QVERIFY(m_channels->records.isEmpty());
}

void TestWorkspaceState::heartbeatEvery25Seconds()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-hb"))}});
    FakePlatform::instance().script("api", "POST", kHeartbeatPath,
                                    Json{{"body", Json{{"alive", true}, {"ttl", 1800}, {"expires_at", "E1"}}}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("已连接"));

    // One millisecond short of the interval: no beat may go out yet. The single millisecond added
    // below then makes it due.
    m_timers->advanceMs(24'999);
    QTest::qWait(100);
    QCOMPARE(countRequests(kHeartbeatPath), 0);
    m_timers->advanceMs(1);
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("运行中"));
    QCOMPARE(state->_sessionDetail, QStringLiteral("TTL 1800s · 到期: E1"));
    QVERIFY(requestsTo(kHeartbeatPath).first().json == (Json{{"session_id", "rs-hb"}}));

    // One jump over two intervals fires both beats, which makes three with the first.
    m_timers->advanceMs(50'000);
    QTRY_COMPARE(countRequests(kHeartbeatPath), 3);
    // The page going stops the beats.
    state->dispose();
    // Enough time for four more beats, so an unchanged count shows that dispose stopped the timer.
    m_timers->advanceMs(100'000);
    QTest::qWait(100);
    QCOMPARE(countRequests(kHeartbeatPath), 3);
}

void TestWorkspaceState::heartbeatAnswers()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-hb"))}});
    // The first beat gets an answer saying the session is not alive, and later ones get status
    // 503. The two are told apart: a negative answer still updates the detail text, while a failed
    // request changes the status and leaves the last detail standing.
    FakePlatform::instance().script("api", "POST", kHeartbeatPath,
                                    Json{{"body", Json{{"alive", false}, {"ttl", 5}, {"expires_at", "E2"}}},
                                         {"times", 1}});
    FakePlatform::instance().script("api", "POST", kHeartbeatPath, Json{{"status", 503}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("已连接"));

    m_timers->advanceMs(25'000);
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("已断开"));
    QCOMPARE(state->_sessionDetail, QStringLiteral("TTL 5s · 到期: E2"));
    m_timers->advanceMs(25'000);
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("心跳异常"));
    QCOMPARE(state->_sessionDetail, QStringLiteral("TTL 5s · 到期: E2"));
    // The beats go on after a failure, and the cache follows each answer.
    m_timers->advanceMs(25'000);
    QTRY_COMPARE(countRequests(kHeartbeatPath), 3);
    // The third answer may still be on its way here. The second beat has already stored this
    // status, so the comparison holds either way.
    QCOMPARE(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(state->_workspaceCacheKey()).sessionStatus,
             QStringLiteral("心跳异常"));
}

void TestWorkspaceState::failedReopenStopsHeartbeat()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-old"))}, {"times", 1}});
    // A beat that is still under way when the reopen fails.
    FakePlatform::instance().script(
        "api", "POST", kHeartbeatPath,
        Json{{"body", Json{{"alive", true}, {"ttl", 60}, {"expires_at", "E"}}}, {"delay_ms", 1500}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(state->_sessionStatus, QStringLiteral("已连接"));

    m_timers->advanceMs(25'000);
    QTRY_COMPARE(countRequests(kHeartbeatPath), 1);
    // The rule for rs-old was used up by the first open, so this one answers the reopen.
    scriptOpen(Json{{"status", 500}, {"body", Json{{"error", "runtime_unavailable"}}}});
    test::waitFor(state->_openSession());
    QCOMPARE(state->_sessionStatus, QStringLiteral("连接失败"));
    QVERIFY(state->_sessionOpenFailed);

    // The late beat does not turn the failed page back to running, and no
    // beat is sent for a session the page no longer has.
    QTest::qWait(2000);
    QCOMPARE(state->_sessionStatus, QStringLiteral("连接失败"));
    // Four intervals pass without a new request; the one counted is the beat sent before the
    // reopen.
    m_timers->advanceMs(100'000);
    QTest::qWait(100);
    QCOMPARE(countRequests(kHeartbeatPath), 1);
    QCOMPARE(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(state->_workspaceCacheKey()).sessionStatus,
             QStringLiteral("连接失败"));
}

void TestWorkspaceState::reopenWithNewSessionRelinksTerminal()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-a"))}, {"times", 1}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(m_channels->records.size(), 1);
    m_channelObjects.first()->ready();
    // The link has to be up before the reopen, otherwise the later check that it is no longer
    // connected would prove nothing.
    QVERIFY(state->_ptyConnected());

    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-b"))}, {"times", 1}});
    test::waitFor(state->_openSession());
    QCOMPARE(state->_sessionId, QStringLiteral("rs-b"));
    // The old link is closed and a new one goes to the new session.
    QCOMPARE(m_channels->records.size(), 2);
    QVERIFY(m_channels->records.first().closed);
    QCOMPARE(m_channels->records.last().sessionId, QStringLiteral("rs-b"));
    // The new channel exists but has not sent its ready message, so the old connection must not be
    // carried over to it.
    QVERIFY(!state->_ptyConnected());
    // The older session is closed quietly.
    QTRY_COMPARE(countRequests(kClosePath), 1);
    QVERIFY(requestsTo(kClosePath).first().json == (Json{{"session_id", "rs-a"}}));

    // The same id again keeps the link.
    m_channelObjects.last()->ready();
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-b"))}, {"times", 1}});
    test::waitFor(state->_openSession());
    // With an unchanged id nothing is relinked or closed. A close request here would end the
    // session the page is still using, hence the repeated count of close requests below.
    QCOMPARE(m_channels->records.size(), 2);
    QVERIFY(state->_ptyConnected());
    QTest::qWait(100);
    QCOMPARE(countRequests(kClosePath), 1);
}

void TestWorkspaceState::nextUserGetsNoSnapshotOfThePrevious()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-alice"))}, {"times", 1}});
    auto first = makeState();
    first->initState();
    QTRY_COMPARE(first->_sessionId, QStringLiteral("rs-alice"));
    first->dispose();
    // The key names the question and the runtime but no user. The next user's page therefore looks
    // under the same key, and the entry has to be gone by then.
    QCOMPARE(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(first->_workspaceCacheKey()).sessionId,
             QStringLiteral("rs-alice"));

    // Another user signs in: the snapshot holding the first user's session
    // and skill token is gone, and the new workspace opens its own session.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-bob"), QStringLiteral("bob")}));
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-bob"))}, {"times", 1}});
    auto second = makeState();
    second->initState();
    // Checked straight after initState, where a leftover snapshot would already have been
    // restored.
    QVERIFY(second->_sessionId != QStringLiteral("rs-alice"));
    QVERIFY(second->_workspaceSkillToken.isEmpty());
    QTRY_COMPARE(second->_sessionId, QStringLiteral("rs-bob"));
    QList<QString> openers;
    for (const auto &r : FakePlatform::instance().requests(QStringLiteral("api")))
        if (r.path == kOpenPath)
            openers << r.header(QStringLiteral("Authorization"));
    // Exactly two opens in this order, each with its own user's token; a token kept from the first
    // user would show up in the second entry.
    QCOMPARE(openers, (QList<QString>{QStringLiteral("Bearer ") + kToken, QStringLiteral("Bearer tok-bob")}));
}

void TestWorkspaceState::openEndingAfterDisposeReachesCacheOnly()
{
    // The delay leaves time to dispose of the page after its request has arrived but before the
    // answer comes.
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-late"))}, {"delay_ms", 600}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(countRequests(kOpenPath), 1);
    state->dispose();
    // Taken while the state still exists; the checks below look into the snapshot map after the
    // test has let go of it.
    const QString key = state->_workspaceCacheKey();
    QVERIFY(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(key).sessionOpening);

    std::weak_ptr<QuestionSolvingWorkspaceState> weak = state;
    // m_states and the local variable are the test's two references. With both gone, the pending
    // open alone keeps the state alive, and the weak pointer shows when it lets go.
    m_states.clear();
    state.reset();
    QTRY_COMPARE(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(key).sessionId,
                 QStringLiteral("rs-late"));
    const auto entry = QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(key);
    QCOMPARE(entry.sessionStatus, QStringLiteral("已连接"));
    QCOMPARE(entry.workspaceSkillToken, QStringLiteral("skill-1"));
    QVERIFY(!entry.sessionOpening);
    // Nothing was started for a page that has gone.
    QCOMPARE(m_timers->activeCount(), 0);
    QVERIFY(m_channels->records.isEmpty());
    QTRY_VERIFY(weak.expired());

    // A page opened again picks the session up.
    auto again = makeState();
    again->initState();
    QCOMPARE(again->_sessionId, QStringLiteral("rs-late"));
    QVERIFY(!again->_sessionOpening);
    QTest::qWait(100);
    // The open rule has no "times" limit, so a second open would succeed unnoticed; the count is
    // what shows that the cached session was reused.
    QCOMPARE(countRequests(kOpenPath), 1);
}

void TestWorkspaceState::availabilityTakesFirstMatchingItem()
{
    const auto item = [](const char *qid, const char *name) {
        return Json{{"question_id", qid}, {"resource_kind", "container"}, {"resource_id", "rt"},
                    {"resource_name", name}, {"status", "running"}, {"health", "healthy"}};
    };
    // The first item belongs to another question and is passed over, then "first" wins over
    // "second". Their resource id is "rt" while the page holds "rt-web-01", so the match does not
    // depend on the resource id.
    const Json event{{"refreshed_at", "now"},
                     {"items", Json::array({item("web-02", "other"), item("web-01", "first"),
                                            item("web-01", "second"), item("WEB-01", "case")})}};
    // The blank line at the end completes the event. The rule serves one connection, and a further
    // one would get the quiet fallback stream.
    FakePlatform::instance().script(
        "api", "GET", kStreamPath,
        Json{{"chunks", Json::array({std::string("event: availability\ndata: ") + json::dump(event).toStdString()
                                     + "\n\n"})},
             {"times", 1}});
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-1"))}});
    auto state = makeState();
    QCOMPARE(state->_liveRuntime.resourceName, QStringLiteral("web-01 靶机"));
    state->initState();
    QTRY_COMPARE(state->_liveRuntime.resourceName, QStringLiteral("first"));
    const auto streams = requestsTo(kStreamPath);
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams.first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + kToken);
    QCOMPARE(state->_authToken, std::optional<QString>(kToken));
}

void TestWorkspaceState::bootLinesAndLineWriter()
{
    scriptOpen(Json{{"status", 500}});
    auto state = makeState();
    state->initState();
    TerminalModel *terminal = state->terminal();
    QVERIFY(terminal);
    QCOMPARE(terminal->rowText(0), QStringLiteral("Zelto Runtime Shell"));
    QCOMPARE(terminal->rowText(1), QStringLiteral("PTY 初始化中..."));

    // Line ends of every kind become one terminal line each.
    state->_terminalWriteLine(QStringLiteral("a\nb\r\nc"));
    QCOMPARE(terminal->rowText(2), QStringLiteral("a"));
    QCOMPARE(terminal->rowText(3), QStringLiteral("b"));
    QCOMPARE(terminal->rowText(4), QStringLiteral("c"));
    // Three lines starting at row 2 leave the cursor on row 5, so the last line is ended as well.
    // Column 0 shows that a bare line feed also returned to the left edge.
    QCOMPARE(terminal->cursor().row, 5);
    QCOMPARE(terminal->cursor().col, 0);
    // The refused open lands before the case ends, not during the exit.
    QTRY_VERIFY(state->_sessionOpenFailed);
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceState)
quint32 colorKey(const TerminalColor &c)
{
    // The kind fills the top byte, so palette index 1 and the RGB value 1 give different keys.
    return (quint32(c.kind()) << 24) | (c.kind() == TerminalColor::Kind::Rgb ? c.rgbValue() : c.index());
}

// Every line of the scrollback and the screen, cell by cell, and the cursor.
QStringList terminalDump(const TerminalModel &model)
{
    const TerminalScreen &screen = model.screen();
    QStringList out;
    // Negative indexes reach into the scrollback, with the oldest line at -historySize(), and 0 is
    // the top row of the screen.
    for (int i = -screen.historySize(); i < screen.rows(); ++i) {
        const TerminalLine &line = screen.line(i);
        // A line continued by wrapping is marked apart from one ended by a line break, so equal
        // text that was broken differently does not compare as equal.
        QString dump = line.wrapped ? QStringLiteral("+") : QStringLiteral("|");
        for (const TerminalCell &cell : line.cells) {
            screen.appendCellText(dump, cell);
            dump += QStringLiteral("/%1.%2.%3").arg(colorKey(cell.fg)).arg(colorKey(cell.bg)).arg(int(cell.bold));
        }
        out << dump;
    }
    out << QStringLiteral("cursor %1,%2").arg(model.cursor().row).arg(model.cursor().col);
    return out;
}

void TestWorkspaceState::floodShowsAndScansAsWrittenAtOnce()
{
    scriptOpen(Json{{"body", openAnswer(QStringLiteral("rs-a"))}, {"times", 1}});
    auto state = makeState();
    state->initState();
    QTRY_COMPARE(m_channels->records.size(), 1);
    m_channelObjects.first()->ready();
    QVERIFY(state->_ptyConnected());

    // More lines than the scrollback holds, so that only the flood is left
    // to see; flags across frames; frames of several slices each.
    QString flood;
    for (int i = 0; i < 6000; ++i) {
        flood += QStringLiteral("line %1 \x1b[3%2mcoloured\x1b[0m text of some length\r\n").arg(i).arg(i % 8);
        if (i % 1500 == 700)
            flood += QStringLiteral("flag{found_%1} ").arg(i);
    }
    // No line break follows, so the cursor stays behind the prompt and its column is compared too.
    flood += QStringLiteral("\x1b[1mlast\x1b[0m $ ");
    QString expectedFlood;
    // The cuts ignore the content, so a frame can end inside a line, an escape sequence or a flag;
    // the terminal and the scanner have to carry their state over to the next frame.
    for (qsizetype at = 0; at < flood.size(); at += 50'000) {
        const QString frame = flood.mid(at, 50'000);
        expectedFlood += frame;
        m_channelObjects.first()->output(frame);
    }
    QCOMPARE(expectedFlood, flood);
    // Output is queued and written in slices on the event loop, so the queue must be empty before
    // comparing. The manual time advanced next lets anything still waiting on a timer run too.
    QTRY_VERIFY_WITH_TIMEOUT(!state->_ptyHasQueued(), 20000);
    m_timers->advanceMs(60'000);

    // The reference gets the same text in a single write. Its size and scrollback limit must equal
    // those of the state's terminal, or wrapping and the number of kept lines would differ.
    TerminalModel atOnce(24, 80, QuestionSolvingWorkspaceState::kTerminalScrollbackLines);
    atOnce.write(flood);
    QCOMPARE(terminalDump(*state->terminal()), terminalDump(atOnce));
    QStringList found;
    for (const FlagSuspect &s : state->_suspectedFlags())
        found << s.flag;
    // Scanning frame by frame must find the same flags in the same order as one scan over the
    // whole text. The fixed count below keeps two empty lists from passing.
    QCOMPARE(found, WorkspaceFlagScanner::extractFlagCandidates(flood));
    QCOMPARE(found.size(), 4);
}

#include "test_workspace_state.moc"
