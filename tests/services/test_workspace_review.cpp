#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/errors.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "services/workspace/workspace_review.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

Q_DECLARE_METATYPE(zl::WorkspaceReviewLabel)

namespace {

const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");
const QString kReviewPath = QStringLiteral("/api/question-runtime/workspace/review");
const QString kFirstReviewPath = QStringLiteral("/api/question-runtime/workspace/grade");
const QString kFallbackNote = QStringLiteral("远程评定不可用，已回退本地评定");

// Keywords "web", "easy", "sqli": none of the lines below holds one unless it says so.
ZeltoQuestion question()
{
    ZeltoQuestion q;
    q.id = QStringLiteral("web-01");
    q.title = QStringLiteral("登录绕过");
    q.track = QStringLiteral("Web");
    q.difficulty = QStringLiteral("easy");
    q.flagFormat = QStringLiteral("flag{...}");
    q.tags = {QStringLiteral("sqli"), QStringLiteral(" ")};
    return q;
}

// A shell link that never answers: the review needs none.
class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    void closeSending() override { deleteLater(); }
};

QList<RecordedRequest> reviewRequests()
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        if (r.path.contains(QLatin1String("/grade")) || r.path.contains(QLatin1String("/review"))
            || r.path.contains(QLatin1String("/evaluate")))
            out.push_back(r);
    return out;
}

} // namespace

class TestWorkspaceReview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init();
    void cleanup();

    // ---- rules ----
    void auditLines();
    void basisAndKeywords();
    void labelLine_data();
    void labelLine();
    void localScore();
    void duplicateAcrossWpAndCommands();
    void strictDeductions();
    void parseReviewLabel_data();
    void parseReviewLabel();
    void pickDouble_data();
    void pickDouble();
    void remoteAnswer();
    void remoteLines();
    void lineNumberOfAnotherKindFailsTheAnswer();

    // ---- the flow ----
    void nothingToReview();
    void withoutSessionNoRequest();
    void highLocalScoreRechecks();
    void remoteWalkGivesZlapi();
    void scriptedHighRemoteRechecksStrictly();
    void failingRemoteFallsBack();
    void stalledRemoteFallsBackAfterTimeout();

private:
    std::shared_ptr<QuestionSolvingWorkspaceState> mountedState(bool withSession);
    void runReview(const std::shared_ptr<QuestionSolvingWorkspaceState> &state, bool remote = true);

    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<ManualTimeSource> m_timers;
    std::vector<std::unique_ptr<ManualTimeSource>> m_retiredTimers;
    QList<std::shared_ptr<QuestionSolvingWorkspaceState>> m_states;
};

void TestWorkspaceReview::init()
{
    FakePlatform::instance().reset();
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    m_data = std::make_unique<ScopedDataDir>();
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-review"), QStringLiteral("alice")}));
    if (m_timers)
        m_retiredTimers.push_back(std::move(m_timers));
    m_timers = std::make_unique<ManualTimeSource>();
    FakePlatform::instance().script("api", "GET", QStringLiteral("/api/question-runtime/stream"),
                                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
}

void TestWorkspaceReview::cleanup()
{
    for (auto &state : m_states)
        state->dispose();
    m_states.clear();
    QTest::qWait(50);
}

std::shared_ptr<QuestionSolvingWorkspaceState> TestWorkspaceReview::mountedState(bool withSession)
{
    if (!withSession)
        FakePlatform::instance().script("api", "POST", kOpenPath, Json{{"status", 500}, {"body", Json::object()}});
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    ZeltoQuestionRuntimeItem item;
    item.questionId = QStringLiteral("web-01");
    item.resourceKind = QStringLiteral("container");
    item.resourceId = QStringLiteral("rt-web-01");
    item.status = QStringLiteral("running");
    auto state = QuestionSolvingWorkspaceState::create(question(), item, options);
    m_states.push_back(state);
    state->initState();
    const bool settled = QTest::qWaitFor([&] { return withSession ? !state->_sessionId.isEmpty() : state->_sessionOpenFailed; },
                                         10000);
    if (!settled)
        qWarning("the workspace session did not settle");
    return state;
}

void TestWorkspaceReview::runReview(const std::shared_ptr<QuestionSolvingWorkspaceState> &state, bool remote)
{
    QStringList messages;
    const auto watch = connect(state.get(), &QuestionSolvingWorkspaceState::changed, this,
                               [&] { messages << state->_reviewMessage; });
    state->_runAiWorkspaceReview();
    QCOMPARE(messages.value(0), QStringLiteral("评定中..."));
    // A local-only review ends before the press returns.
    QCOMPARE(state->_reviewRunning, remote);
    // A second press while running changes nothing.
    state->_runAiWorkspaceReview();
    QTRY_VERIFY_WITH_TIMEOUT(!state->_reviewRunning, 20000);
    QVERIFY(state->_reviewResult.has_value());
    disconnect(watch);
}

// ---- rules ----

void TestWorkspaceReview::auditLines()
{
    QCOMPARE(WorkspaceReview::_collectWpAuditLines(QStringLiteral("  a \r\n\r\nb\rc\n \t\n\uFEFFd\uFEFF")),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    QVERIFY(WorkspaceReview::_collectWpAuditLines(QStringLiteral("\n \n")).isEmpty());
}

void TestWorkspaceReview::basisAndKeywords()
{
    ZeltoQuestion q = question();
    q.steps = {QStringLiteral(" scan ports "), QStringLiteral(""), QStringLiteral("read http flag"), QStringLiteral("c"),
               QStringLiteral("d"), QStringLiteral("fifth")};
    const WorkspaceReview review(q);
    const QString basis = review._buildReferenceBasis();
    QCOMPARE(basis, QStringLiteral("题目=登录绕过; 赛道=Web; 难度=easy; Flag格式=flag{...}; 标签=sqli; "
                                   "参考步骤=scan ports | read http flag | c | d"));
    // In order, without repeats; "http" and "flag" are no keywords; tags and track come last.
    QCOMPARE(review._extractReferenceKeywords(basis),
             (QStringList{QStringLiteral("web"), QStringLiteral("easy"), QStringLiteral("sqli"), QStringLiteral("scan"),
                          QStringLiteral("ports"), QStringLiteral("read"), QStringLiteral("fifth")}));
    QCOMPARE(WorkspaceReview::_countKeywordHits(QStringLiteral("WEB easy sqli scan ports read"),
                                                review._extractReferenceKeywords(basis)),
             5);
    QCOMPARE(WorkspaceReview::_countKeywordHits(QStringLiteral("web"), {}), 0);
}

void TestWorkspaceReview::labelLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<WorkspaceReviewLabel>("label");
    const auto row = [](const char *name, const QString &line, const char *scope, bool strict, WorkspaceReviewLabel l) {
        QTest::newRow(name) << line << QString::fromLatin1(scope) << strict << l;
    };
    using L = WorkspaceReviewLabel;
    row("blank", QStringLiteral("  "), "wp", false, L::irrelevant);
    row("strong wp word", QStringLiteral("## 结论"), "wp", false, L::excellent);
    row("strong wp word, strict, no hit", QStringLiteral("## 结论"), "wp", true, L::fair);
    row("strong cmd word", QStringLiteral("nmap -sV 10.0.0.5"), "cmd", false, L::excellent);
    row("short, no hit", QStringLiteral("ls"), "cmd", false, L::irrelevant);
    row("idle command", QStringLiteral("pwd"), "cmd", false, L::irrelevant);
    row("idle command with a hit", QStringLiteral("pwd web"), "cmd", false, L::fair);
    row("long, no hit", QStringLiteral("ls -la /var/www"), "cmd", false, L::fair);
    row("failure before strong word", QStringLiteral("curl error"), "cmd", false, L::needLearning);
    row("confused before failure", QStringLiteral("maybe failed?"), "wp", false, L::confused);
    row("full-width question mark", QStringLiteral("这是什么？"), "wp", false, L::confused);
    row("two hits", QStringLiteral("web sqli"), "wp", false, L::excellent);
    row("strict, 4 characters", QStringLiteral("abcd"), "wp", true, L::irrelevant);
    row("strict, short wp line", QStringLiteral("abcdefghi"), "wp", true, L::needLearning);
    row("strict, short cmd line", QStringLiteral("abcdefghi"), "cmd", true, L::fair);
}

void TestWorkspaceReview::labelLine()
{
    QFETCH(QString, line);
    QFETCH(QString, scope);
    QFETCH(bool, strict);
    QFETCH(WorkspaceReviewLabel, label);
    const WorkspaceReview review(question());
    const QStringList keywords = review._extractReferenceKeywords(review._buildReferenceBasis());
    QSet<QString> seen;
    QCOMPARE(WorkspaceReview::_labelLine(line, keywords, scope, seen, strict), label);
}

void TestWorkspaceReview::localScore()
{
    const WorkspaceReview review(question());
    const QString basis = review._buildReferenceBasis();
    const WorkspaceReviewResult result = review._evaluateWorkspaceLocal(
        {QStringLiteral("nmap -sV 10.0.0.5"), QStringLiteral("ls")}, basis, false, {QStringLiteral("## 结论")});
    QCOMPARE(QString::number(result.score, 'f', 1), QStringLiteral("79.0"));
    QCOMPARE(result.lines.size(), 3);
    QCOMPARE(result.lines[0].scope, QStringLiteral("wp"));
    QCOMPARE(result.lines[0].reason, QStringLiteral("题目标题/标签/步骤相关性"));
    QCOMPARE(result.lines[2].scope, QStringLiteral("cmd"));
    QCOMPARE(result.lines[2].lineNumber, 2);
    QCOMPARE(result.lines[2].reason, QStringLiteral("命令与题型关键词相关性"));
    QVERIFY(!result.remoteUsed);
    QVERIFY(!result.rechecked);
    QCOMPARE(result.basis, basis);
    // Commands only, WriteUp only.
    QCOMPARE(review._evaluateWorkspaceLocal({QStringLiteral("ls")}, basis, false, {}).score, 0.0);
    QCOMPARE(review._evaluateWorkspaceLocal({}, basis, false, {QStringLiteral("## 结论")}).score, 100.0);
}

void TestWorkspaceReview::duplicateAcrossWpAndCommands()
{
    const WorkspaceReview review(question());
    const WorkspaceReviewResult result = review._evaluateWorkspaceLocal(
        {QStringLiteral("NMAP   -sV  host")}, review._buildReferenceBasis(), false, {QStringLiteral("nmap -sv host")});
    QCOMPARE(result.lines[0].label, WorkspaceReviewLabel::fair);
    QCOMPARE(result.lines[1].label, WorkspaceReviewLabel::duplicate);
}

void TestWorkspaceReview::strictDeductions()
{
    const WorkspaceReview review(question());
    const QString basis = review._buildReferenceBasis();
    // Two excellent WriteUp lines without hits turn fair; one command; two meaningful lines:
    // 68 - 6 (fewer than 4 meaningful) - 4 (fewer than 2 commands) = 58.
    const WorkspaceReviewResult strict =
        review._evaluateWorkspaceLocal({}, basis, true, {QStringLiteral("漏洞利用过程"), QStringLiteral("复现结论如下")});
    QCOMPARE(QString::number(strict.score, 'f', 1), QStringLiteral("58.0"));
    QVERIFY(strict.rechecked);
    QCOMPARE(strict.summary, QStringLiteral("已触发高分重评：按更严格参考依据进行复核。"));
    // Duplicates, irrelevant and unsure lines beyond their shares, floored at 0.
    const WorkspaceReviewResult worst = review._evaluateWorkspaceLocal(
        {QStringLiteral("ls"), QStringLiteral("ls"), QStringLiteral("不知道")}, basis, true, {QStringLiteral("ls")});
    QCOMPARE(worst.score, 0.0);
}

void TestWorkspaceReview::parseReviewLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<WorkspaceReviewLabel>("label");
    using L = WorkspaceReviewLabel;
    QTest::newRow("empty") << QStringLiteral(" ") << L::fair;
    QTest::newRow("(???)") << QStringLiteral("(???)") << L::needLearning;
    QTest::newRow("Learn") << QStringLiteral("Need to LEARN") << L::needLearning;
    QTest::newRow("(?!)") << QStringLiteral("(?!)") << L::confused;
    QTest::newRow("confusing") << QStringLiteral("confusing") << L::confused;
    QTest::newRow("-") << QStringLiteral(" - ") << L::duplicate;
    QTest::newRow("重复") << QStringLiteral("重复") << L::duplicate;
    QTest::newRow("x") << QStringLiteral("X") << L::irrelevant;
    QTest::newRow("irrelevant") << QStringLiteral("irrelevant") << L::irrelevant;
    QTest::newRow("!") << QStringLiteral("!") << L::excellent;
    QTest::newRow("(!) is not !") << QStringLiteral("(!)") << L::fair;
    QTest::newRow("极佳") << QStringLiteral("思路极佳") << L::excellent;
    QTest::newRow("尚可") << QStringLiteral("尚可") << L::fair;
}

void TestWorkspaceReview::parseReviewLabel()
{
    QFETCH(QString, text);
    QFETCH(WorkspaceReviewLabel, label);
    QCOMPARE(WorkspaceReview::_parseReviewLabel(text), label);
}

void TestWorkspaceReview::pickDouble_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("score");   // NaN: none
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("final_score first") << QByteArray(R"({"score": 1, "final_score": 2})") << 2.0;
    QTest::newRow("text trimmed") << QByteArray(R"({"score": " 85.5 "})") << 85.5;
    QTest::newRow("text that is no number skipped") << QByteArray(R"({"final_score": "high", "score": 7})") << 7.0;
    QTest::newRow("NaN text") << QByteArray(R"({"score": "NaN"})") << none;
    QTest::newRow("inf text") << QByteArray(R"({"score": "inf"})") << none;
    QTest::newRow("bool is none") << QByteArray(R"({"score": true})") << none;
    QTest::newRow("overall_score last") << QByteArray(R"({"overall_score": 3})") << 3.0;
    QTest::newRow("none") << QByteArray(R"({"points": 3})") << none;
}

void TestWorkspaceReview::pickDouble()
{
    QFETCH(QByteArray, answer);
    QFETCH(double, score);
    const auto picked = WorkspaceReview::_pickDouble(json::parse(answer));
    if (std::isnan(score))
        QVERIFY(!picked.has_value());
    else
        QCOMPARE(picked.value_or(-1), score);
    // A number that overflowed to infinity is no score either.
    QVERIFY(!WorkspaceReview::_pickDouble(Json{{"score", std::numeric_limits<double>::infinity()}}));
}

void TestWorkspaceReview::remoteAnswer()
{
    const WorkspaceReview review(question());
    const QString basis = review._buildReferenceBasis();
    const QStringList wp{QStringLiteral("## 结论")};
    const QStringList cmds{QStringLiteral("nmap -sV 10.0.0.5"), QStringLiteral("ls")};
    const auto read = [&](const char *text, bool strict = false) {
        return review._parseRemoteReviewResult(json::parse(text), cmds, basis, strict, wp);
    };

    // An empty "data" is ignored; without line lists the local lines fill in.
    auto r = read(R"({"data": {}, "score": "85.5"})");
    QVERIFY(r);
    QCOMPARE(r->score, 85.5);
    QCOMPARE(r->summary, QStringLiteral("远程评定成功（行级结果由本地补全）。"));
    QCOMPARE(r->lines.size(), 3);
    QVERIFY(r->remoteUsed);
    QVERIFY(!r->rechecked);
    // "data" as a list or a text: read at the top level.
    QCOMPARE(read(R"({"data": [1], "score": 60})")->score, 60.0);
    QCOMPARE(read(R"({"data": "x", "score": 61, "comment": " ok "})")->summary, QStringLiteral("ok"));
    // A non-empty "data" is read instead of the top level.
    QVERIFY(!read(R"({"data": {"x": 1}, "score": 61})"));
    QVERIFY(!read(R"({"score": "NaN"})"));

    // Lines: the score limited; without lines as it came.
    r = read(R"({"score": 130, "line_reviews": [{"label": "!"}]})", true);
    QCOMPARE(r->score, 100.0);
    QCOMPARE(r->lines.size(), 1);
    QCOMPARE(r->lines[0].scope, QStringLiteral("wp"));
    QCOMPARE(r->lines[0].lineNumber, 1);
    QCOMPARE(r->lines[0].label, WorkspaceReviewLabel::excellent);
    QCOMPARE(r->lines[0].reason, QStringLiteral("题目参考规则"));
    QCOMPARE(r->summary, QStringLiteral("远程评定完成。"));
    QVERIFY(r->rechecked);
    QCOMPARE(read(R"({"score": 130})")->score, 130.0);
    // Line lists that are objects give no lines: the local ones fill in.
    QCOMPARE(read(R"({"score": 50, "line_reviews": {"label": "!"}})")->lines.size(), 3);
}

void TestWorkspaceReview::remoteLines()
{
    const Json value = json::parse(R"([
        7,
        {},
        {"scope": "Command-Line", "line_no": 0, "grade": "x", "reason": "  "},
        {"kind": "writeup", "source": " ", "index": 9, "hint": "看这里"},
        {"scope": 5, "line": 2.0}
    ])");
    const QList<WorkspaceReviewedLine> read = WorkspaceReview::_parseRemoteLines(value, QStringLiteral("cmd"));
    QCOMPARE(read.size(), 3);
    // Skipped elements still count as positions.
    QCOMPARE(read[0].scope, QStringLiteral("cmd"));
    QCOMPARE(read[0].lineNumber, 3);
    QCOMPARE(read[0].label, WorkspaceReviewLabel::irrelevant);
    QCOMPARE(read[0].reason, QStringLiteral("题目参考规则"));
    QCOMPARE(read[1].scope, QStringLiteral("wp"));
    QCOMPARE(read[1].lineNumber, 9);
    QCOMPARE(read[1].reason, QStringLiteral("看这里"));
    QCOMPARE(read[1].label, WorkspaceReviewLabel::fair);
    QCOMPARE(read[2].scope, QStringLiteral("wp"));
    QCOMPARE(read[2].lineNumber, 2);
    QVERIFY(WorkspaceReview::_parseRemoteLines(Json::object(), QStringLiteral("wp")).isEmpty());
}

void TestWorkspaceReview::lineNumberOfAnotherKindFailsTheAnswer()
{
    const WorkspaceReview review(question());
    bool threw = false;
    try {
        review._parseRemoteReviewResult(json::parse(R"({"score": 80, "line_reviews": [{"line_number": "2"}]})"), {},
                                        review._buildReferenceBasis(), false, {QStringLiteral("a")});
    } catch (const JsonTypeError &) {
        threw = true;
    }
    QVERIFY(threw);
}

// ---- the flow ----

void TestWorkspaceReview::nothingToReview()
{
    auto state = mountedState(false);
    QSignalSpy notices(state.get(), &QuestionSolvingWorkspaceState::notice);
    state->_wpText = QStringLiteral(" \n ");
    state->_runAiWorkspaceReview();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("没有可评定的 WP 或命令记录"));
    QVERIFY(!state->_reviewRunning);
    QVERIFY(!state->_reviewResult);
}

void TestWorkspaceReview::withoutSessionNoRequest()
{
    auto state = mountedState(false);
    state->_wpText = QStringLiteral("## 结论");
    state->_recordExecutedCommand(QStringLiteral("nmap -sV 10.0.0.5"));
    state->_recordExecutedCommand(QStringLiteral("ls"));
    runReview(state, false);
    QCOMPARE(state->_reviewMessage, QStringLiteral("评定完成"));
    QCOMPARE(QString::number(state->_reviewResult->score, 'f', 1), QStringLiteral("79.0"));
    QCOMPARE(state->_reviewResult->summary, QStringLiteral("已完成本地评定（可在后端上线后自动切远程）。"));
    QVERIFY(reviewRequests().isEmpty());
}

void TestWorkspaceReview::highLocalScoreRechecks()
{
    auto state = mountedState(false);
    state->_wpText = QStringLiteral("利用 payload 绕过登录\n结论：拿到flag");
    state->_recordExecutedCommand(QStringLiteral("nmap -sV 10.0.0.5"));
    state->_recordExecutedCommand(QStringLiteral("sqlmap -u http://t/login"));
    runReview(state, false);
    const WorkspaceReviewResult &r = *state->_reviewResult;
    QCOMPARE(state->_reviewMessage, QStringLiteral("分数>=90，已执行重评"));
    QVERIFY(r.rechecked);
    QVERIFY(!r.remoteUsed);
    QCOMPARE(r.rawInitialScore.value_or(-1), 100.0);
    // Strict: the WriteUp lines without a keyword hit drop to fair, fewer than 4 meaningful... none here.
    QCOMPARE(QString::number(r.score, 'f', 1), QStringLiteral("81.4"));
    QCOMPARE(r.summary, QStringLiteral("已触发高分重评：按更严格参考依据进行复核。"));
    QVERIFY(reviewRequests().isEmpty());
}

void TestWorkspaceReview::remoteWalkGivesZlapi()
{
    auto state = mountedState(true);
    state->_wpText = QStringLiteral("先看登录框\n尝试万能密码");
    state->_recordExecutedCommand(QStringLiteral("curl -i http://target/login"));
    runReview(state);
    QVERIFY(state->_reviewResult->remoteUsed);
    QCOMPARE(state->_reviewMessage, QStringLiteral("评定完成"));
    const QList<RecordedRequest> sent = reviewRequests();
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent.first().path, kFirstReviewPath);
    QCOMPARE(sent.last().path, kReviewPath);
    const Json &body = sent.last().json;
    QCOMPARE(json::string(body, "session_id"), state->_sessionId);
    QCOMPARE(json::string(body, "question_id"), QStringLiteral("web-01"));
    QCOMPARE(json::stringList(body, "wp_lines"), (QStringList{QStringLiteral("先看登录框"), QStringLiteral("尝试万能密码")}));
    QCOMPARE(json::boolean(body, "strict_recheck", true), false);
}

void TestWorkspaceReview::scriptedHighRemoteRechecksStrictly()
{
    auto state = mountedState(true);
    FakePlatform::instance().script("api", "POST", kReviewPath,
                                    Json{{"times", 1}, {"body", {{"data", {{"final_score", 95}}}}}});
    state->_wpText = QStringLiteral("先看登录框");
    state->_recordExecutedCommand(QStringLiteral("curl -i http://target/login"));
    runReview(state);
    const QList<RecordedRequest> sent = reviewRequests();
    QList<RecordedRequest> answered;
    for (const RecordedRequest &r : sent)
        if (r.path == kReviewPath)
            answered << r;
    QCOMPARE(answered.size(), 2);
    QCOMPARE(json::boolean(answered[0].json, "strict_recheck"), false);
    QCOMPARE(json::boolean(answered[1].json, "strict_recheck"), true);
    const WorkspaceReviewResult &r = *state->_reviewResult;
    QVERIFY(r.remoteUsed);
    QVERIFY(r.rechecked);
    QCOMPARE(r.rawInitialScore.value_or(-1), 95.0);
    QCOMPARE(state->_reviewMessage, QStringLiteral("分数>=90，已执行重评"));
}

void TestWorkspaceReview::failingRemoteFallsBack()
{
    auto state = mountedState(true);
    FakePlatform::instance().script("api", "POST", QStringLiteral("/api/question-runtime/*"),
                                    Json{{"status", 500}, {"body", {{"error", "boom"}}}});
    state->_wpText = QStringLiteral("先看看登录框的回显");
    runReview(state);
    QCOMPARE(state->_reviewMessage, kFallbackNote);
    QVERIFY(!state->_reviewResult->remoteUsed);
}

void TestWorkspaceReview::stalledRemoteFallsBackAfterTimeout()
{
    auto state = mountedState(true);
    FakePlatform::instance().script("api", "POST", kFirstReviewPath, Json{{"stall", true}});
    state->_wpText = QStringLiteral("先看看登录框的回显");
    state->_runAiWorkspaceReview();
    QTRY_COMPARE(reviewRequests().size(), 1);
    QTest::qWait(100);
    QVERIFY(state->_reviewRunning);
    m_timers->advanceMs(QuestionSolvingWorkspaceState::kReviewTimeoutMs - 1);
    QTest::qWait(50);
    QVERIFY(state->_reviewRunning);
    m_timers->advanceMs(1);
    QTRY_VERIFY(!state->_reviewRunning);
    QCOMPARE(state->_reviewMessage, kFallbackNote);
    QVERIFY(!state->_reviewResult->remoteUsed);
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceReview)
#include "test_workspace_review.moc"
