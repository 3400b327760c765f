/*
 * Checks the way from the splash to the shell or the sign-in gate, first as a whole sequence and
 * then for the gate's form alone. AppRootSequence starts from the stored sign-in, has its token
 * checked, runs the preloads and reports its steps as progress values; the tests compare that
 * trace, the stores and the splash's exit. FirstLaunchAuthGateModel is driven through its setters
 * and submit calls while FakePlatform answers. FakePlatform and the preload store are shared by
 * the whole process, so init() clears both and sets up a new data directory. Scripts and stored
 * sign-ins must be in place before start() or submit().
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/json.h"
#include "platform/text.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/startup/app_root_sequence.h"
#include "services/startup/bootstrap_preload_store.h"
#include "services/startup/first_launch_auth_gate_model.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

using Mode = FirstLaunchAuthGateModel::Mode;

const QList<double> kSignedOutTrace{0.12, 0.22, 0.38, 0.70, 0.78, 0.86, 1.0};

void storeSignIn(const QString &token, const QString &username)
{
    test::waitFor(AuthStore().save(AuthState{token, username}));
}

void storeIntroDone(bool done)
{
    AppConfig config;
    config.firstLaunchAuthIntroDone = done;
    test::waitFor(AppConfigStore().save(config));
}

AuthState storedSignIn()
{
    return test::waitFor(AuthStore().load());
}

// Sign-in and registration posts that reached either host.
QList<test::RecordedRequest> authPosts()
{
    // The list goes by host, api first, so across the two hosts it is not in order of time.
    QList<test::RecordedRequest> out;
    for (const QString &host : {QStringLiteral("api"), QStringLiteral("second")}) {
        for (const auto &r : FakePlatform::instance().requests(host)) {
            if (r.method == QLatin1String("POST")
                && (r.path.contains(QLatin1String("login")) || r.path.contains(QLatin1String("register"))))
                out << r;
        }
    }
    return out;
}

// Every sign-in service path on both hosts answers `rule`.
void scriptAllAuth(const QByteArray &method, const Json &rule)
{
    FakePlatform &fp = FakePlatform::instance();
    for (const QString &host : {QStringLiteral("api"), QStringLiteral("second")}) {
        // This pattern takes in more than sign-in paths: with GET it also hits the content reads,
        // which is how the offline row cuts the preloads off from the network.
        fp.script(host, QString::fromLatin1(method), QStringLiteral("/api/*"), rule);
        fp.script(host, QString::fromLatin1(method), QStringLiteral("/v1/auth/*"), rule);
    }
}

} // namespace

class TestStartUpSequence : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The start-up sequence.
    void sequence_data();
    void sequence();
    void preloadDeadlineLetsTheSplashGo();
    void sequenceGoneWhileRequestPending();

    // The gate's form.
    void gateMessages_data();
    void gateMessages();
    void gateNoticeStaysUntilTyping();
    void gateSignInHandsOverAfterTheFade();
    void gateRegistrationWithoutToken();
    void gateBusyIgnoresRepeats();
    void gateLaterCallsBackOnce();
    void gateGoneMidRequest();

private:
    // Kept for the whole class, unlike m_data, which is new for each test: initTestCase() puts its
    // path into the environment once.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestStartUpSequence::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestStartUpSequence::init()
{
    FakePlatform::instance().reset();
    // The store outlives a single test, and a snapshot left in it would break a later check that
    // there is none yet.
    BootstrapPreloadStore::instance().clear();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestStartUpSequence::cleanup()
{
    BootstrapPreloadStore::instance().clear();
    m_data.reset();
}

// ---- sequence --------------------------------------------------------------

void TestStartUpSequence::sequence_data()
{
    QTest::addColumn<QString>("token");      // stored token, empty for none
    QTest::addColumn<bool>("introDone");
    QTest::addColumn<QString>("platform");   // "", "401", "403", "offline"
    QTest::addColumn<QList<double>>("trace");
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("signInKept");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("snapshots");

    const QString expired = QStringLiteral("登录状态失效，请重新登录");
    const QList<double> expiredTrace{0.12, 0.22, 0.38, 0.66, 0.78, 0.86, 1.0};
    const QList<double> signedInTrace{0.12, 0.22, 0.38, 0.56, 0.72, 0.78, 0.86, 1.0};

    // Signed out, the content reads refuse to run, so there are no snapshots.
    QTest::newRow("no token, first launch")
        << "" << false << "" << kSignedOutTrace << true << "" << false << "" << false;
    // Only the intro flag differs from the row above, and it alone keeps the gate away from a
    // signed-out user.
    QTest::newRow("no token, intro done") << "" << true << "" << kSignedOutTrace << false << "" << false << ""
                                          << false;
    // This token is really stored, as it is not an empty string, and isLoggedIn() must still be
    // false for it.
    QTest::newRow("blank token counts as none")
        << " \t " << false << "" << kSignedOutTrace << true << "" << false << "" << false;
    // A sign-in that holds needs no gate, although the intro is not marked as done.
    QTest::newRow("valid token") << "tok-start" << false << "" << signedInTrace << false << "" << true
                                 << "Demo 学员" << true;
    // A refused token brings up the gate even after the intro, together with the notice, and the
    // stored sign-in is removed. 403 is treated like 401.
    QTest::newRow("refused with 401, intro done")
        << "invalid-token" << true << "401" << expiredTrace << true << expired << false << "" << false;
    QTest::newRow("refused with 403")
        << "tok-start" << true << "403" << expiredTrace << true << expired << false << "" << false;
    // The preloads fall back to the packed data.
    QTest::newRow("no network keeps the sign-in")
        << "tok-start" << false << "offline" << signedInTrace << false << "" << true << "" << true;
}

void TestStartUpSequence::sequence()
{
    QFETCH(QString, token);
    QFETCH(bool, introDone);
    QFETCH(QString, platform);
    QFETCH(QList<double>, trace);
    QFETCH(bool, gate);
    QFETCH(QString, notice);
    QFETCH(bool, signInKept);
    QFETCH(QString, displayName);
    QFETCH(bool, snapshots);

    if (!token.isEmpty())
        storeSignIn(token, QStringLiteral("demo"));
    storeIntroDone(introDone);
    FakePlatform &fp = FakePlatform::instance();
    if (platform == QLatin1String("401"))
        fp.script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                  Json{{"status", 401}, {"body", {{"error", "unauthorized"}}}});
    else if (platform == QLatin1String("403"))
        fp.script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                  Json{{"status", 403}, {"body", {{"error", "forbidden"}}}});
    else if (platform == QLatin1String("offline"))
        scriptAllAuth("GET", Json{{"drop", true}});

    AppRootSequence sequence;
    QSignalSpy finished(&sequence, &AppRootSequence::sequenceFinished);
    QCOMPARE(sequence.splashProgress(), 0.06);
    sequence.start();
    QVERIFY(finished.wait(60000));

    QCOMPARE(sequence.progressTrace(), trace);
    QVERIFY(sequence.splashReady());
    QCOMPARE(sequence.splashProgress(), 1.0);
    QVERIFY(!sequence.gateVisible());   // only with the fade
    QCOMPARE(sequence.gateNotice().value_or(QString()), notice);
    // auth() is set for signed-out users too and then holds a state whose isLoggedIn() is false.
    // The store is checked next to it, because memory and disk must agree.
    QCOMPARE(sequence.auth().has_value(), true);
    QCOMPARE(sequence.auth()->isLoggedIn(), signInKept);
    QCOMPARE(storedSignIn().isLoggedIn(), signInKept);
    QCOMPARE(sequence.profile().has_value(), !displayName.isEmpty());
    if (!displayName.isEmpty())
        QCOMPARE(sequence.profile()->displayName, displayName);
    QCOMPARE(bool(sequence.homePreload()), snapshots);
    QCOMPARE(bool(sequence.questionBankPreload()), snapshots);

    // The end has a fixed order: progress reaches 1.0, the splash starts to fade, the gate is
    // visible from then on if it is needed, and last the splash is removed. The checks between the
    // two waits run while the fade is still going.
    QTRY_VERIFY(sequence.splashExiting());
    QCOMPARE(sequence.gateVisible(), gate);
    QVERIFY(!sequence.splashRemoved());
    QTRY_VERIFY(sequence.splashRemoved());
    QCOMPARE(sequence.shellGeneration(), 0);
}

void TestStartUpSequence::preloadDeadlineLetsTheSplashGo()
{
    storeSignIn(QStringLiteral("tok-start"), QStringLiteral("demo"));
    // The forum read of the home preload stalls well past the deadline.
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"),
                                    QStringLiteral("/api/forum/threads"), Json{{"delay_ms", 3000}});
    AppRootSequence::Options options;
    // The deadline of 300 ms runs out while the forum read is held for 3000 ms. The trace below
    // still has all eight steps, since running out skips none of them.
    options.preloadDeadline = std::chrono::milliseconds(300);
    AppRootSequence sequence(options);
    QSignalSpy finished(&sequence, &AppRootSequence::sequenceFinished);
    sequence.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(sequence.progressTrace(), (QList<double>{0.12, 0.22, 0.38, 0.56, 0.72, 0.78, 0.86, 1.0}));
    QVERIFY(sequence.profile().has_value());
    // As if both had failed: neither snapshot is taken.
    QVERIFY(!sequence.homePreload());
    // Only the home preload was held, but the question bank's is not taken either: the deadline
    // covers both together.
    QVERIFY(!sequence.questionBankPreload());
    QVERIFY(!BootstrapPreloadStore::instance().homeSnapshot());
    QTRY_VERIFY(sequence.splashRemoved());
    // The stalled read still ends on its own and keeps its snapshot.
    QTRY_VERIFY_WITH_TIMEOUT(BootstrapPreloadStore::instance().homeSnapshot() != nullptr, 15000);
    // The late snapshot goes to the store only; the sequence does not take it up after it has
    // stopped waiting.
    QVERIFY(!sequence.homePreload());
}

void TestStartUpSequence::sequenceGoneWhileRequestPending()
{
    storeSignIn(QStringLiteral("tok-start"), QStringLiteral("demo"));
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                                    Json{{"delay_ms", 800}});
    auto sequence = std::make_unique<AppRootSequence>();
    int changes = 0;
    QObject guard;
    connect(sequence.get(), &AppRootSequence::changed, &guard, [&] { ++changes; });
    sequence->start();
    // The check must be on its way before the sequence is destroyed, or the test would not cover a
    // pending answer.
    QTRY_VERIFY(!FakePlatform::instance().requests(QStringLiteral("api")).isEmpty());
    const int before = changes;
    sequence.reset();
    // The check's answer arrives and the sequence would go on; nothing may happen.
    QTest::qWait(1500);
    QCOMPARE(changes, before);
    QVERIFY(storedSignIn().isLoggedIn());
}

// ---- gate form -------------------------------------------------------------

void TestStartUpSequence::gateMessages_data()
{
    QTest::addColumn<bool>("registering");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("answer");      // "" = the stand-in's own, "drop", or a JSON rule
    QTest::addColumn<QString>("message");     // exact, or a prefix when ending in "…"
    QTest::addColumn<int>("minPosts");
    QTest::addColumn<int>("maxPosts");

    // U+3000, the ideographic space, counts as blank too, so nothing is left of the name and no
    // request goes out.
    QTest::newRow("blank user name") << true << " \t\u3000" << "secret1" << "secret1" << "" << "请输入用户名和密码"
                                     << 0 << 0;
    QTest::newRow("empty password") << false << "demo" << "" << "" << "" << "请输入用户名和密码" << 0 << 0;
    // The passwords are compared as typed; trimming would make these two equal.
    QTest::newRow("confirmation differs by a trailing blank")
        << true << "neo" << "secret1" << "secret1 " << "" << "两次密码不一致" << 0 << 0;
    QTest::newRow("password of blanks is sent as typed")
        << false << "demo" << "   " << "" << "" << "请求失败(401): 用户名或密码错误" << 1 << 1;
    // Both members are present and message wins; the next row shows error as the fall-back.
    QTest::newRow("refusal shows its message after one request")
        << false << "demo" << "demo123456" << ""
        << R"({"status": 401, "body": {"message": "账号已冻结", "error": "locked"}})"
        << "请求失败(401): 账号已冻结" << 1 << 1;
    QTest::newRow("error member when there is no message")
        << false << "demo" << "demo123456" << "" << R"({"status": 400, "body": {"error": "bad_request"}})"
        << "请求失败(400): bad_request" << 1 << 1;
    // A server that answers, even with 500, is not asked again, so one press sends one
    // registration.
    QTest::newRow("server error is not retried")
        << true << "neo" << "secret12" << "secret12" << R"({"status": 500, "body": {"detail": "boom"}})"
        << "请求失败(500): boom" << 1 << 1;
    // Status 200 is not enough: without a token the sign-in counts as failed and nothing is
    // stored.
    QTest::newRow("answer without a token")
        << false << "demo" << "demo123456" << "" << R"({"status": 200, "body": {"user": {"username": "demo"}}})"
        << "请求失败: Exception: 登录成功但未返回 token" << 1 << 1;
    // No answer comes at all, so the post is repeated. The count is a range here, with 4 as the
    // least and 100 as a wide ceiling.
    QTest::newRow("no network after four tries") << false << "demo" << "demo123456" << "" << "drop"
                                                 << "请求失败(0): …" << 4 << 100;
}

void TestStartUpSequence::gateMessages()
{
    QFETCH(bool, registering);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(int, minPosts);
    QFETCH(int, maxPosts);

    if (answer == QLatin1String("drop"))
        scriptAllAuth("POST", Json{{"drop", true}});
    else if (!answer.isEmpty())
        scriptAllAuth("POST", json::parse(answer.toUtf8()));

    FirstLaunchAuthGateModel model;
    int successes = 0;
    model.setOnAuthSuccess([&successes](AuthState) -> QCoro::Task<> {
        ++successes;
        co_return;
    });
    // The form opens in Register, so the sign-in rows switch once. They leave the confirmation
    // empty, which does not matter, as it is not compared in that mode.
    QCOMPARE(model.mode(), Mode::Register);
    if (!registering)
        model.toggleMode();
    model.setUsername(username);
    model.setPassword(password);
    model.setConfirmPassword(confirm);
    test::waitFor(model.submitAuth());

    QVERIFY(model.message().has_value());
    if (message.endsWith(QStringLiteral("…")))
        QVERIFY2(model.message()->startsWith(message.chopped(1)), qPrintable(*model.message()));
    else
        QCOMPARE(*model.message(), message);
    // After a failure the form is free again and the gate stays open, so the user can try once
    // more.
    QVERIFY(!model.busy());
    QVERIFY(!model.closing());
    QCOMPARE(successes, 0);
    QVERIFY(!storedSignIn().isLoggedIn());

    const auto posts = authPosts();
    QVERIFY2(posts.size() >= minPosts && posts.size() <= maxPosts, qPrintable(QString::number(posts.size())));
    if (!posts.isEmpty()) {
        // The trimmed user name and the password exactly as typed, nothing else.
        const Json expected{{"username", json::toStd(trimText(username))}, {"password", json::toStd(password)}};
        QVERIFY2(posts.first().json == expected, posts.first().body.constData());
        QVERIFY(!posts.first().hasHeader(QStringLiteral("Authorization")));
    }
    // The message goes with the next keystroke.
    model.setUsername(username + QLatin1Char('x'));
    QVERIFY(!model.message().has_value());
}

void TestStartUpSequence::gateNoticeStaysUntilTyping()
{
    // A notice made of blanks counts as none; the one below only loses its leading blank and its
    // line break.
    FirstLaunchAuthGateModel blank(QStringLiteral(" \t"));
    QVERIFY(!blank.message().has_value());

    FirstLaunchAuthGateModel model(QStringLiteral(" 登录状态失效，请重新登录\n"));
    QCOMPARE(model.message().value_or(QString()), QStringLiteral("登录状态失效，请重新登录"));
    QCOMPARE(model.mode(), Mode::Register);
    // Showing or hiding the password is not typing, so the message stays; setPassword() clears it.
    model.toggleObscurePassword();
    QVERIFY(model.message().has_value());
    model.setPassword(QStringLiteral("a"));
    QVERIFY(!model.message().has_value());
}

void TestStartUpSequence::gateSignInHandsOverAfterTheFade()
{
    FirstLaunchAuthGateModel model;
    QList<AuthState> handed;
    model.setOnAuthSuccess([&handed](AuthState auth) -> QCoro::Task<> {
        handed << auth;
        co_return;
    });
    QSignalSpy closing(&model, &FirstLaunchAuthGateModel::closingStarted);
    model.toggleMode();
    // Switching the mode keeps what was typed.
    model.toggleMode();
    model.setUsername(QStringLiteral("  demo "));
    model.setPassword(QStringLiteral("demo123456"));
    // Switches from Register to Login with the fields filled. The field keeps its blanks, while
    // the name handed over below is trimmed to demo.
    model.toggleMode();
    QCOMPARE(model.mode(), Mode::Login);
    QCOMPARE(model.username(), QStringLiteral("  demo "));
    QCOMPARE(model.password(), QStringLiteral("demo123456"));

    model.submit();
    // The callback comes only after the fade, so for a while the gate is closing and handed is
    // still empty. The checks below run within that time.
    QTRY_COMPARE(closing.size(), 1);
    // Buttons stay disabled while the gate fades.
    QVERIFY(model.busy());
    QVERIFY(model.closing());
    QVERIFY(handed.isEmpty());
    QTRY_COMPARE(handed.size(), 1);
    QCOMPARE(handed.first().username.value_or(QString()), QStringLiteral("demo"));
    QVERIFY(handed.first().isLoggedIn());
    // By the time of the handover the same state is already in the store.
    QCOMPARE(storedSignIn(), handed.first());
    QCOMPARE(authPosts().size(), 1);
    QCOMPARE(authPosts().first().path, QStringLiteral("/api/auth/login"));
    // A second close is ignored.
    model.dismiss();
    model.submit();
    QTest::qWait(400);
    QCOMPARE(handed.size(), 1);
    QCOMPARE(closing.size(), 1);
}

void TestStartUpSequence::gateRegistrationWithoutToken()
{
    // Makes a registration succeed without a token, so the user has to sign in afterwards.
    FakePlatform::instance().setState(Json{{"auth_register_returns_token", false}});
    FirstLaunchAuthGateModel model;
    int successes = 0;
    model.setOnAuthSuccess([&successes](AuthState) -> QCoro::Task<> {
        ++successes;
        co_return;
    });
    QSignalSpy snack(&model, &FirstLaunchAuthGateModel::snackBarRequested);
    model.setUsername(QStringLiteral("newcomer"));
    model.setPassword(QStringLiteral("secret12"));
    model.setConfirmPassword(QStringLiteral("secret12"));
    test::waitFor(model.submitAuth());

    QCOMPARE(snack.size(), 1);
    QCOMPARE(snack.first().at(0).toString(), QStringLiteral("注册成功，请登录"));
    QCOMPARE(snack.first().at(1).toInt(), 4000);
    QCOMPARE(model.mode(), Mode::Login);
    QCOMPARE(model.username(), QStringLiteral("newcomer"));
    QCOMPARE(model.password(), QStringLiteral("secret12"));
    QVERIFY(!model.message().has_value());
    QVERIFY(!model.busy());
    // Checks the file itself, since a saved but empty sign-in would also read as signed out.
    QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("auth.json"))));
    QCOMPARE(successes, 0);

    // The new account signs in at once.
    test::waitFor(model.submitAuth());
    QTRY_COMPARE(successes, 1);
    QVERIFY(storedSignIn().isLoggedIn());
}

void TestStartUpSequence::gateBusyIgnoresRepeats()
{
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                                    Json{{"delay_ms", 700}, {"status", 401}, {"body", {{"message", "no"}}}});
    FirstLaunchAuthGateModel model;
    int dismissals = 0;
    model.setOnDismissed([&dismissals]() -> QCoro::Task<> {
        ++dismissals;
        co_return;
    });
    model.toggleMode();
    model.setUsername(QStringLiteral("demo"));
    model.setPassword(QStringLiteral("demo123456"));
    model.submit();
    // submit() sets busy before it returns, so the calls below are sure to meet a busy form.
    QVERIFY(model.busy());
    QCOMPARE(model.mainButtonText(), QStringLiteral("处理中..."));
    // While busy, a second submit, a mode switch and a dismissal are dropped and not queued: after
    // the answer there is still one post, Login mode and no dismissal.
    model.submit();
    model.toggleMode();
    model.dismiss();
    QCOMPARE(model.mode(), Mode::Login);
    QTRY_VERIFY(!model.busy());
    QCOMPARE(model.message().value_or(QString()), QStringLiteral("请求失败(401): no"));
    QTest::qWait(400);
    QCOMPARE(authPosts().size(), 1);
    QCOMPARE(dismissals, 0);
    QCOMPARE(model.mainButtonText(), QStringLiteral("登录并进入"));
}

void TestStartUpSequence::gateLaterCallsBackOnce()
{
    FirstLaunchAuthGateModel model;
    int dismissals = 0;
    model.setOnDismissed([&dismissals]() -> QCoro::Task<> {
        ++dismissals;
        co_return;
    });
    model.dismiss();
    // The first call has returned with the fade still ahead, so this one finds the gate closing
    // and does nothing.
    model.dismiss();
    QVERIFY(model.closing());
    // Only after the fade.
    QCOMPARE(dismissals, 0);
    QTRY_COMPARE(dismissals, 1);
    QTest::qWait(300);
    QCOMPARE(dismissals, 1);
    // Nothing is sent and nothing stored.
    QVERIFY(authPosts().isEmpty());
    QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("auth.json"))));
}

void TestStartUpSequence::gateGoneMidRequest()
{
    // The answer is only delayed, not refused. Left alone this sign-in would succeed and be saved,
    // so an empty store shows that it was cut off.
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                                    Json{{"delay_ms", 800}});
    auto model = std::make_unique<FirstLaunchAuthGateModel>();
    int successes = 0;
    model->setOnAuthSuccess([&successes](AuthState) -> QCoro::Task<> {
        ++successes;
        co_return;
    });
    model->toggleMode();
    model->setUsername(QStringLiteral("demo"));
    model->setPassword(QStringLiteral("demo123456"));
    model->submit();
    // Waits until the post has arrived, so that reset() hits an open request; the 1300 ms then
    // outlast the delay of 800 ms.
    QTRY_COMPARE(authPosts().size(), 1);
    model.reset();
    QTest::qWait(1300);
    // The request was aborted: nothing stored, nobody called.
    QCOMPARE(successes, 0);
    QVERIFY(!storedSignIn().isLoggedIn());
    QCOMPARE(authPosts().size(), 1);
}


ZLDK_TEST_MAIN(TestStartUpSequence)
#include "test_start_up_sequence.moc"
