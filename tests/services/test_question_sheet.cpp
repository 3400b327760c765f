/*
 * Drives QuestionSheetController, which holds the state of one question's sheet, first through
 * tables for its text and time rules and then through its open, close, look-up and countdown paths
 * against a fake platform. A typical case seeds the session cache or scripts an answer, builds a
 * controller, awaits one call, and compares texts, messages, cache contents and recorded requests.
 * Controller and cache usually share one manual clock, so time passes for them only where a case
 * moves it. Cache entries are filed under the signed-in user's key, so a sign-in has to be saved
 * before the cache is used.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"
#include "services/core/sign_in_scope.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_progress_service.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/question_bank/question_sheet_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace zl;
using namespace std::chrono_literals;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

// Lets failureMessages_data() have a column of exceptions, since the values of test columns pass
// through Qt's metatype system.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// These are matched in full, and the close path has no private segment, unlike the other two.
const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");
const QString kCurrentPath = QStringLiteral("/api/question-runtime/private/session/current");
const QString kClosePath = QStringLiteral("/api/question-runtime/session/close");

// Other cases repeat these values in their expectations, among them the info text and the history
// entry, so a change here has to be made there too. The status "done" yields a question that
// counts as solved by itself.
ZeltoQuestion question(const QString &id, const QString &status = QStringLiteral("open"))
{
    ZeltoQuestion q;
    q.id = id;
    q.title = QStringLiteral("SQL 注入入门");
    q.track = QStringLiteral("Web");
    q.difficulty = QStringLiteral("easy");
    q.status = status;
    q.points = 100;
    q.flagFormat = QStringLiteral("flag{...}");
    q.tags = {QStringLiteral("sqli"), QStringLiteral("login")};
    q.description = QStringLiteral("Find the flag.");
    q.steps = {QStringLiteral("look"), QStringLiteral("inject")};
    return q;
}

// Meant for cache entries. It has no public host, so the access line of such a session falls back
// to the internal entry.
ZeltoQuestionRuntimeSessionOpen session(const QString &id)
{
    ZeltoQuestionRuntimeSessionOpen s;
    s.sessionId = id;
    s.targetHost = QStringLiteral("target.lab");
    s.targetPorts = {80};
    return s;
}

// The platform's answer as JSON. The expiry is passed through as given, which lets a case send an
// empty or unreadable text.
Json sessionBody(const QString &id, const QString &expiresAt)
{
    Json body{{"session_id", json::toStd(id)},
              {"expires_at", json::toStd(expiresAt)},
              {"target_host", "target-web-01.lab.internal"},
              {"target_ports", Json::array({80})},
              {"public_host", "127.0.0.1"},
              {"public_ports", Json::array({30001})},
              {"access_hint", "在终端访问"}};
    return body;
}

// A rule with a status and a body takes the place of the real answer, while a rule holding just
// delay_ms lets the real answer through late. The delay key is left out when no delay is wanted.
Json answer(int status, Json body, int delayMs = 0)
{
    Json rule{{"status", status}, {"body", std::move(body)}};
    if (delayMs > 0)
        rule["delay_ms"] = delayMs;
    return rule;
}

QList<RecordedRequest> requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests(QStringLiteral("api")))
        if (r.path == path)
            out.push_back(r);
    return out;
}

QString isoUtc(const QDateTime &t)
{
    // Milliseconds are kept so that an expiry made from the manual clock survives the trip through
    // text unchanged; cases compare the remaining time exactly.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Without a status the error is a connection failure, the case in which no answer came at all; the
// messages then show the status as 0.
std::exception_ptr httpFailure(std::optional<int> status, Json body = nullptr)
{
    return std::make_exception_ptr(HttpError(status ? HttpErrorKind::Response : HttpErrorKind::Connection,
                                             QStringLiteral("failed"), status, std::move(body)));
}

QStringList messagesOf(const QSignalSpy &spy)
{
    QStringList out;
    // Takes the first argument of each emission, which is the text, in the order the signals were
    // sent.
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestQuestionSheet : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedDataDir> m_dir;
    // Declared ahead of the cache that is built on it, so it is destroyed after the cache.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<QuestionRuntimeSessionCache> m_cache;

    // The controller reads the cache while it is being built, so an entry has to be seeded before
    // this call to be shown. Without a bank the sheet has neither a runtime item nor progress
    // marks to draw on.
    std::unique_ptr<QuestionSheetController> sheet(const ZeltoQuestion &q, QuestionBankController *bank = nullptr)
    {
        return std::make_unique<QuestionSheetController>(q, bank, *m_cache, *m_clock);
    }

    // A sheet of web-01 whose first build ran and whose look-up confirmed the
    // cached session `sessionId`; the countdown runs.
    std::unique_ptr<QuestionSheetController> liveSheet(const QString &sessionId)
    {
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("web-01"), session(sessionId));
        // The same 600 seconds as in the cache entry, so the confirming look-up does not shift the
        // countdown.
        const QString expires = isoUtc(m_clock->now().addSecs(600));
        FakePlatform::instance().script("api", "GET", kCurrentPath,
                                        answer(200, sessionBody(sessionId, expires)));
        auto c = sheet(question(QStringLiteral("web-01")));
        c->start();
        // start() sets off both the session look-up and the availability refresh, so both flags
        // have to fall. QVERIFY returns without a value and cannot be used in a helper that
        // returns one, so a timeout ends the run instead.
        if (!QTest::qWaitFor([&] { return !c->syncing() && !c->loadingRuntime(); }))
            qFatal("the look-up did not end");
        return c;
    }

private slots:
    void initTestCase()
    {
        FakePlatform::instance();
    }

    void init()
    {
        FakePlatform::instance().reset();
        m_dir = std::make_unique<ScopedDataDir>();
        // The stand-in's expiries are on the real clock; the test moves its own from there.
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        m_cache = std::make_unique<QuestionRuntimeSessionCache>(*m_clock);
        // Saved before the case begins, because SignInScope's user key depends on it and the cache
        // is keyed by that. A case that saves another sign-in gets another key.
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-sheet"), QStringLiteral("alice")}));
    }

    void cleanup()
    {
        // The cache goes before the next init() replaces the clock it was built on.
        m_cache.reset();
        m_dir.reset();
    }

    // ---- rules ----

    void formatCountdown_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("part of a second") << qint64(999) << "00:00";
        QTest::newRow("negative") << qint64(-5000) << "00:00";
        QTest::newRow("59 s") << qint64(59'000) << "00:59";
        QTest::newRow("fraction cut") << qint64(61'900) << "01:01";
        QTest::newRow("3599 s") << qint64(3'599'000) << "59:59";
        QTest::newRow("3600 s") << qint64(3'600'000) << "01:00:00";
        QTest::newRow("a day less a second") << qint64(86'399'000) << "23:59:59";
        QTest::newRow("99 h") << qint64(356'400'000) << "99:00:00";
        QTest::newRow("400000 s") << qint64(400'000'000) << "99:00:00";
    }

    void formatCountdown()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // A static rule, so no sheet and no clock are needed here.
        QCOMPARE(QuestionSheetController::formatCountdown(std::chrono::milliseconds(ms)), text);
    }

    void resolveEnvExpireAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedMs");   // -1: now + 30 minutes
        const qint64 fallback = -1;
        const qint64 instant = QDateTime(QDate(2026, 5, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // Worked out when the test runs, because the instant meant by a text without a zone
        // depends on the machine's own time zone.
        const qint64 localEight = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::LocalTime).toMSecsSinceEpoch();
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("blank") << "   " << fallback;
        QTest::newRow("no date") << "yesterday" << fallback;
        // Looks like a date but has month 13; it is handled like no date at all and does not raise
        // an error.
        QTest::newRow("bad month") << "2026-13-01T08:00:00Z" << fallback;
        QTest::newRow("utc") << "2026-05-01T08:00:00Z" << instant;
        // Six fraction digits are accepted and .250000 counts as 250 ms.
        QTest::newRow("fraction") << "2026-05-01T08:00:00.250000Z" << instant + 250;
        // 16:00 at +08:00 is 08:00 UTC, so this row shares its instant with the plain UTC one.
        QTest::newRow("offset") << "2026-05-01T16:00:00+08:00" << instant;
        QTest::newRow("blank separator") << "2026-05-01 08:00:00Z" << instant;
        QTest::newRow("no zone is local") << "2026-05-01T08:00:00" << localEight;
        // A date alone means midnight in local time, not in UTC.
        QTest::newRow("date only") << "2026-05-01" << QDateTime(QDate(2026, 5, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    }

    void resolveEnvExpireAt()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expectedMs);
        const QDateTime got = QuestionSheetController::resolveEnvExpireAt(text, *m_clock);
        QVERIFY(got.isValid());
        // Whatever zone the text names, the result is expressed in local time; the instant itself
        // is compared below.
        QCOMPARE(got.timeSpec(), Qt::LocalTime);
        // The manual clock stands still, so the fallback can be checked to the millisecond: now
        // plus 1,800,000 ms.
        const qint64 expected = expectedMs == -1 ? m_clock->nowMs() + 30 * 60 * 1000 : expectedMs;
        QCOMPARE(got.toMSecsSinceEpoch(), expected);
    }

    // Label, tone and training follow separate rules. The label comes from the status, with the
    // health added only for a running container. The tone is red for unhealthy whatever the
    // status, else green for running and muted for the rest. Training depends on the running
    // status alone, so an unhealthy but running container still allows it.
    void runtimeStatus_data()
    {
        using Tone = QuestionSheetController::StatusTone;
        QTest::addColumn<bool>("hasItem");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("health");
        QTest::addColumn<QString>("label");
        // Held as an int, so the column needs no metatype for the enum.
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("canTrain");
        QTest::newRow("none") << false << "" << "" << "未发现运行容器" << int(Tone::Muted) << false;
        QTest::newRow("running healthy") << true << "running" << "healthy" << "运行中（健康）" << int(Tone::Green) << true;
        QTest::newRow("running unhealthy") << true << "running" << "unhealthy" << "运行中（异常）" << int(Tone::Red) << true;
        QTest::newRow("running unknown") << true << "running" << "unknown" << "运行中" << int(Tone::Green) << true;
        QTest::newRow("stopped") << true << "stopped" << "unknown" << "已停止" << int(Tone::Muted) << false;
        QTest::newRow("stopped unhealthy") << true << "stopped" << "unhealthy" << "已停止" << int(Tone::Red) << false;
        // The status is compared with its case: "Running" is unknown, and training stays off
        // although the health is good.
        QTest::newRow("other case") << true << "Running" << "healthy" << "状态未知" << int(Tone::Muted) << false;
        QTest::newRow("other unhealthy") << true << "starting" << "unhealthy" << "状态未知" << int(Tone::Red) << false;
    }

    void runtimeStatus()
    {
        QFETCH(bool, hasItem);
        QFETCH(QString, status);
        QFETCH(QString, health);
        QFETCH(QString, label);
        QFETCH(int, tone);
        QFETCH(bool, canTrain);
        std::optional<ZeltoQuestionRuntimeItem> item;
        if (hasItem) {
            item.emplace();
            item->questionId = QStringLiteral("web-01");
            item->status = status;
            item->health = health;
        }
        QCOMPARE(QuestionSheetController::runtimeStatusLabel(item), label);
        QCOMPARE(int(QuestionSheetController::runtimeStatusTone(item)), tone);

        // The sheet: "开始训练" only with an item, enabled only while running.
        auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
        snapshot->questions = {question(QStringLiteral("web-01"))};
        // Without an item the question is missing from the index, and the sheet then has no
        // training button at all.
        if (item)
            snapshot->runtimeByQuestionId = RuntimeAvailabilityIndex::build({*item});
        // Declared before the sheet that points to it, so it is destroyed after the sheet.
        QuestionBankController bank(false, snapshot);
        // The reload is awaited before the sheet is built, because the checks below read the
        // bank's data straight after construction.
        test::waitFor(bank.reload());
        auto c = sheet(question(QStringLiteral("web-01")), &bank);
        QCOMPARE(c->statusText(), QStringLiteral("环境状态：") + label);
        QCOMPARE(c->showsStartTraining(), hasItem);
        QCOMPARE(c->startTrainingEnabled(), canTrain);
    }

    // The public entry is used only if its host is not blank and has at least one port; otherwise
    // the line is internal, with the target host preferred over the address. Hosts and hints are
    // trimmed. A port without any host is of no use, so the last row shows the "not yet assigned"
    // text although port 80 is given.
    void accessEntry_data()
    {
        QTest::addColumn<QString>("publicHost");
        QTest::addColumn<QList<qint64>>("publicPorts");
        QTest::addColumn<QString>("targetHost");
        QTest::addColumn<QString>("targetIp");
        QTest::addColumn<QList<qint64>>("targetPorts");
        QTest::addColumn<QString>("publicHint");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hintLine");
        using Ports = QList<qint64>;
        QTest::newRow("public, two ports") << " 1.2.3.4 " << Ports{8080, 8443} << "t" << "" << Ports{80}
                                           << " use the public port " << "inner"
                                           << "公网入口：1.2.3.4:8080 , 1.2.3.4:8443" << "连接提示：use the public port";
        // The public host is ignored here for want of a port, and the internal host wins over the
        // address 10.0.0.2. The empty public hint gives way to the inner one.
        QTest::newRow("public host without ports") << "1.2.3.4" << Ports{} << "target.lab" << "10.0.0.2" << Ports{22}
                                                   << "" << " inner hint " << "内网入口：target.lab:22"
                                                   << "连接提示：inner hint";
        // The blank public host loses in spite of its port 9, and the blank target host gives way
        // to the trimmed address, which is then repeated for each of the two ports.
        QTest::newRow("blank public host") << "  " << Ports{9} << " " << " 10.0.0.2 " << Ports{22, 9000} << "  "
                                           << "" << "内网入口：10.0.0.2:22 , 10.0.0.2:9000" << "";
        QTest::newRow("host without ports") << "" << Ports{} << "target.lab" << "" << Ports{} << "" << ""
                                            << "内网入口：target.lab" << "";
        QTest::newRow("nothing assigned") << "" << Ports{} << "" << " " << Ports{80} << "" << ""
                                          << "内网入口：待分配" << "";
    }

    void accessEntry()
    {
        QFETCH(QString, publicHost);
        QFETCH(QList<qint64>, publicPorts);
        QFETCH(QString, targetHost);
        QFETCH(QString, targetIp);
        QFETCH(QList<qint64>, targetPorts);
        QFETCH(QString, publicHint);
        QFETCH(QString, hint);
        QFETCH(QString, line);
        QFETCH(QString, hintLine);
        ZeltoQuestionRuntimeSessionOpen s;
        s.sessionId = QStringLiteral("rs-1");
        s.publicHost = publicHost;
        s.publicPorts = publicPorts;
        s.targetHost = targetHost;
        s.targetIp = targetIp;
        s.targetPorts = targetPorts;
        s.publicAccessHint = publicHint;
        s.accessHint = hint;
        // The session comes in through the cache, so the lines can be checked without any request.
        // It has to lie in the future, or the sheet would drop it while being built.
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("web-01"), s);
        auto c = sheet(question(QStringLiteral("web-01")));
        QVERIFY(c->sessionLive());
        QCOMPARE(c->accessLine(), line);
        QCOMPARE(c->accessHintLine(), hintLine);
    }

    void questionInfoText_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("tagLine");
        QTest::newRow("tags") << QStringList{"sqli", "login"} << "tags: sqli, login";
        // The tags line is kept when there are no tags, down to the blank after the colon, so the
        // text has seven lines in either row.
        QTest::newRow("no tags") << QStringList{} << "tags: ";
    }

    void questionInfoText()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, tagLine);
        ZeltoQuestion q = question(QStringLiteral("web-01"));
        q.tags = tags;
        auto c = sheet(q);
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        // The text is the return value as well as the subject of the message, so both can be
        // checked from one call. The order of the lines is part of the expectation.
        const QStringList lines = c->downloadQuestionInfoPlaceholder().split(QLatin1Char('\n'));
        QCOMPARE(lines, (QStringList{"id: web-01", "title: SQL 注入入门", "track: Web", "difficulty: easy",
                                     "points: 100", "flag_format: flag{...}", tagLine}));
        QCOMPARE(messagesOf(messages), QStringList{"下载占位：题目信息已复制到剪贴板"});
    }

    void failureMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        const Json notFound{{"error", "session_not_found"}};
        const Json notReady{{"error", "runtime_not_ready"}};
        // The body names runtime_not_ready, yet the sign-in text is expected: for 401 the status
        // decides before the error name is looked at.
        QTest::newRow("open 401") << "open" << httpFailure(401, notReady) << "登录已失效，请重新登录后再开启环境";
        QTest::newRow("open 409 not ready") << "open" << httpFailure(409, notReady) << "环境尚未就绪，请稍后再试";
        // Only the name runtime_not_ready gets the softer text on a 409; another name is shown as
        // it came.
        QTest::newRow("open 409 other") << "open" << httpFailure(409, Json{{"error", "busy"}})
                                        << "开启 Private 环境失败：busy";
        // The same body that counts as "already gone" when closing is an ordinary failure when
        // opening.
        QTest::newRow("open 404 session") << "open" << httpFailure(404, notFound)
                                          << "开启 Private 环境失败：session_not_found";
        QTest::newRow("open error name untrimmed") << "open" << httpFailure(500, Json{{"error", " x "}})
                                                   << "开启 Private 环境失败： x ";
        // An error name that is not a text is still shown in its text form, whereas the null in
        // the next row counts as no name and falls back to the status.
        QTest::newRow("open numeric name") << "open" << httpFailure(500, Json{{"error", 42}})
                                           << "开启 Private 环境失败：42";
        QTest::newRow("open null name") << "open" << httpFailure(502, Json{{"error", nullptr}})
                                        << "开启 Private 环境失败：server_error(502)";
        QTest::newRow("open text body") << "open" << httpFailure(500, Json("oops"))
                                        << "开启 Private 环境失败：server_error(500)";
        // No answer means no status, which the fallback text shows as 0.
        QTest::newRow("open no answer") << "open" << httpFailure(std::nullopt)
                                        << "开启 Private 环境失败：server_error(0)";
        QTest::newRow("open state error")
            << "open" << std::make_exception_ptr(StateError(QStringLiteral("questionId is required")))
            << "开启 Private 环境失败：Bad state: questionId is required";
        // This needs both the 404 and the name session_not_found; the next row has the status
        // without the name and gets the general text.
        QTest::newRow("close 404 session") << "close" << httpFailure(404, notFound) << "环境已失效，已清理本地状态";
        QTest::newRow("close 404 other") << "close" << httpFailure(404, Json{{"error", "not_found"}})
                                         << "关闭环境失败：not_found";
        QTest::newRow("close 401") << "close" << httpFailure(401) << "登录已失效，请重新登录后再关闭环境";
        // The "not ready" text belongs to opening. A close that meets the same answer just shows
        // the name.
        QTest::newRow("close 409 not ready") << "close" << httpFailure(409, notReady)
                                             << "关闭环境失败：runtime_not_ready";
        QTest::newRow("close no answer") << "close" << httpFailure(std::nullopt) << "关闭环境失败：server_error(0)";
        QTest::newRow("close plain error")
            << "close" << std::make_exception_ptr(PlainError(QStringLiteral("boom"))) << "关闭环境失败：Exception: boom";
        // A failed look-up stays silent in the other two rows, since the user did not ask for it;
        // an expired sign-in is reported because the user has to act on it.
        QTest::newRow("look-up 401") << "lookup" << httpFailure(401) << "登录状态已过期，请重新登录";
        QTest::newRow("look-up 500") << "lookup" << httpFailure(500) << "";
        QTest::newRow("look-up state error")
            << "lookup" << std::make_exception_ptr(StateError(QStringLiteral("x"))) << "";
    }

    void failureMessages()
    {
        QFETCH(QString, operation);
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        if (operation == "open")
            QCOMPARE(QuestionSheetController::openFailureMessage(failure), text);
        else if (operation == "close")
            QCOMPARE(QuestionSheetController::closeFailureMessage(failure), text);
        else
            QCOMPARE(QuestionSheetController::lookupFailureMessage(failure).value_or(QString()), text);
    }

    void cacheRules()
    {
        QuestionRuntimeSessionCache &cache = *m_cache;
        const QString a = QStringLiteral("user-a");
        // The question id is trimmed when stored, so this entry is found under web-01. The blank
        // id in the next call is not stored at all.
        cache.cacheActiveEnv(a, m_clock->now().addSecs(60), QStringLiteral("  web-01 "), session(QStringLiteral("a")));
        cache.cacheActiveEnv(a, m_clock->now().addSecs(60), QStringLiteral("  "), session(QStringLiteral("b")));
        QVERIFY(cache.activeEnvForQuestion(a, QStringLiteral("web-01")));
        // Trimming goes beyond plain blanks: the ideographic space U+3000 and the mark U+FEFF are
        // removed from the id before the search.
        QCOMPARE(cache.activeEnvForQuestion(a, QStringLiteral("\u3000web-01\uFEFF"))->session.sessionId, "a");
        QVERIFY(!cache.activeEnvForQuestion(a, QStringLiteral(" ")));
        // Clearing a blank id does nothing; in particular it does not empty the cache.
        cache.clearActiveEnv(a, QStringLiteral(" "));
        QVERIFY(cache.contains(a, QStringLiteral("web-01")));

        // Another user, or no sign-in, never sees the environment.
        QVERIFY(!cache.activeEnvForQuestion(QStringLiteral("user-b"), QStringLiteral("web-01")));
        QVERIFY(!cache.activeEnvForQuestion(QString(), QStringLiteral("web-01")));
        // Clearing is bound to the user as well, so user-b cannot remove the entry of user-a.
        cache.clearActiveEnv(QStringLiteral("user-b"), QStringLiteral("web-01"));
        QVERIFY(cache.contains(a, QStringLiteral("web-01")));

        // Expired: dropped on read, even when only the last milliseconds are gone.
        m_clock->advanceMs(60'000);
        // contains() does not look at the expiry and removes nothing, so it can show that the
        // entry is still there before activeEnvForQuestion() drops it. The order of these three
        // lines matters.
        QVERIFY(cache.contains(a, QStringLiteral("web-01")));
        QVERIFY(!cache.activeEnvForQuestion(a, QStringLiteral("web-01")));
        QVERIFY(!cache.contains(a, QStringLiteral("web-01")));
    }

    // ---- against the stand-in platform ----

    void nextUserSeesNoEnvironmentOfThePrevious()
    {
        // The process-wide cache, as the page uses it; the shared cache keeps
        // the real clock, so the stand-in's expiry is live there.
        QuestionRuntimeSessionCache &shared = QuestionRuntimeSessionCache::shared();
        // Remembered now, because the key belongs to the current sign-in and is another one after
        // the next save.
        const QString userA = SignInScope::instance().userKey();
        auto a = std::make_unique<QuestionSheetController>(question(QStringLiteral("web-01")), nullptr, shared);
        test::waitFor(a->openEnvironment());
        QVERIFY(a->activeSession());
        QVERIFY(shared.contains(userA, QStringLiteral("web-01")));
        // The first sheet is gone before the second sign-in, so the entry's removal below comes
        // from the change of user and not from this sheet.
        a.reset();

        // Another user signs in, as the gate or the profile page does.
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-bob"), QStringLiteral("bob")}));
        QVERIFY(SignInScope::instance().userKey() != userA);
        // Asked under the old key: the entry was really removed, not just hidden by the new user's
        // key.
        QVERIFY(!shared.contains(userA, QStringLiteral("web-01")));

        auto b = std::make_unique<QuestionSheetController>(question(QStringLiteral("web-01")), nullptr, shared);
        QVERIFY(!b->activeSession());
        QVERIFY(b->openEnabled());
        test::waitFor(b->openEnvironment());
        const auto opens = requestsTo(kOpenPath);
        // The second open went out to the platform under the new token; a session taken over from
        // the first user would have left the count at 1.
        QCOMPARE(opens.size(), 2);
        QCOMPARE(opens[1].header("Authorization"), QStringLiteral("Bearer tok-bob"));
        QVERIFY(b->activeSession());
        // This cache outlives the case and init() does not replace it, so the second user's entry
        // has to be taken out by hand.
        shared.clear();
    }

    void openThenCloseRoundTrip()
    {
        // A lifetime far from the 30 minutes of the fallback, so the two cannot
        // be taken for each other however long the machine takes.
        const int ttlSeconds = 600;
        FakePlatform::instance().setState(Json{{"runtime_session_ttl_s", ttlSeconds}});
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        QCOMPARE(c->openButtonText(), QStringLiteral("开启环境"));
        QVERIFY(c->openEnabled());

        // The stand-in's expiry is on the real clock: the test clock starts
        // the open with it, and the open's real duration bounds the result.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // From here the test clock stands at the start of the open, while the platform adds its
        // 600 seconds to a real time somewhere between before and after.
        m_clock->set(before);
        test::waitFor(c->openEnvironment());
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(c->activeSession());
        QVERIFY(c->sessionLive());
        QVERIFY(c->countdownRunning());
        QVERIFY(c->countdownStarted());
        QVERIFY(!c->opening());
        QVERIFY(!c->openEnabled());
        QVERIFY(c->closeEnabled());
        QVERIFY(c->openButtonText().startsWith(QStringLiteral("开启环境（")));
        QVERIFY(c->envCardTitle().startsWith(QStringLiteral("环境已开启（剩余 ")));
        QVERIFY(c->accessLine().startsWith(QStringLiteral("公网入口：127.0.0.1:")));
        QCOMPARE(c->accessHintLine().left(5), QStringLiteral("连接提示："));
        QVERIFY(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        // The platform's expiry (sent in whole seconds), not the fallback.
        const qint64 leftMs = std::chrono::milliseconds(c->remaining()).count();
        // The expiry loses less than a second by being sent in whole seconds, hence more than
        // 599,000 ms. It can exceed 600,000 ms by no more than the time the open took, because the
        // test clock did not move meanwhile. The 30-minute fallback would give 1,800,000 ms and
        // fail.
        QVERIFY2(leftMs > (ttlSeconds - 1) * 1000 && leftMs <= ttlSeconds * 1000 + before.msecsTo(after),
                 qPrintable(QString::number(leftMs)));
        QCOMPARE(messagesOf(messages), QStringList{"环境已开启，限时 30 分钟"});
        const auto opens = requestsTo(kOpenPath);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].json.value("question_id", ""), "web-01");
        QCOMPARE(opens[0].header("Authorization"), QStringLiteral("Bearer tok-sheet"));

        // Copied before closing, because the sheet has no session left to ask afterwards.
        const QString sessionId = c->activeSession()->sessionId;
        test::waitFor(c->closeEnvironment());
        QVERIFY(!c->activeSession());
        QVERIFY(!c->expireAt());
        QCOMPARE(c->remaining(), 0ms);
        QVERIFY(!c->countdownRunning());
        QVERIFY(!c->countdownStarted());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        QCOMPARE(messagesOf(messages).last(), QStringLiteral("环境已关闭"));
        const auto closes = requestsTo(kClosePath);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes[0].json.value("session_id", ""), json::toStd(sessionId));
        QVERIFY(c->openEnabled());
    }

    void lookUpFindsAndConfirmsSessions()
    {
        // A session opened by an earlier sheet that was closed before its answer.
        {
            auto first = sheet(question(QStringLiteral("web-01")));
            // Delays the answer long enough for the sheet to be disposed while the open is still
            // under way.
            FakePlatform::instance().script("api", "POST", kOpenPath, Json{{"delay_ms", 300}});
            auto pending = first->openEnvironment();
            first->dispose();
            // Still awaited after dispose(), so that the platform has finished opening. It then
            // holds a session that neither the sheet nor the cache knows of, which is what the
            // look-up below has to find.
            test::waitFor(std::move(pending));
            QVERIFY(!first->activeSession());
            QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        }
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        auto sync = c->syncSession();
        // The flag is set before the call returns, so the buttons are already locked while the
        // request is on its way.
        QVERIFY(c->syncing());
        QCOMPARE(c->openButtonText(), QStringLiteral("同步中..."));
        QVERIFY(!c->openEnabled());
        QVERIFY(!c->closeEnabled());
        test::waitFor(std::move(sync));
        QVERIFY(!c->syncing());
        QVERIFY(c->sessionLive());
        QVERIFY(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        // The look-up hands the countdown to the next build, which starts it.
        QVERIFY(c->countdownRunning());
        QVERIFY(messages.isEmpty());
        // The question is named in the first query parameter of the look-up.
        QCOMPARE(requestsTo(kCurrentPath).at(0).query.value(0).second, QStringLiteral("web-01"));
    }

    void cachedSessionShownAtOnceThenCleared()
    {
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("web-01"), session(QStringLiteral("rs-old")));
        auto c = sheet(question(QStringLiteral("web-01")));
        QVERIFY(c->sessionLive());
        // 600 seconds on a clock that stands still give exactly 10:00.
        QCOMPARE(c->envCardTitle(), QStringLiteral("环境已开启（剩余 10:00）"));
        // Building the sheet shows the cached session but does not count; the countdown begins
        // with start().
        QVERIFY(!c->countdownRunning());
        c->start();
        QVERIFY(c->countdownRunning());
        QVERIFY(c->refreshStarted());
        QVERIFY(c->syncStarted());
        // The platform has no session of the question (404 session_not_found).
        QTRY_VERIFY(!c->syncing() && !c->loadingRuntime());
        // The platform has the last word: its "no such session" removes the session from the sheet
        // and from the cache, although the cached expiry was still ten minutes away.
        QVERIFY(!c->activeSession());
        QVERIFY(!c->countdownRunning());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        QCOMPARE(c->openButtonText(), QStringLiteral("开启环境"));
    }

    void expiredCacheEntryIsDroppedAtOpening()
    {
        // One second in the past. start() is not called, so the entry is dropped by building the
        // sheet alone.
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(-1), QStringLiteral("web-01"), session(QStringLiteral("rs-old")));
        auto c = sheet(question(QStringLiteral("web-01")));
        QVERIFY(!c->activeSession());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
    }

    // The rows separate answers that disprove the cached session from those that say nothing about
    // it. A failure such as 401 or 500 keeps it, while a 404 without a name, a blank session id or
    // a past expiry clears it.
    void lookUpAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepsCached");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"unauthorized"})") << true << "登录状态已过期，请重新登录";
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"boom"})") << true << "";
        // The error name makes the difference among the 404 answers: this one concerns the
        // question and not its session, so the cached entry stays.
        QTest::newRow("404 other name") << 404 << QByteArray(R"({"error":"question_not_found"})") << true << "";
        QTest::newRow("404 no name") << 404 << QByteArray("{}") << false << "";
        // The id decides before the time does: two blanks count as no session, even with an expiry
        // in 2099.
        QTest::newRow("no session id") << 200 << QByteArray(R"({"session_id":"  ","expires_at":"2099-01-01T00:00:00Z"})")
                                       << false << "";
        QTest::newRow("expired") << 200 << QByteArray(R"({"session_id":"rs-9","expires_at":"2001-01-01T00:00:00Z"})")
                                 << false << "";
    }

    void lookUpAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepsCached);
        QFETCH(QString, message);
        FakePlatform::instance().script("api", "GET", kCurrentPath, answer(status, json::parse(body)));
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("web-01"), session(QStringLiteral("rs-old")));
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        test::waitFor(c->syncSession());
        QVERIFY(!c->syncing());
        QCOMPARE(c->sessionLive(), keepsCached);
        QCOMPARE(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")), keepsCached);
        // What survives has to be the seeded session itself and not something built from the
        // answer.
        if (keepsCached)
            QCOMPARE(c->activeSession()->sessionId, QStringLiteral("rs-old"));
        QCOMPARE(messagesOf(messages), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    void openFailures_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << answer(401, Json{{"error", "unauthorized"}}) << "登录已失效，请重新登录后再开启环境";
        QTest::newRow("409 not ready") << answer(409, Json{{"error", "runtime_not_ready"}}) << "环境尚未就绪，请稍后再试";
        QTest::newRow("409 unavailable") << answer(409, Json{{"error", "runtime_unavailable"}})
                                         << "开启 Private 环境失败：runtime_unavailable";
        // An empty text as body carries no error name, so the status is shown instead.
        QTest::newRow("500 without body") << answer(500, Json("")) << "开启 Private 环境失败：server_error(500)";
        // The connection ends without an answer, so there is no status and the text shows 0.
        QTest::newRow("dropped") << Json{{"drop", true}} << "开启 Private 环境失败：server_error(0)";
        // A 200 alone is no success: without a usable session id the open fails on the sheet's
        // side, and nothing is stored.
        QTest::newRow("blank session id")
            << answer(200, Json{{"session_id", " "}, {"expires_at", "2099-01-01T00:00:00Z"}})
            << "开启 Private 环境失败：Exception: 平台未返回环境会话 ID";
        QTest::newRow("no session id") << answer(200, Json{{"expires_at", "2099-01-01T00:00:00Z"}})
                                       << "开启 Private 环境失败：Exception: 平台未返回环境会话 ID";
        QTest::newRow("wrong type") << answer(200, Json{{"session_id", 7}})
                                    << "开启 Private 环境失败：";   // the type error's own text follows
    }

    void openFailures()
    {
        QFETCH(Json, rule);
        QFETCH(QString, message);
        FakePlatform::instance().script("api", "POST", kOpenPath, rule);
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        test::waitFor(c->openEnvironment());
        // One failure gives one message, whatever its cause.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messagesOf(messages).at(0).startsWith(message), qPrintable(messagesOf(messages).at(0)));
        // A row that ends in the full-width colon knows only the beginning of the text; the others
        // are compared in full.
        if (!message.endsWith(QStringLiteral("：")))
            QCOMPARE(messagesOf(messages).at(0), message);
        QVERIFY(!c->opening());
        QVERIFY(!c->activeSession());
        QVERIFY(!c->countdownRunning());
        // After a failure the sheet is back where it began, so the user can try again at once.
        QVERIFY(c->openEnabled());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
    }

    void openWithoutSignInSendsNothing()
    {
        test::waitFor(AuthStore().clear());
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        test::waitFor(c->openEnvironment());
        // The missing token is noticed before sending. The failure still reaches the user through
        // the same message path as an answer from the platform.
        QCOMPARE(messagesOf(messages),
                 QStringList{"开启 Private 环境失败：Bad state: Missing auth token for authenticated endpoint"});
        QVERIFY(requestsTo(kOpenPath).isEmpty());
    }

    // The session is cleared after a 200, or after a 404 that names session_not_found. After the
    // other failures it may still exist on the platform, so the sheet keeps it and lets the user
    // try again.
    void closeFailures_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("message");
        QTest::newRow("404 session gone") << answer(404, Json{{"error", "session_not_found"}}) << true
                                          << "环境已失效，已清理本地状态";
        QTest::newRow("404 other") << answer(404, Json{{"error", "not_found"}}) << false << "关闭环境失败：not_found";
        // The body names session_not_found, but only together with a 404 does that count as gone;
        // here the 401 decides.
        QTest::newRow("401") << answer(401, Json{{"error", "session_not_found"}}) << false
                             << "登录已失效，请重新登录后再关闭环境";
        QTest::newRow("500") << answer(500, Json::object()) << false << "关闭环境失败：server_error(500)";
        // The answer's own flag is not consulted: a 200 counts as closed even if it says false.
        QTest::newRow("closed false still counts") << answer(200, Json{{"closed", false}}) << true << "环境已关闭";
    }

    void closeFailures()
    {
        QFETCH(Json, rule);
        QFETCH(bool, cleared);
        QFETCH(QString, message);
        // The id carries blanks around it. The sheet keeps it that way, and the request at the end
        // of the case must hold the trimmed rs-1.
        auto c = liveSheet(QStringLiteral(" rs-1 "));
        FakePlatform::instance().script("api", "POST", kClosePath, rule);
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        test::waitFor(c->closeEnvironment());
        QCOMPARE(messagesOf(messages), QStringList{message});
        QCOMPARE(!c->activeSession().has_value(), cleared);
        QCOMPARE(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")), cleared);
        // A session that is kept goes on counting down, so a failed close does not freeze the
        // remaining time.
        QCOMPARE(c->countdownRunning(), !cleared);
        QCOMPARE(c->sessionLive(), !cleared);
        QVERIFY(!c->closing());
        // True in both outcomes: the button does not depend on there being a session.
        QVERIFY(c->closeEnabled());
        const auto closes = requestsTo(kClosePath);
        QVERIFY(!closes.isEmpty());
        QCOMPARE(closes[0].json.value("session_id", ""), "rs-1");
    }

    void closeWithBlankSessionIdSendsNothing()
    {
        // The id is a single ideographic space, which is blank after trimming.
        m_cache->cacheActiveEnv(SignInScope::instance().userKey(), m_clock->now().addSecs(600), QStringLiteral("web-01"), session(QStringLiteral("\u3000")));
        auto c = sheet(question(QStringLiteral("web-01")));
        // Being live depends on the expiry and not on the id, so the sheet shows this session as
        // open.
        QVERIFY(c->sessionLive());
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        test::waitFor(c->closeEnvironment());
        // With no id to send there is nothing to ask the platform, so closing clears the sheet and
        // the cache quietly.
        QVERIFY(!c->activeSession());
        QVERIFY(!c->countdownRunning());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        QVERIFY(messages.isEmpty());
        QVERIFY(requestsTo(kClosePath).isEmpty());
    }

    void expiryOfAnOpenedSession_data()
    {
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<qint64>("expectedLeftMs");   // -1: in the past
        QTest::newRow("empty gives 30 minutes") << "" << qint64(30 * 60 * 1000);
        QTest::newRow("unreadable gives 30 minutes") << "soon" << qint64(30 * 60 * 1000);
        QTest::newRow("in one hour") << "+3600" << qint64(3600 * 1000);
        QTest::newRow("in the past") << "-60" << qint64(-1);
    }

    void expiryOfAnOpenedSession()
    {
        QFETCH(QString, expiresAt);
        QFETCH(qint64, expectedLeftMs);
        QString text = expiresAt;
        // A leading sign marks an offset in seconds from the manual clock: "-60" becomes the ISO
        // text of one minute ago. Other texts are sent as they stand.
        if (expiresAt.startsWith('+') || expiresAt.startsWith('-'))
            text = isoUtc(m_clock->now().addSecs(expiresAt.toInt()));
        FakePlatform::instance().script("api", "POST", kOpenPath, answer(200, sessionBody("rs-7", text)));
        auto c = sheet(question(QStringLiteral("web-01")));
        test::waitFor(c->openEnvironment());
        QVERIFY(c->activeSession());
        QVERIFY(c->countdownRunning());
        QVERIFY(c->countdownStarted());
        if (expectedLeftMs >= 0) {
            // Exact, because the clock does not move between the open and this check.
            QCOMPARE(c->remaining(), std::chrono::milliseconds(expectedLeftMs));
            QCOMPARE(c->expireAt()->toMSecsSinceEpoch(), m_clock->nowMs() + expectedLeftMs);
            QVERIFY(c->sessionLive());
            return;
        }
        // Opened but already over: no card, and the first tick clears it.
        QVERIFY(!c->sessionLive());
        QCOMPARE(c->openButtonText(), QStringLiteral("开启环境"));
        // An open stores its session even when the expiry has passed, and contains() does not test
        // for that, so the entry stays until the tick.
        QVERIFY(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        c->tickCountdown();
        QVERIFY(!c->activeSession());
        QVERIFY(!c->countdownRunning());
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
    }

    void countdownRunsToZero()
    {
        const QString expires = isoUtc(m_clock->now().addSecs(3600));
        FakePlatform::instance().script("api", "POST", kOpenPath, answer(200, sessionBody("rs-8", expires)));
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy changes(c.get(), &QuestionSheetController::changed);
        test::waitFor(c->openEnvironment());
        QCOMPARE(c->envCardTitle(), QStringLiteral("环境已开启（剩余 01:00:00）"));
        QCOMPARE(c->openButtonText(), QStringLiteral("开启环境（01:00:00）"));

        m_clock->advanceMs(1000);
        // Drops the signals of the open, so that the next count belongs to the tick alone. No
        // event loop runs in between, and nothing else can add to it.
        changes.clear();
        c->tickCountdown();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(c->envCardTitle(), QStringLiteral("环境已开启（剩余 59:59）"));

        // The last partial second: still set, no longer live.
        m_clock->advanceMs(3598'500);
        // 3,599,500 of 3,600,000 ms have passed. The 500 ms left are no whole second and would
        // show as 00:00, so the sheet no longer counts as live; the session is cleared only when
        // nothing is left.
        c->tickCountdown();
        QVERIFY(c->activeSession());
        QVERIFY(!c->sessionLive());
        QVERIFY(c->openEnabled());
        QVERIFY(c->countdownRunning());

        m_clock->advanceMs(500);
        // The clock now stands exactly on the expiry, and zero left is enough to clear the
        // session.
        c->tickCountdown();
        QVERIFY(!c->activeSession());
        QVERIFY(!c->expireAt());
        QCOMPARE(c->remaining(), 0ms);
        QVERIFY(!c->countdownRunning());
        QVERIFY(c->countdownStarted());   // left as it was
        QVERIFY(!m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
    }

    void goneSheetDropsAnswersAndStopsCounting()
    {
        auto c = liveSheet(QStringLiteral("rs-1"));
        QVERIFY(c->countdownRunning());
        FakePlatform::instance().script("api", "POST", kClosePath, Json{{"delay_ms", 300}});
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        auto close = c->closeEnvironment();
        QVERIFY(c->closing());
        c->dispose();
        // Disposing stops the countdown at once but leaves the close request running.
        QVERIFY(!c->countdownRunning());
        test::waitFor(std::move(close));
        // The entry stays for the next opening's look-up to settle.
        QVERIFY(m_cache->contains(SignInScope::instance().userKey(), QStringLiteral("web-01")));
        // The late answer is not applied, so the session stays as it was at the moment of
        // disposal.
        QVERIFY(c->activeSession());
        QVERIFY(messages.isEmpty());
        QVERIFY(!requestsTo(kClosePath).isEmpty());
        // A tick that arrives after the disposal must not bring the countdown back.
        c->tickCountdown();
        QVERIFY(!c->countdownRunning());
    }

    void questionBankParts()
    {
        // The platform reports web-01 as running while the snapshot below says stopped, so the
        // refresh has a visible effect.
        FakePlatform::instance().setState(Json{{"runtime_status", {{"web-01", {{"status", "running"}, {"health", "healthy"}}}}}});
        auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
        const ZeltoQuestion open = question(QStringLiteral("web-01"));
        const ZeltoQuestion solved = question(QStringLiteral("web-02"), QStringLiteral("done"));
        snapshot->questions = {open, solved};
        ZeltoQuestionRuntimeItem stopped;
        stopped.questionId = QStringLiteral("web-01");
        stopped.status = QStringLiteral("stopped");
        snapshot->runtimeByQuestionId = RuntimeAvailabilityIndex::build({stopped});
        QuestionBankController bank(false, snapshot);
        test::waitFor(bank.initialize());
        QVERIFY(bank.progress());

        auto c = sheet(open, &bank);
        QCOMPARE(c->runtimeItem()->status, QStringLiteral("stopped"));
        // The sheet counts as loading from its construction on, while it already shows the
        // snapshot's item.
        QVERIFY(c->loadingRuntime());
        QVERIFY(!c->startTrainingEnabled());
        test::waitFor(c->refreshAvailability());
        QVERIFY(!c->loadingRuntime());
        QCOMPARE(c->statusText(), QStringLiteral("环境状态：运行中（健康）"));
        QVERIFY(c->startTrainingEnabled());
        QCOMPARE(c->doneButtonText(), QStringLiteral("标记完成"));
        QVERIFY(c->doneEnabled());

        // The visit is in the history.
        const QList<HistoryEntry> history = test::waitFor(HistoryStore().load());
        QVERIFY(!history.isEmpty());
        QCOMPARE(history[0].kind, HistoryKind::question);
        QCOMPARE(history[0].title, open.title);
        QCOMPARE(history[0].subtitle, QStringLiteral("Web"));
        QCOMPARE(history[0].targetId, QStringLiteral("web-01"));

        // A question that is done by its own status cannot be unmarked here ...
        auto locked = sheet(solved, &bank);
        QVERIFY(locked->lockedDone());
        QCOMPARE(locked->doneButtonText(), QStringLiteral("已完成"));
        QVERIFY(!locked->doneEnabled());

        // ... until the progress service holds its own mark.
        test::waitFor(bank.progress()->setDone(QStringLiteral("web-02"), true));
        // A new sheet is needed, because the done button is settled when the sheet is built.
        auto marked = sheet(solved, &bank);
        QVERIFY(!marked->lockedDone());
        QCOMPARE(marked->doneButtonText(), QStringLiteral("取消标记"));

        c->toggleDone();
        // toggleDone() gives no task to wait for, so the mark is polled for.
        QTRY_VERIFY(bank.progress()->isDone(QStringLiteral("web-01")));
        // Fixed for the opening that pressed it.
        QCOMPARE(c->doneButtonText(), QStringLiteral("标记完成"));
        QCOMPARE(sheet(open, &bank)->doneButtonText(), QStringLiteral("取消标记"));
        // The marks go to the platform without being awaited: let them land.
        QTRY_COMPARE(detachedRunning(), 0);
    }

    void historyDraftFillsTheForm()
    {
        auto c = sheet(question(QStringLiteral("web-01")));
        QSignalSpy drafts(c.get(), &QuestionSheetController::draftApplied);
        QSignalSpy messages(c.get(), &QuestionSheetController::message);
        c->applyHistoryDraft(QStringLiteral("flag{x}"), QStringLiteral("# wp"));
        QCOMPARE(c->flagText(), QStringLiteral("flag{x}"));
        QCOMPARE(c->wpText(), QStringLiteral("# wp"));
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(messagesOf(messages), QStringList{"已填入历史 WP / Flag"});
        // A draft that comes after the disposal is ignored, so the first flag text stays in place.
        c->dispose();
        c->applyHistoryDraft(QStringLiteral("late"), QStringLiteral("late"));
        QCOMPARE(c->flagText(), QStringLiteral("flag{x}"));
    }
};

ZLDK_TEST_GUILESS_MAIN(TestQuestionSheet)
#include "test_question_sheet.moc"
