/*
 * Exercises the path of a flag submission: the texts shown for results and failures, the rules for
 * publishing a write-up, and the traffic that submitting, publishing and the submission history
 * produce. The text and rule cases mostly call static functions with made-up results, while the
 * later ones let the real client talk to a fake platform and then inspect the requests it
 * recorded. That platform and the runtime session cache are shared by the whole process, so init()
 * resets both before a case and cleanup() clears the cache again. Some requests, above all the
 * closing of a session, are not awaited by the code under test, so cases wait for them before they
 * count requests or reset the platform.
 */
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "services/core/auth_store.h"
#include "services/core/sign_in_scope.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/question_bank/question_submission_flows.h"
#include "services/question_bank/question_wp_history_state.h"
#include "services/question_bank/writeup_publication.h"
#include "services/workspace/question_solving_workspace_state.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

// Lets an exception pointer be stored as a test data column, which failureMessages_data() and its
// QFETCH rely on.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// requestsTo() matches these as prefixes. The submissions path therefore also covers requests for
// a single submission below it, while "submit" is not a prefix of "submissions", so the two never
// mix.
const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");
const QString kClosePath = QStringLiteral("/api/question-runtime/session/close");
const QString kSubmitPath = QStringLiteral("/api/question-runtime/submit");
const QString kSubmissionsPath = QStringLiteral("/api/question-runtime/submissions");
const QString kTopicsPath = QStringLiteral("/v1/blog/topics");
const QString kPostsPath = QStringLiteral("/v1/blog/posts");

// The expected titles, Markdown lines and session lookups repeat these values literally, so a
// change here has to be carried into those strings.
ZeltoQuestion webQuestion()
{
    ZeltoQuestion q;
    q.id = QStringLiteral("web-01");
    q.title = QStringLiteral("登录绕过：万能密码");
    q.track = QStringLiteral("Web");
    q.difficulty = QStringLiteral("easy");
    q.points = 100;
    return q;
}

// Leaves the message field at its default; resultMessage() sets it afterwards where a row needs
// one.
ZeltoQuestionRuntimeSubmitResult submitResult(bool accepted, bool matched, const QString &state,
                                              const QString &id = QStringLiteral("sub-1"))
{
    ZeltoQuestionRuntimeSubmitResult r;
    r.accepted = accepted;
    r.matched = matched;
    r.validationState = state;
    r.submissionId = id;
    return r;
}

std::exception_ptr httpFailure(int status, Json body = Json::object())
{
    // Status 0 stands for a request that got no answer: the error gets the Connection kind and no
    // status at all, which the message functions print as server_error(0).
    return std::make_exception_ptr(HttpError(status ? HttpErrorKind::Response : HttpErrorKind::Connection,
                                             QStringLiteral("HTTP failure"),
                                             status ? std::optional<int>(status) : std::nullopt, std::move(body)));
}

// Counts from the last reset of the platform, so a case that compares totals must either start
// fresh or take a baseline first, as submitSettled() does.
QList<RecordedRequest> requestsTo(const QString &method, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        if (r.method == method && r.path.startsWith(path))
            out.push_back(r);
    return out;
}

// A dialog submission, waited for up to the close of the session it opened:
// the stand-in answers the next open with a session that is still live.
ZeltoQuestionRuntimeSubmitResult submitSettled(const ZeltoQuestion &question, const QString &flag)
{
    // The baseline matters when a case submits repeatedly: the second call starts with one close
    // already recorded and must wait for a second one, not be satisfied by the first.
    const auto closes = requestsTo(QStringLiteral("POST"), kClosePath).size();
    auto result = test::waitFor(QuestionSubmissionFlows::submitDraft(question, {flag, QStringLiteral("wp")}));
    // Suits only submissions that open their own session. One that finds a live session in the
    // cache sends no close, so this would run out the five seconds, warn and still return the
    // result.
    if (!QTest::qWaitFor([&] { return requestsTo(QStringLiteral("POST"), kClosePath).size() > closes; }, 5000))
        qWarning("the submission session was not closed");
    return result;
}

ZeltoTopic topic(const QString &id, const QString &name)
{
    ZeltoTopic t;
    t.id = id;
    t.name = name;
    return t;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as each plain case, so no row
// inherits requests or a sign-in from the one before. A slot ending in _data feeds the slot of the
// same name without the suffix.
class TestQuestionSubmission : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init();
    void cleanup();

    // ---- texts ----
    void resultMessage_data();
    void resultMessage();
    void failureMessages_data();
    void failureMessages();
    void stateLabels_data();
    void stateLabels();
    void submissionTime();

    // ---- publication rules ----
    void publishGate_data();
    void publishGate();
    void findWriteupTopicId();
    void excerpt_data();
    void excerpt();
    void body();
    void flagMasked();

    // ---- against the stand-in ----
    void submitStatesFromPlatform();
    void dialogOpensAndClosesItsSession();
    void dialogClosesItsSessionAfterFailure();
    void dialogUsesKnownLiveSession();
    void dialogFindsTheWorkspaceSession_data();
    void dialogFindsTheWorkspaceSession();
    void publicationPostsMaskedWriteup();
    void publicationTopicCreatedOr409();
    void publicationWithoutSubmissionIdAndFailure();
    void historyListAndStartOver();
    void historyBadAnswers();
    void historyDelete();

private:
    // Lives for one case or data row: created in init() and released as the last step of
    // cleanup().
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestQuestionSubmission::init()
{
    FakePlatform::instance().reset();
    QuestionRuntimeSessionCache::shared().clear();
    // Has to exist before the sign-in below is saved, so that the save happens with this case's
    // directory in place.
    m_data = std::make_unique<ScopedDataDir>();
    // Submissions run as this user. dialogUsesKnownLiveSession() sets the same token on its own
    // client, so both act for one account.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-submit"), QStringLiteral("alice")}));
}

void TestQuestionSubmission::cleanup()
{
    QuestionRuntimeSessionCache::shared().clear();
    // Closes that are not awaited land before the next case resets the platform.
    QTest::qWait(300);
    // Released after the wait, so that requests still finishing in those 300 ms do not lose the
    // data directory under them.
    m_data.reset();
}

// ---- texts ----

void TestQuestionSubmission::resultMessage_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("correct") << true << true << QString() << QStringLiteral("提交成功：Flag 正确");
    QTest::newRow("pending, empty message") << true << false << QString() << QStringLiteral("提交完成：pending（）");
    // An empty message still leaves its full-width brackets in the text, and the next row shows
    // that blanks inside a message are kept, not trimmed.
    QTest::newRow("with message") << true << false << QStringLiteral(" 稍后 ")
                                  << QStringLiteral("提交完成：pending（ 稍后 ）");
    // A match is set here on purpose: acceptance is checked first, so a matching flag in a
    // submission that was not taken does not read as success.
    QTest::newRow("not accepted") << false << true << QString() << QStringLiteral("提交未被接收");
}

void TestQuestionSubmission::resultMessage()
{
    QFETCH(bool, accepted);
    QFETCH(bool, matched);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // The state is fixed to "pending" because the text quotes it raw, unlike the translated labels
    // checked in stateLabels().
    auto r = submitResult(accepted, matched, QStringLiteral("pending"));
    r.message = message;
    QCOMPARE(QuestionSubmissionFlows::resultMessage(r), text);
}

// Each failure is worded in three ways, for the form, for the dialog and for deleting a history
// entry. The rows show where the three part: known errors get their own sentence in some places
// and the bare error name in others.
void TestQuestionSubmission::failureMessages_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("remove");   // empty: none, the row goes

    // Only the dialog has a sentence for this error; the form and the deletion fall back to the
    // error name from the body.
    QTest::newRow("409 runtime_not_ready") << httpFailure(409, {{"error", "runtime_not_ready"}})
                                           << QStringLiteral("提交失败：runtime_not_ready")
                                           << QStringLiteral("当前题目运行环境未就绪，请稍后再试")
                                           << QStringLiteral("删除失败：runtime_not_ready");
    QTest::newRow("401") << httpFailure(401, {{"error", "unauthorized"}})
                         << QStringLiteral("登录已失效，请重新登录后再提交")
                         << QStringLiteral("登录已失效，请重新登录后再提交") << QStringLiteral("删除失败：unauthorized");
    // For a deletion, a 404 means the entry is already gone, so there is nothing to report. The
    // next row shows that this depends on the status and not on the error name.
    QTest::newRow("404 session_not_found") << httpFailure(404, {{"error", "session_not_found"}})
                                           << QStringLiteral("环境会话不存在，请重新开启环境")
                                           << QStringLiteral("会话不存在，请重新打开题目后重试") << QString();
    QTest::newRow("404 other") << httpFailure(404, {{"error", "gone"}}) << QStringLiteral("提交失败：gone")
                               << QStringLiteral("提交失败：gone") << QString();
    // A body that is plain text has no error field to quote, so the text is built from the status:
    // 500 becomes server_error(500).
    QTest::newRow("500 without name") << httpFailure(500, Json("oops")) << QStringLiteral("提交失败：server_error(500)")
                                      << QStringLiteral("提交失败：server_error(500)")
                                      << QStringLiteral("删除失败：server_error(500)");
    QTest::newRow("no answer") << httpFailure(0) << QStringLiteral("提交失败：server_error(0)")
                               << QStringLiteral("提交失败：server_error(0)") << QStringLiteral("删除失败：server_error(0)");
    // Errors that do not come from HTTP are shown with their own text; a StateError brings the
    // prefix "Bad state: " with it, a JsonTypeError brings none.
    QTest::newRow("state error") << std::make_exception_ptr(StateError(QStringLiteral("x is required")))
                                 << QStringLiteral("提交失败：Bad state: x is required")
                                 << QStringLiteral("提交失败：Bad state: x is required")
                                 << QStringLiteral("删除失败：Bad state: x is required");
    QTest::newRow("type error of a text body")
        << std::make_exception_ptr(JsonTypeError(QStringLiteral("answer is not an object")))
        << QStringLiteral("提交失败：answer is not an object") << QStringLiteral("提交失败：answer is not an object")
        << QStringLiteral("删除失败：answer is not an object");
}

void TestQuestionSubmission::failureMessages()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, form);
    QFETCH(QString, dialog);
    QFETCH(QString, remove);
    QCOMPARE(QuestionSubmissionFlows::formFailureMessage(failure), form);
    QCOMPARE(QuestionSubmissionFlows::dialogFailureMessage(failure), dialog);
    // No message comes back as an empty optional, folded here into an empty string to fit the
    // column.
    QCOMPARE(QuestionSubmissionFlows::deleteFailureMessage(failure).value_or(QString()), remove);
}

void TestQuestionSubmission::stateLabels_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("label");
    // The tone travels as an int, so the enum needs no metatype registration of its own.
    QTest::addColumn<int>("tone");
    using T = QuestionSubmissionFlows::StateTone;
    // States are compared trimmed and without regard to case, so " Correct " and "INCORRECT" still
    // find their translated labels.
    QTest::newRow("Correct with blanks") << QStringLiteral(" Correct ") << QStringLiteral("正确") << int(T::correct);
    QTest::newRow("incorrect") << QStringLiteral("INCORRECT") << QStringLiteral("错误") << int(T::incorrect);
    // An unknown state is shown in lower case with the neutral tone, while an empty one gets a
    // label of its own.
    QTest::newRow("Rejected") << QStringLiteral("Rejected") << QStringLiteral("rejected") << int(T::other);
    QTest::newRow("empty") << QString() << QStringLiteral("待校验") << int(T::other);
}

void TestQuestionSubmission::stateLabels()
{
    QFETCH(QString, state);
    QFETCH(QString, label);
    QFETCH(int, tone);
    QCOMPARE(QuestionSubmissionFlows::_submissionStateLabel(state), label);
    QCOMPARE(int(QuestionSubmissionFlows::submissionStateTone(state)), tone);
}

void TestQuestionSubmission::submissionTime()
{
    const QByteArray previous = qgetenv("TZ");
    // POSIX counts the offset westwards, so "UTC-08:00" puts local time eight hours ahead of UTC.
    // 08:00Z thus becomes 16:00, and 08:00+02:00, which is 06:00Z, becomes 14:00.
    qputenv("TZ", "UTC-08:00");
    // Makes the C library read the changed variable; without it the conversions could go on using
    // the zone loaded earlier.
    tzset();
    QCOMPARE(QuestionSubmissionFlows::_formatSubmissionTime(QStringLiteral(" 2024-05-01 08:00:00Z ")),
             QStringLiteral("2024-05-01 16:00:00"));
    QCOMPARE(QuestionSubmissionFlows::_formatSubmissionTime(QStringLiteral("2024-05-01T08:00:00+02:00")),
             QStringLiteral("2024-05-01 14:00:00"));
    // A time without an offset is taken as local already, so the clock reading stays the same.
    QCOMPARE(QuestionSubmissionFlows::_formatSubmissionTime(QStringLiteral("2024-05-01 08:00:00")),
             QStringLiteral("2024-05-01 08:00:00"));
    // Text that is no date comes back exactly as given, blanks included, even though blanks around
    // a valid date are tolerated.
    QCOMPARE(QuestionSubmissionFlows::_formatSubmissionTime(QStringLiteral(" yesterday ")), QStringLiteral(" yesterday "));
    // The zone belongs to the whole process, so it is put back for the cases that follow. A
    // variable that was unset reads as empty and is removed again.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// ---- publication rules ----

void TestQuestionSubmission::publishGate_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("wp");
    QTest::addColumn<bool>("publishes");
    const QString wp = QStringLiteral("WP");
    // Every other condition is met in this row, so the user's setting alone blocks the
    // publication.
    QTest::newRow("setting off") << false << true << true << QStringLiteral("correct") << wp << false;
    QTest::newRow("matched") << true << true << true << QStringLiteral("pending") << wp << true;
    // Either a match or the state "correct" is enough. Here the match is missing and the state,
    // trimmed and without regard to case, carries the decision; the next row has neither and stays
    // unpublished.
    QTest::newRow("Correct unmatched") << true << true << false << QStringLiteral(" Correct ") << wp << true;
    QTest::newRow("pending unmatched") << true << true << false << QStringLiteral("pending") << wp << false;
    // Both signs of a correct flag are present, yet a submission that was not accepted is never
    // published.
    QTest::newRow("not accepted") << true << false << true << QStringLiteral("correct") << wp << false;
    QTest::newRow("blank WP") << true << true << true << QStringLiteral("correct") << QStringLiteral(" \n ") << false;
}

void TestQuestionSubmission::publishGate()
{
    QFETCH(bool, setting);
    QFETCH(bool, accepted);
    QFETCH(bool, matched);
    QFETCH(QString, state);
    QFETCH(QString, wp);
    QFETCH(bool, publishes);
    QCOMPARE(WriteupPublication::shouldPublish(setting, submitResult(accepted, matched, state), wp), publishes);
    // Rows that do publish stop here, since the traffic they cause is checked in the publication
    // cases further down.
    if (publishes)
        return;
    // A skipped publication sends nothing and says nothing.
    const auto message = test::waitFor(WriteupPublication::_maybeAutoPublishPublicWriteup(
        setting, QStringLiteral("flag{x}"), webQuestion(), submitResult(accepted, matched, state), wp));
    QVERIFY(!message);
    // A publication begins by listing the topics, so the absence of that request shows that it
    // never started.
    QVERIFY(requestsTo(QStringLiteral("GET"), kTopicsPath).isEmpty());
}

void TestQuestionSubmission::findWriteupTopicId()
{
    // The short name "WP" counts as a write-up topic too, and its own id is returned whatever its
    // place in the list.
    QCOMPARE(WriteupPublication::findWriteupTopicId({topic(QStringLiteral("t-1"), QStringLiteral("News")),
                                                     topic(QStringLiteral("t-9"), QStringLiteral("WP"))}),
             std::optional<QString>(QStringLiteral("t-9")));
    // The name matches but the id is blank, so the fixed id "writeup" is used in its place.
    QCOMPARE(WriteupPublication::findWriteupTopicId({topic(QStringLiteral("  "), QStringLiteral(" WriteUp "))}),
             std::optional<QString>(QStringLiteral("writeup")));
    // The id alone can match as well, whatever the topic is called. It is returned trimmed but in
    // its original case, because it is sent back to the platform.
    QCOMPARE(WriteupPublication::findWriteupTopicId({topic(QStringLiteral(" WRITEUP "), QStringLiteral("x"))}),
             std::optional<QString>(QStringLiteral("WRITEUP")));
    // Non-object elements read as topics with every field empty.
    QCOMPARE(WriteupPublication::findWriteupTopicId({ZeltoTopic(), topic(QStringLiteral("t-1"), QStringLiteral("News"))}),
             std::nullopt);
}

void TestQuestionSubmission::excerpt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("excerpt");
    const QString a96 = QString(96, QLatin1Char('a'));
    // Markdown marks become blanks, runs of blanks and line breaks shrink to one, and the ends are
    // trimmed.
    QTest::newRow("marks and blanks") << QStringLiteral("# Title\n\n- `cmd` **bold** [x](y)!") << 96
                                      << QStringLiteral("Title cmd bold x y");
    // Nothing is left once the marks are gone, so a fixed sentence stands in for an empty excerpt.
    QTest::newRow("only marks") << QStringLiteral(" ##  -- `` \n> ") << 96 << QStringLiteral("题解已提交。");
    // The limit is inclusive: 96 characters pass whole, while the 98 of the next row are cut to 96
    // and get three dots, 99 in all.
    QTest::newRow("exactly 96") << a96 << 96 << a96;
    QTest::newRow("longer: 96 and dots") << a96 + QStringLiteral("bc") << 96 << a96 + QStringLiteral("...");
    // The emoji takes two UTF-16 units, the 96th and 97th. A cut after 96 would leave half of it,
    // so the whole emoji is dropped: 95 letters plus three dots.
    QTest::newRow("emoji across the cut") << QString(95, QLatin1Char('a')) + QStringLiteral("😀tail") << 96
                                          << QString(95, QLatin1Char('a')) + QStringLiteral("...");
    // The closing angle bracket goes because it is also the Markdown quote mark; the opening one
    // stays.
    QTest::newRow("raw HTML stays text") << QStringLiteral("<img src=file:///etc/passwd>") << 96
                                         << QStringLiteral("<img src=file:///etc/passwd ");
}

void TestQuestionSubmission::excerpt()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, excerpt);
    const QString made = WriteupPublication::_buildWriteupExcerpt(text, max);
    // Trimming the expected text absorbs the trailing blank that the HTML row carries where its
    // bracket was removed.
    QCOMPARE(made, trimText(excerpt));
    // Any cut text has 96 characters and three dots. The emoji row is left out because its cut
    // falls one unit earlier and gives 98.
    if (text.size() > 97 && !text.contains(QChar(0xD83D)))
        QCOMPARE(made.size(), 99);
}

void TestQuestionSubmission::body()
{
    // A fixed clock makes the time line of the document predictable, and the single digits in it
    // check the padding to 09:05:03.
    ManualClock clock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3), Qt::LocalTime));
    const QString md = WriteupPublication::_buildPublicWriteupMarkdown(
        QStringLiteral(" flag{x} "), webQuestion(), submitResult(true, true, QStringLiteral("correct")),
        QStringLiteral("  正文  "), clock);
    // The flag never appears: it only decides whether the hidden line adds that one was submitted.
    // The state is written as its translated label, and the write-up is trimmed and closed with a
    // single line break.
    QCOMPARE(md, QStringLiteral("# 登录绕过：万能密码\n"
                                "\n"
                                "> 此文由题库提交自动发布到公开 WriteUp 区。\n"
                                "\n"
                                "- 题目ID：web-01\n"
                                "- 赛道：Web\n"
                                "- 难度：easy\n"
                                "- 分值：100\n"
                                "- 提交状态：正确\n"
                                "- Flag：已隐藏（已提交）\n"
                                "- 提交时间：2026-03-07 09:05:03\n"
                                "\n"
                                "---\n"
                                "正文\n"));
    // With a blank flag the note about a submitted one is dropped, but the line itself stays.
    const QString blank = WriteupPublication::_buildPublicWriteupMarkdown(
        QStringLiteral("  "), webQuestion(), submitResult(true, true, QStringLiteral("correct")), QStringLiteral("x"),
        clock);
    QVERIFY(blank.contains(QStringLiteral("\n- Flag：已隐藏\n")));
    QCOMPARE(WriteupPublication::_buildWriteupPostTitle(webQuestion()),
             QStringLiteral("[web-01] 登录绕过：万能密码 WriteUp"));
}

void TestQuestionSubmission::flagMasked()
{
    const QString wp = QStringLiteral("- Flag: `flag{web-01-demo}`\nFLAG{WEB-01-DEMO} again flag{web-01-demo}");
    const QString masked = WriteupPublication::maskFlag(wp, QStringLiteral(" flag{web-01-demo} "));
    // All three occurrences are replaced, including the one in capitals, and the blanks around the
    // submitted flag do not stop the match.
    QCOMPARE(masked, QStringLiteral("- Flag: `[Flag 已隐藏]`\n[Flag 已隐藏] again [Flag 已隐藏]"));
    // A blank flag has to leave the text alone, since an empty search text would match at every
    // position.
    QCOMPARE(WriteupPublication::maskFlag(wp, QStringLiteral("  ")), wp);
}

// ---- against the stand-in ----

void TestQuestionSubmission::submitStatesFromPlatform()
{
    // Questions listed here are answered as pending even for their right flag; web-01 is not
    // listed, so its flags are judged at once.
    FakePlatform::instance().setState(Json{{"runtime_pending_questions", Json::array({"web-02"})}});
    ZeltoQuestion pending = webQuestion();
    pending.id = QStringLiteral("web-02");
    // The submissions are settled one by one, so that each gets a session of its own and not the
    // one the previous call is still closing.
    const auto first = submitSettled(webQuestion(), QStringLiteral("flag{web-01-demo}"));
    QCOMPARE(first.validationState, QStringLiteral("correct"));
    QVERIFY(first.matched);
    const auto wrong = submitSettled(webQuestion(), QStringLiteral("flag{nope}"));
    QCOMPARE(wrong.validationState, QStringLiteral("incorrect"));
    // The text in brackets is the platform's own message, passed on as it came.
    QCOMPARE(QuestionSubmissionFlows::resultMessage(wrong), QStringLiteral("提交完成：incorrect（flag 不正确，请再检查一下）"));
    const auto later = submitSettled(pending, QStringLiteral("flag{web-02-demo}"));
    QCOMPARE(QuestionSubmissionFlows::resultMessage(later), QStringLiteral("提交完成：pending（）"));
}

void TestQuestionSubmission::dialogOpensAndClosesItsSession()
{
    const auto result = test::waitFor(QuestionSubmissionFlows::submitDraft(
        webQuestion(), {QStringLiteral("flag{web-01-demo}"), QStringLiteral("wp")}));
    QVERIFY(result.accepted);
    // The result is delivered before the close has reached the platform, so this has to poll where
    // the count of opens below can be compared directly.
    QTRY_COMPARE(requestsTo(QStringLiteral("POST"), kClosePath).size(), 1);
    const auto opens = requestsTo(QStringLiteral("POST"), kOpenPath);
    QCOMPARE(opens.size(), 1);
    const QString sessionId = json::string(requestsTo(QStringLiteral("POST"), kSubmitPath).first().json, "session_id");
    QVERIFY(!sessionId.isEmpty());
    // The same id must appear in the submission and in the close; otherwise the dialog would end a
    // session it had not opened.
    QCOMPARE(json::string(requestsTo(QStringLiteral("POST"), kClosePath).first().json, "session_id"), sessionId);
}

void TestQuestionSubmission::dialogClosesItsSessionAfterFailure()
{
    FakePlatform::instance().script("api", "POST", kSubmitPath, Json{{"status", 500}, {"body", "oops"}});
    const auto failure = test::failureOf(QuestionSubmissionFlows::submitDraft(
        webQuestion(), {QStringLiteral("flag{web-01-demo}"), QStringLiteral("wp")}));
    QCOMPARE(QuestionSubmissionFlows::dialogFailureMessage(failure), QStringLiteral("提交失败：server_error(500)"));
    // A platform that reuses a live session would otherwise keep one open
    // that nobody shows; the session this submission opened goes either way.
    QTRY_COMPARE(requestsTo(QStringLiteral("POST"), kClosePath).size(), 1);

    // An open that fails leaves nothing to close.
    QTest::qWait(200);
    FakePlatform::instance().reset();
    FakePlatform::instance().script("api", "POST", kOpenPath,
                                    Json{{"status", 409}, {"body", {{"error", "runtime_not_ready"}}}});
    const auto notReady = test::failureOf(QuestionSubmissionFlows::submitDraft(
        webQuestion(), {QStringLiteral("flag{web-01-demo}"), QStringLiteral("wp")}));
    QCOMPARE(QuestionSubmissionFlows::dialogFailureMessage(notReady),
             QStringLiteral("当前题目运行环境未就绪，请稍后再试"));
    // A close would arrive without being awaited, so a stray one gets time to show up before its
    // absence is checked.
    QTest::qWait(100);
    QVERIFY(requestsTo(QStringLiteral("POST"), kClosePath).isEmpty());
    QVERIFY(requestsTo(QStringLiteral("POST"), kSubmitPath).isEmpty());
}

void TestQuestionSubmission::dialogUsesKnownLiveSession()
{
    // The sheet's environment: opened on the platform and cached on this machine.
    ZeltoPubApi api(ZeltoPubMode::network);
    api.setToken(QStringLiteral("tok-submit"));
    const auto live = test::waitFor(api.openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
    api.dispose();
    // The entry is filed under the signed-in user and the question, both of which the submission
    // looks up again. An expiry ten minutes ahead keeps it live for the whole case.
    QuestionRuntimeSessionCache::shared().cacheActiveEnv(SignInScope::instance().userKey(),
                                                          QDateTime::currentDateTime().addSecs(600),
                                                          QStringLiteral("web-01"), live);
    // This one open is the setup's own; the count staying at one after the submission shows that
    // the dialog opened nothing.
    QCOMPARE(requestsTo(QStringLiteral("POST"), kOpenPath).size(), 1);
    const auto result = test::waitFor(QuestionSubmissionFlows::submitDraft(
        webQuestion(), {QStringLiteral("flag{web-01-demo}"), QStringLiteral("wp")}));
    QVERIFY(result.matched);
    QTest::qWait(100);
    QCOMPARE(requestsTo(QStringLiteral("POST"), kOpenPath).size(), 1);
    // A borrowed session is not closed, because whoever opened it, here the sheet, may still be
    // using it.
    QVERIFY(requestsTo(QStringLiteral("POST"), kClosePath).isEmpty());
    QCOMPARE(json::string(requestsTo(QStringLiteral("POST"), kSubmitPath).first().json, "session_id"), live.sessionId);
}

void TestQuestionSubmission::dialogFindsTheWorkspaceSession_data()
{
    QTest::addColumn<QString>("workspaceId");
    QTest::addColumn<QString>("askedId");
    QTest::addColumn<bool>("found");
    // The rows pin down how a question id is matched against stored sessions: trimmed and without
    // regard to case, but always as a whole.
    QTest::newRow("capitals") << "Web-01" << "Web-01" << true;
    QTest::newRow("other case asked") << "web-01" << "WEB-01" << true;
    // The ideographic space U+3000 is trimmed like an ordinary blank, on the stored id as well as
    // on the requested one.
    QTest::newRow("blanks around") << QString::fromUtf16(u" Web-01\u3000") << "Web-01 " << true;
    QTest::newRow("percent in the id") << "Web%01" << "web%01" << true;
    // The stored id begins with the requested one and goes on with "::". It has to be compared in
    // full, since looking only at the part before the separator would hand over another question's
    // session.
    QTest::newRow("separator inside another id") << "a::b" << "a" << false;
    QTest::newRow("colon at the end of another id") << "a:" << "a" << false;
    QTest::newRow("id with a separator itself") << "A::b" << "a::B" << true;
    QTest::newRow("other question") << "web-02" << "web-01" << false;
    // A blank id finds nothing, even while a session of another question is live.
    QTest::newRow("blank") << "web-01" << " " << false;
}

void TestQuestionSubmission::dialogFindsTheWorkspaceSession()
{
    QFETCH(QString, workspaceId);
    QFETCH(QString, askedId);
    QFETCH(bool, found);
    // A workspace of the question has its session live in the cache.
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    ZeltoQuestion question;
    question.id = workspaceId;
    ZeltoQuestionRuntimeItem item;
    item.questionId = workspaceId;
    item.resourceKind = QStringLiteral("container");
    item.resourceId = QStringLiteral("c7");
    auto workspace = QuestionSolvingWorkspaceState::create(question, item);
    // The fields are set by hand to look like a workspace whose session has finished opening, so
    // no request is needed.
    workspace->_sessionId = QStringLiteral("rs-workspace");
    workspace->_sessionOpening = false;
    // Saving the snapshot is what makes the session visible to knownLiveSessionId(), which is
    // given an id and not the workspace.
    workspace->_saveWorkspaceAiSnapshot();

    // The dialog submits with that session instead of opening and closing one.
    QCOMPARE(QuestionSubmissionFlows::knownLiveSessionId(askedId).value_or(QStringLiteral("<none>")),
             found ? QStringLiteral("rs-workspace") : QStringLiteral("<none>"));
    // Snapshots are not tied to the workspace object, so they are dropped here to keep later cases
    // from finding this session.
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
}

void TestQuestionSubmission::publicationPostsMaskedWriteup()
{
    // The flag is written in a different case from the submitted one, and the long tail pushes the
    // excerpt over its limit so that it is cut.
    const QString wp = QStringLiteral("## 思路\n- Flag: `FLAG{web-01-demo}`\n") + QString(200, QLatin1Char('x'));
    const auto message = test::waitFor(WriteupPublication::_maybeAutoPublishPublicWriteup(
        true, QStringLiteral("flag{web-01-demo}"), webQuestion(),
        submitResult(true, true, QStringLiteral("correct"), QStringLiteral(" sub-7 ")), QStringLiteral("\n") + wp));
    QCOMPARE(message.value_or(QString()), QStringLiteral("已自动公开发布到博客 WriteUp 区"));
    const auto posts = requestsTo(QStringLiteral("POST"), kPostsPath);
    QCOMPARE(posts.size(), 1);
    const Json &sent = posts.first().json;
    // The post id is derived from the submission id, trimmed first: " sub-7 " gives writeup-sub-7.
    QCOMPARE(json::string(sent, "id"), QStringLiteral("writeup-sub-7"));
    QCOMPARE(json::string(sent, "topic_id"), QStringLiteral("writeup"));
    QCOMPARE(json::string(sent, "title"), QStringLiteral("[web-01] 登录绕过：万能密码 WriteUp"));
    const QString excerpt = json::string(sent, "excerpt");
    QCOMPARE(excerpt.size(), 99);
    QVERIFY(excerpt.endsWith(QStringLiteral("...")));
    // The excerpt is made from the masked text and then loses the square brackets as Markdown
    // marks, so only the words remain. The full content keeps the brackets.
    QVERIFY(excerpt.contains(QStringLiteral("Flag 已隐藏")));
    const QString content = json::string(sent, "content_md");
    QVERIFY(content.contains(QStringLiteral("- Flag：已隐藏（已提交）")));
    QVERIFY(content.contains(QStringLiteral("`[Flag 已隐藏]`")));
    // Both fields are searched without regard to case, since either one would make the flag
    // public.
    for (const QString &text : {content, excerpt})
        QVERIFY(!text.contains(QStringLiteral("web-01-demo"), Qt::CaseInsensitive));
    QVERIFY(!sent.contains("author"));
    QVERIFY(!sent.contains("cover_image"));
    // The topic existed: nothing was created.
    QVERIFY(requestsTo(QStringLiteral("POST"), kTopicsPath).isEmpty());
}

void TestQuestionSubmission::publicationTopicCreatedOr409()
{
    const auto publish = [] {
        return test::waitFor(WriteupPublication::_maybeAutoPublishPublicWriteup(
            true, QStringLiteral("f"), webQuestion(), submitResult(true, true, QStringLiteral("correct")),
            QStringLiteral("wp")));
    };
    // The listing has no WriteUp topic; the creation answers 409; the second listing has none either.
    FakePlatform::instance().script("api", "GET", kTopicsPath,
                                    Json{{"times", 2}, {"body", {{"data", Json::array({7, {{"id", "t-1"}, {"name", "News"}}})}}}});
    QCOMPARE(publish().value_or(QString()), QStringLiteral("已自动公开发布到博客 WriteUp 区"));
    // One listing comes before the creation and one after the 409, in case someone else made the
    // topic meanwhile. When that one has no match either, the post goes to the requested id
    // "writeup".
    QCOMPARE(requestsTo(QStringLiteral("GET"), kTopicsPath).size(), 2);
    const auto created = requestsTo(QStringLiteral("POST"), kTopicsPath);
    QCOMPARE(created.size(), 1);
    QCOMPARE(json::string(created.first().json, "name"), QStringLiteral("WriteUp"));
    QCOMPARE(json::string(created.first().json, "description"), QStringLiteral("题目解题记录公开区（自动归档）"));
    QCOMPARE(json::string(created.first().json, "id"), QStringLiteral("writeup"));
    QCOMPARE(json::string(requestsTo(QStringLiteral("POST"), kPostsPath).first().json, "topic_id"), QStringLiteral("writeup"));

    // The creation answers a blank id: "writeup"; a named one is taken trimmed.
    FakePlatform::instance().reset();
    FakePlatform::instance().script("api", "GET", kTopicsPath, Json{{"times", 1}, {"body", {{"data", Json::array()}}}});
    // The topic id is taken from the answer, not from the request, so the post below goes to
    // "t-new".
    FakePlatform::instance().script("api", "POST", kTopicsPath, Json{{"times", 1}, {"body", {{"data", {{"id", " t-new "}}}}}});
    QCOMPARE(publish().value_or(QString()), QStringLiteral("已自动公开发布到博客 WriteUp 区"));
    QCOMPARE(json::string(requestsTo(QStringLiteral("POST"), kPostsPath).first().json, "topic_id"), QStringLiteral("t-new"));

    // Another failure of the creation fails the publication.
    FakePlatform::instance().reset();
    FakePlatform::instance().script("api", "GET", kTopicsPath, Json{{"times", 1}, {"body", {{"data", Json::array()}}}});
    FakePlatform::instance().script("api", "POST", kTopicsPath, Json{{"status", 403}, {"body", {{"error", "forbidden"}}}});
    // The failure is returned as a message and not thrown, so a publication that goes wrong does
    // not turn the finished submission into an error.
    QCOMPARE(publish().value_or(QString()), QStringLiteral("自动公开 WriteUp 失败：forbidden"));
    QVERIFY(requestsTo(QStringLiteral("POST"), kPostsPath).isEmpty());
}

void TestQuestionSubmission::publicationWithoutSubmissionIdAndFailure()
{
    // The publication goes ahead on the state alone, as there is no match, and the blank
    // submission id leaves nothing to derive a post id from.
    const auto message = test::waitFor(WriteupPublication::_maybeAutoPublishPublicWriteup(
        true, QStringLiteral("f"), webQuestion(), submitResult(true, false, QStringLiteral(" Correct "), QStringLiteral("  ")),
        QStringLiteral("wp")));
    QCOMPARE(message.value_or(QString()), QStringLiteral("已自动公开发布到博客 WriteUp 区"));
    // The key is left out altogether; a bare "writeup-" would be the same id for every such post.
    QVERIFY(!requestsTo(QStringLiteral("POST"), kPostsPath).first().json.contains("id"));

    FakePlatform::instance().script("api", "POST", kPostsPath, Json{{"status", 502}, {"body", "bad gateway"}});
    const auto failed = test::waitFor(WriteupPublication::_maybeAutoPublishPublicWriteup(
        true, QStringLiteral("f"), webQuestion(), submitResult(true, true, QStringLiteral("correct")), QStringLiteral("wp")));
    QCOMPARE(failed.value_or(QString()), QStringLiteral("自动公开 WriteUp 失败：server_error(502)"));
}

void TestQuestionSubmission::historyListAndStartOver()
{
    // Submitted in this order so that the newest-first sorting can be checked below: the wrong
    // flag comes last and must be listed first.
    for (const char *flag : {"flag{web-01-demo}", "flag{nope}"})
        submitSettled(webQuestion(), QString::fromLatin1(flag));

    // The first fetch is held back; the list starts over before it answers.
    FakePlatform::instance().script("api", "GET", kSubmissionsPath,
                                    Json{{"times", 1}, {"delay_ms", 600}, {"body", {{"items", Json::array({{{"id", "old"}}})}}}});
    QuestionWpHistoryState state(QStringLiteral("web-01"));
    state.fetchItems();
    // The first request must be out before the list starts over, so that it is the one to take the
    // single delayed answer and the second gets the real list.
    QTRY_COMPARE(requestsTo(QStringLiteral("GET"), kSubmissionsPath).size(), 1);
    state.startOver();
    QTRY_VERIFY(!state.loading());
    QCOMPARE(state.items().size(), 2);
    QCOMPARE(state.items()[0].validationState, QStringLiteral("incorrect"));
    QCOMPARE(state.items()[1].validationState, QStringLiteral("correct"));
    // Longer than the 600 ms delay, so the outdated answer has certainly been sent before the list
    // is checked again.
    QTest::qWait(800);
    // The older answer came later and was dropped.
    QCOMPARE(state.items().size(), 2);
    QVERIFY(state.items()[0].id != QStringLiteral("old"));
}

void TestQuestionSubmission::historyBadAnswers()
{
    FakePlatform::instance().script(
        "api", "GET", kSubmissionsPath,
        Json{{"times", 1}, {"body", {{"items", Json::array({5, {{"id", "s-1"}, {"created_at", "yesterday"}}})}}}});
    QuestionWpHistoryState state(QStringLiteral("web-01"));
    state.fetchItems();
    QTRY_VERIFY(!state.loading());
    // The bare number keeps its place as an entry with empty fields, and does not make the whole
    // list fail.
    QCOMPARE(state.items().size(), 2);
    QCOMPARE(state.items()[0].id, QString());
    // A missing state is read as "pending" when the entry is parsed. Were it left empty, the label
    // would be the one stateLabels() expects for an empty state.
    QCOMPARE(QuestionSubmissionFlows::_submissionStateLabel(state.items()[0].validationState), QStringLiteral("pending"));
    QCOMPARE(QuestionSubmissionFlows::_formatSubmissionTime(state.items()[1].createdAt), QStringLiteral("yesterday"));

    // A text or a list as the answer reads as an empty object (the client's
    // lenient rule): an empty history, and a submission that was not taken.
    for (const Json &body : {Json("plain text"), Json::array({1, 2})}) {
        FakePlatform::instance().script("api", "GET", kSubmissionsPath, Json{{"times", 1}, {"body", body}});
        QuestionWpHistoryState broken(QStringLiteral("web-01"));
        broken.fetchItems();
        QTRY_VERIFY(!broken.loading());
        // An answer of the wrong shape counts as empty, not as failed; the 500 at the end of this
        // case is what sets the error.
        QVERIFY(!broken.error());
        QVERIFY(broken.items().isEmpty());
        // Without an accepted field the result reads as not accepted, so the user is not told of a
        // success that the answer never stated.
        FakePlatform::instance().script("api", "POST", kSubmitPath, Json{{"times", 1}, {"body", body}});
        const auto result = submitSettled(webQuestion(), QStringLiteral("flag{web-01-demo}"));
        QCOMPARE(QuestionSubmissionFlows::resultMessage(result), QStringLiteral("提交未被接收"));
    }
    FakePlatform::instance().script("api", "GET", kSubmissionsPath, Json{{"times", 1}, {"status", 500}, {"body", "x"}});
    QuestionWpHistoryState failing(QStringLiteral("web-01"));
    failing.fetchItems();
    QTRY_VERIFY(!failing.loading());
    QVERIFY(failing.error());
}

void TestQuestionSubmission::historyDelete()
{
    submitSettled(webQuestion(), QStringLiteral("flag{web-01-demo}"));
    QuestionWpHistoryState state(QStringLiteral("web-01"));
    state.fetchItems();
    QTRY_VERIFY(!state.loading());
    QCOMPARE(state.items().size(), 1);
    // Copied out before the deletion, because the entry it comes from is removed from the list.
    const QString id = state.items().first().id;
    QSignalSpy failures(&state, &QuestionWpHistoryState::deleteFailed);
    state.deleteSubmission(id);
    QTRY_VERIFY(state.items().isEmpty());
    // The row is taken out locally: one listing request in total means that the deletion did not
    // reload the history.
    QVERIFY(requestsTo(QStringLiteral("GET"), kSubmissionsPath).size() == 1);
    // A fresh state asks the platform again, which shows that the entry is gone there too and not
    // just from the first list.
    QuestionWpHistoryState again(QStringLiteral("web-01"));
    again.fetchItems();
    QTRY_VERIFY(!again.loading());
    QVERIFY(again.items().isEmpty());

    // 404: the row goes silently; another error keeps it and says so.
    submitSettled(webQuestion(), QStringLiteral("flag{a}"));
    submitSettled(webQuestion(), QStringLiteral("flag{b}"));
    again.startOver();
    QTRY_COMPARE(again.items().size(), 2);
    QSignalSpy againFailures(&again, &QuestionWpHistoryState::deleteFailed);
    // The wildcard stands for the submission id at the end of the path, which is only known once
    // the history has loaded.
    FakePlatform::instance().script("api", "DELETE", kSubmissionsPath + QStringLiteral("/*"),
                                    Json{{"times", 1}, {"status", 404}, {"body", {{"error", "submission_not_found"}}}});
    again.deleteSubmission(again.items()[0].id);
    QTRY_COMPARE(again.items().size(), 1);
    FakePlatform::instance().script("api", "DELETE", kSubmissionsPath + QStringLiteral("/*"),
                                    Json{{"times", 1}, {"status", 500}, {"body", {{"error", "db_down"}}}});
    // Index 0 now means the one row left after the 404, the row that has to survive this failure.
    again.deleteSubmission(again.items()[0].id);
    // A count of exactly one also shows that the 404 before it raised no message.
    QTRY_COMPARE(againFailures.size(), 1);
    QCOMPARE(againFailures[0][0].toString(), QStringLiteral("删除失败：db_down"));
    QCOMPARE(again.items().size(), 1);
    // Covers the first state, whose deletion succeeded and so must not have reported anything.
    QCOMPARE(failures.size(), 0);
}

// The moc output is included below the class because Q_OBJECT is used in a source file, and the
// generated code needs the full class definition above it.
ZLDK_TEST_GUILESS_MAIN(TestQuestionSubmission)
#include "test_question_submission.moc"
