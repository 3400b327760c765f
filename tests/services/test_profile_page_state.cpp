// The profile page's state headless, against the stand-in platform over TLS:
// the start order, the sign-in walks of both owners (profile and gate), the
// account fetch and its staleness, sign-out, check-in, sheets and the texts
// the header shows.
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/auth/auth_answer_rules.h"
#include "api/auth/auth_api.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "services/profile/profile_page_state.h"
#include "services/startup/bootstrap_preload_store.h"
#include "services/startup/first_launch_auth_gate_model.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace zl;
using namespace std::chrono_literals;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

using Sheet = ProfilePageState::Sheet;

const QString kLongToken = QStringLiteral("tok-long-fedcba9876543210fedcba987");   // 36

void applyScripts(const QString &scripts)
{
    if (scripts.isEmpty())
        return;
    // The loop variable is a copy because the routing keys are erased from it below.
    for (Json s : json::parse(scripts.toUtf8())) {
        const QString host = json::toQString(s["host"].get<std::string>());
        // A rule without a method becomes "*", so the same path can be scripted for sign-in rows
        // without naming POST each time.
        const QString method = s.contains("method") ? json::toQString(s["method"].get<std::string>()) : "*";
        const QString path = json::toQString(s["path"].get<std::string>());
        // The routing keys have been read by now and must go before the call, so that the object
        // passed on describes the answer alone.
        s.erase("host");
        s.erase("method");
        s.erase("path");
        FakePlatform::instance().script(host, method, path, s);
    }
}

// Every request of both hosts in the order tried: "P<path>" for the platform
// API host, "S<path>" for the second; only those of `method` when given.
QStringList requestTrail(const QString &method = QString())
{
    // All requests of the first host come before those of the second, whatever their real
    // interleaving. The list equals the order of tries only for a walk that finishes one host
    // before it turns to the next, as the sign-in and account walks here do.
    QStringList trail;
    for (const auto &r : FakePlatform::instance().requests("api")) {
        if (method.isEmpty() || r.method == method)
            trail << QLatin1Char('P') + r.path;
    }
    for (const auto &r : FakePlatform::instance().requests("second")) {
        if (method.isEmpty() || r.method == method)
            trail << QLatin1Char('S') + r.path;
    }
    return trail;
}

// Short time-outs, so that stalls end quickly.
ProfilePageState::Options quickOptions(const Clock *clock = &Clock::system())
{
    // Starts from the client options for the profile's own use and changes the two waits alone, so
    // the remaining settings are those the page uses. The clock goes in as a plain pointer: a
    // ManualClock has to be declared before the state so that it outlives it.
    HttpClientOptions client = AuthApi::optionsFor(AuthApi::Use::profile);
    client.connectTimeout = 400ms;
    client.receiveTimeout = 400ms;
    return ProfilePageState::Options{clock, client};
}

// Text of the latest notice: the first argument of the last recorded signal. Without any notice it
// is empty, so a comparison with an expected text fails cleanly instead of reading past the end of
// the spy.
QString lastNotice(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

// Fills in just the id and the title; every other field keeps its default value.
ZeltoArticle article(const QString &id, const QString &title)
{
    ZeltoArticle a;
    a.id = id;
    a.title = title;
    return a;
}

// A path the stores cannot write: a folder with something inside stands
// where the file goes.
void blockFile(const ScopedDataDir &data, const QString &name)
{
    // The file has to go first, since mkpath cannot make a folder where a file stands. The inner
    // folder "x" keeps the blocking folder from being empty, so a plain remove cannot clear it out
    // of the way.
    QFile::remove(data.filePath(name));
    QDir().mkpath(data.filePath(name) + QStringLiteral("/x"));
}

} // namespace

class TestProfilePageState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startOrder_data();
    void startOrder();
    void todayAndLayoutRules();
    void maskedToken_data();
    void maskedToken();
    void headerTexts_data();
    void headerTexts();

    void signInWalkOfBothOwners_data();
    void signInWalkOfBothOwners();
    void signInAnswersWithoutToken_data();
    void signInAnswersWithoutToken();
    void errorBodies_data();
    void errorBodies();
    void registrationWithoutToken_data();
    void registrationWithoutToken();
    void demoSignInFetchesTheAccount();
    void emptyInputsSendNothing();
    void accountAnswers_data();
    void accountAnswers();
    void refusedTokenSaysSo();

    void signOutForgetsTheAccount();
    void staleWorkIsDropped();
    void signOutDuringFetch();
    void olderFetchEndingLaterIsDropped();
    void failedSignOutKeepsTheSignIn();

    void checkInWalk();
    void failedCheckInKeepsTheRecord();
    void sheetsReadTheirStoreOnEachOpening();
    void favoriteRemovalReopensTheSheet();
    void socialHandOver();

private:
    // The key folder is shared by all tests of the run, because the environment variable set in
    // initTestCase points at it. The data folder is replaced for every test and every data row.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestProfilePageState::initTestCase()
{
    // Both variables are set before any test touches a store or converts a local time, since
    // values read earlier could already have been kept by the process.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    // POSIX zone texts count the offset westwards, so "-8" means eight hours ahead of UTC. The
    // date tests depend on it: 20:00 UTC on 5 March is 04:00 on 6 March here.
    qputenv("TZ", "ZLT-8");
    FakePlatform::instance();
}

void TestProfilePageState::init()
{
    // Runs before every data row as well as every plain test, so scripts, recorded requests and
    // files of one row cannot leak into the request counts or stored sign-ins of the next.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestProfilePageState::cleanup()
{
    // Frees the old folder before init makes the next one. With a plain reassignment in init the
    // new object would be built while the old one still existed, and the old one's destructor
    // would run last.
    m_data.reset();
}

// The rows pair what the launch handed over with what is on disk, and the disk decides. With
// "tok-a" handed and "tok-b" stored, the handed account belongs to somebody else: it is dropped
// and one fetch runs for "tok-b". The handed account survives only when both tokens are equal, and
// then no fetch is needed.
void TestProfilePageState::startOrder_data()
{
    QTest::addColumn<QString>("handedToken");   // empty: nothing handed
    QTest::addColumn<bool>("handedAccount");
    QTest::addColumn<QString>("storedToken");   // empty: no file
    QTest::addColumn<bool>("keepsAccount");
    QTest::addColumn<int>("fetches");

    QTest::newRow("nothing anywhere") << "" << false << "" << false << 0;
    QTest::newRow("same token with account: shown, no fetch") << "tok-a" << true << "tok-a" << true << 0;
    QTest::newRow("same token without account: one fetch") << "tok-a" << false << "tok-a" << false << 1;
    QTest::newRow("signed out since: nothing shown") << "tok-a" << true << "" << false << 0;
    QTest::newRow("another sign-in stored: its own fetch") << "tok-a" << true << "tok-b" << false << 1;
    QTest::newRow("stored only") << "" << false << "tok-b" << false << 1;
}

void TestProfilePageState::startOrder()
{
    QFETCH(QString, handedToken);
    QFETCH(bool, handedAccount);
    QFETCH(QString, storedToken);
    QFETCH(bool, keepsAccount);
    QFETCH(int, fetches);

    // Every account answer waits, so what shows before it is the start's own.
    FakePlatform::instance().script("*", "GET", "/api/auth/me", Json{{"delay_ms", 300}, {"status", 500}});
    // An empty cell means that no file is written at all, which is not the same as saving a
    // sign-in with an empty token.
    if (!storedToken.isEmpty())
        test::waitFor(AuthStore().save(AuthState{storedToken, "stored"}));
    const ProfileAccountData account{"Handed", "handed", "", "", ""};
    std::optional<AuthState> handed;
    if (!handedToken.isEmpty())
        handed = AuthState{handedToken, "handed"};
    // The handed token and the handed account are passed independently, so a row can hand over a
    // token whose account was not loaded yet.
    ProfilePageState state(handed, handedAccount ? std::optional(account) : std::nullopt, quickOptions());

    // The stored sign-in is read before anything else runs.
    runDetached(state.start());
    // These three checks run before the event loop has turned since start() was launched. They
    // hold only while the stored sign-in is read, compared and applied before the first wait;
    // moving that read behind a wait would show the old account for a moment and fail here.
    QCOMPARE(state.auth().token.value_or(QString()), storedToken);
    QCOMPARE(state.profile().has_value(), keepsAccount);
    QCOMPARE(state.syncing(), fetches > 0);
    // From here on the event loop runs, which lets the check-in record load and the delayed
    // account answer arrive.
    QTRY_VERIFY(state.checkIn().has_value());
    QTRY_VERIFY(!state.syncing());
    // Only the first host is counted, so this is the number of fetches begun there. Waiting for
    // syncing to end first makes sure that no request is still on its way.
    QCOMPARE(int(FakePlatform::instance().requests("api").size()), fetches);
}

void TestProfilePageState::todayAndLayoutRules()
{
    // The state asks this clock on every call, so moving it between the checks is enough; no new
    // state is needed.
    ManualClock clock;
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions(&clock));
    clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::LocalTime));
    QCOMPARE(state._today(), QStringLiteral("2026-03-05"));
    // The year is written without leading zeros, while month and day always have two digits.
    clock.set(QDateTime(QDate(999, 1, 2), QTime(23, 59), Qt::LocalTime));
    QCOMPARE(state._today(), QStringLiteral("999-01-02"));
    // Just before midnight UTC is already the next day at UTC+8.
    clock.set(QDateTime(QDate(2026, 3, 5), QTime(20, 0), Qt::UTC));
    QCOMPARE(state._today(), QStringLiteral("2026-03-06"));

    // The step lies between 979 and 980. Below it the base is 84 and the inset is added: 84 + 20 =
    // 104. From 980 on the same inset of 20 gives 86, which is 18 less.
    QCOMPARE(ProfilePageState::_pageBottomSafeInset(979, 0), 84);
    QCOMPARE(ProfilePageState::_pageBottomSafeInset(979, 20), 104);
    QCOMPARE(ProfilePageState::_pageBottomSafeInset(980, 20), 86);
}

// A token shows its first 8 and last 4 characters only from a length of 32 on, where at least 20
// stay hidden. At 31 and below nothing of it is shown, and the text is the same "..." for every
// length, so a short token does not give away most of itself.
void TestProfilePageState::maskedToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("shown");
    QTest::newRow("40") << QString(8, 'a') + QString(28, 'm') + "wxyz" << "aaaaaaaa...wxyz";
    QTest::newRow("32") << "abcdefgh" + QString(20, 'm') + "wxyz" << "abcdefgh...wxyz";
    QTest::newRow("31 shows nothing") << QString(27, 'm') + "wxyz" << "...";
    QTest::newRow("13 shows nothing") << QString(13, 'm') << "...";
    QTest::newRow("10") << QString(10, 'm') << "...";
    QTest::newRow("empty") << "" << "...";
}

void TestProfilePageState::maskedToken()
{
    QFETCH(QString, token);
    QFETCH(QString, shown);
    QCOMPARE(ProfilePageState::_maskedToken(token), shown);
}

// The three texts fall back separately. The name goes from display name to sign-in name to the
// signed-out text; the status needs a token that is not blank, then prefers "@" and the account's
// user name; role and e-mail are joined by a dot only when both are there.
void TestProfilePageState::headerTexts_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QStringList>("account");   // display, user, role, email; empty: none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("roleAndEmail");

    // Shown when there is a token but no account user name to put after the "@".
    const QString mark = QStringLiteral("已登录（Bearer Token 生效）");
    QTest::newRow("signed out") << "" << "" << QStringList() << "未登录" << "请先在下方登录" << "";
    // A token of spaces and tabs counts as signed out for the status and the role line, yet the
    // name still comes from the account that was passed in.
    QTest::newRow("blank token") << " \t " << "neo" << QStringList{"Neo", "neo", "r", "e"} << "Neo"
                                 << "请先在下方登录" << "";
    QTest::newRow("no account") << "t" << "neo" << QStringList() << "neo" << mark << "";
    QTest::newRow("no account, no name") << "t" << "" << QStringList() << "未登录" << mark << "";
    QTest::newRow("full account") << "t" << "neo" << QStringList{"Neo", "neo1", "student", "n@x"} << "Neo"
                                  << "@neo1" << "student · n@x";
    // An account with empty names behaves as if it had none: the name falls back to "neo" and the
    // status to the general signed-in text, while the role is still shown without a dot.
    QTest::newRow("empty display name") << "t" << "neo" << QStringList{"", "", "admin", ""} << "neo" << mark
                                        << "admin";
    QTest::newRow("e-mail alone") << "t" << "neo" << QStringList{"N", "n", "", "n@x"} << "N" << "@n" << "n@x";
}

void TestProfilePageState::headerTexts()
{
    QFETCH(QString, token);
    QFETCH(QString, username);
    QFETCH(QStringList, account);
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QString, roleAndEmail);

    // An empty list stands for no account at all, so index access happens only for rows that give
    // all four texts.
    std::optional<ProfileAccountData> profile;
    if (!account.isEmpty())
        profile = ProfileAccountData{account[0], account[1], account[2], account[3], ""};
    // Empty cells leave the optional fields unset instead of setting them to an empty text, which
    // is how a missing token or name looks to the state.
    AuthState auth;
    if (!token.isEmpty())
        auth.token = token;
    if (!username.isEmpty())
        auth.username = username;
    // start() is not run, so the texts come from the constructor's values alone, with no file or
    // request involved.
    const ProfilePageState state(auth, profile, quickOptions());
    QCOMPARE(state.headerName(), name);
    QCOMPARE(state.headerStatus(), status);
    QCOMPARE(state.headerRoleAndEmail(), roleAndEmail);
}

// One table over both owners: the profile (401/403 never move on) and the
// first-launch gate (its registration moves on after 401/403).
void TestProfilePageState::signInWalkOfBothOwners_data()
{
    QTest::addColumn<QString>("owner");       // "profile" or "gate"
    QTest::addColumn<QString>("operation");   // "login" or "register"
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("line");        // the error line; "token:<t>" on success
    QTest::addColumn<int>("requests");

    // Two dropped connections use up both sign-in paths of the first host, then the second host
    // answers on its first path: three tries in all.
    const QString firstHostDrops = R"([{"host": "api", "path": "/api/auth/login", "drop": true},
                                       {"host": "api", "path": "/api/login", "drop": true},
                                       {"host": "second", "path": "/api/auth/login", "body": {"token": "t-second"}}])";
    const QString unauthorized = R"([{"host": "api", "path": "/api/auth/login", "status": 401,
                                      "body": {"message": "用户名或密码错误"}}])";
    const QString stallAll = R"([{"host": "*", "path": "*", "stall": true}])";
    const QString registerRefused = R"([{"host": "*", "path": "*", "status": 401, "body": {"error": "closed"}}])";
    for (const QString owner : {"profile", "gate"}) {
        // The profile words a failed sign-in and a failed registration differently, while the gate
        // uses one wording for both.
        const QString word = owner == "profile" ? "登录失败" : "请求失败";
        const QString regWord = owner == "profile" ? "注册失败" : "请求失败";
        // Returns the row after filling in its first cell, so each line below streams only the
        // remaining four columns.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(owner), name) << owner;
        };
        row("first host drops both paths") << "login" << firstHostDrops << "token:t-second" << 3;
        // A 401 or a 500 is an answer about this request, so the walk ends after one try. The 502
        // row below goes on to the second path of the same host.
        row("401 stops") << "login" << unauthorized << word + "(401): 用户名或密码错误" << 1;
        row("500 stops") << "login" << R"([{"host": "api", "path": "/api/auth/login", "status": 500}])"
                         << word + "(500): HTTP 500 POST /api/auth/login" << 1;
        row("502 moves on") << "login"
                            << R"([{"host": "api", "path": "/api/auth/login", "status": 502},
                                  {"host": "api", "path": "/api/login", "body": {"token": "t-502"}}])"
                            << "token:t-502" << 2;
        // The same refusal on every host and path costs the profile one try and the gate four,
        // which is two paths on each of two hosts. The error line shown is the same apart from its
        // first word.
        row("registration 401") << "register" << registerRefused << regWord + "(401): closed"
                                << (owner == "profile" ? 1 : 4);
        // The token may lie under "data" with the name "access_token", and blanks around it are
        // cut off before it is used.
        row("access token under data, blanks") << "login"
                                               << R"([{"host": "api", "path": "/api/auth/login",
                                                       "body": {"data": {"access_token": "  t-data  "}}}])"
                                               << "token:t-data" << 1;
    }
    // The gate's client waits longer; the profile's stalls are cut short here.
    QTest::addRow("profile: stalls everywhere") << "profile" << "login" << stallAll << "登录失败(0): " << 4;
}

void TestProfilePageState::signInWalkOfBothOwners()
{
    QFETCH(QString, owner);
    QFETCH(QString, operation);
    QFETCH(QString, scripts);
    QFETCH(QString, line);
    QFETCH(int, requests);

    applyScripts(scripts);
    QString outcome;
    if (owner == "profile") {
        ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
        state.setUsernameInput(QStringLiteral("  neo "));
        state.setPasswordInput(QStringLiteral(" pass word "));
        // The long limit leaves room for the row that stalls everywhere: four tries, each ended by
        // the 400 ms receive limit, plus the load of a busy machine.
        test::waitFor(operation == "login" ? state._login() : state._register(), 20000);
        // Folds both results into one text that the table can compare: the error line when there
        // is one, otherwise "token:" and the token now held.
        outcome = state.error().value_or(QStringLiteral("token:") + state.auth().token.value_or(QString()));
        QVERIFY(!state.busy());
        if (!state.error()) {
            // Stored and shown as sent, the password input cleared.
            QCOMPARE(state.auth().username, std::optional<QString>("neo"));
            QCOMPARE(test::waitFor(AuthStore().load()), state.auth());
            QVERIFY(state.passwordInput().isEmpty());
        } else {
            // After a failure the password stays as typed, so that the user can try again without
            // entering it anew.
            QCOMPARE(state.passwordInput(), QStringLiteral(" pass word "));
        }
    } else {
        FirstLaunchAuthGateModel gate(std::nullopt);
        const auto wanted = operation == "register" ? FirstLaunchAuthGateModel::Mode::Register
                                                    : FirstLaunchAuthGateModel::Mode::Login;
        // Toggles only when needed, so the test does not depend on the mode in which the gate
        // opens.
        if (gate.mode() != wanted)
            gate.toggleMode();
        // The same text as the password, so that a registration gets a matching pair.
        gate.setConfirmPassword(QStringLiteral(" pass word "));
        gate.setUsername(QStringLiteral("  neo "));
        gate.setPassword(QStringLiteral(" pass word "));
        gate.submit();
        // Either sign ends the wait, because the gate may begin to close on success instead of
        // going back to its idle state.
        QTRY_VERIFY_WITH_TIMEOUT(!gate.busy() || gate.closing(), 20000);
        const AuthState stored = test::waitFor(AuthStore().load());
        // Success of the gate is judged by what it saved, not by the model's own view; the message
        // counts only when no sign-in was stored.
        outcome = stored.isLoggedIn() ? QStringLiteral("token:") + *stored.token : gate.message().value_or(QString());
    }

    // An expected line ending in "): " is only a beginning, for errors whose wording comes from
    // the network layer. Something must still follow it, so an error without any detail fails.
    if (line.endsWith("): "))
        QVERIFY2(outcome.startsWith(line) && outcome.size() > line.size(), qPrintable(outcome));
    else
        QCOMPARE(outcome, line);
    // A dropped connection may be sent once more by the network layer itself:
    // repeats of one try count once.
    QStringList tries = requestTrail("POST");
    // std::unique removes only equal neighbours, which suits the trail: a repeat of one try stands
    // right next to it. A, A, B, C becomes A, B, C and counts three.
    tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
    QCOMPARE(int(tries.size()), requests);
    // The password as typed, the name trimmed, no bearer.
    const Json sent{{"username", "neo"}, {"password", " pass word "}};
    for (const QString host : {"api", "second"}) {
        for (const auto &r : FakePlatform::instance().requests(host)) {
            if (r.method != "POST")
                continue;
            // Compares the whole body, so an extra field would fail as well as a trimmed password.
            QVERIFY2(r.json == sent, r.body.constData());
            QVERIFY(!r.hasHeader("Authorization"));
        }
    }
}

// All these answers have a success status. Only a text that is not blank counts as a token; a
// number, or an object inside a list, is not searched or converted.
void TestProfilePageState::signInAnswersWithoutToken_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("text") << "welcome" << "text/plain";
    QTest::newRow("html") << "<html><b>ok</b></html>" << "text/html";
    QTest::newRow("token as a number") << R"({"token": 123})" << "application/json";
    QTest::newRow("data as a list") << R"({"data": [{"token": "t"}]})" << "application/json";
    QTest::newRow("blank token") << R"({"token": " \u3000 ", "access_token": null})" << "application/json";
}

void TestProfilePageState::signInAnswersWithoutToken()
{
    QFETCH(QString, body);
    QFETCH(QString, contentType);
    FakePlatform::instance().script("api", "POST", "/api/auth/login",
                                    Json{{"body", json::toStd(body)}, {"content_type", json::toStd(contentType)}});
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    state.setUsernameInput("neo");
    state.setPasswordInput("pw-123456");
    test::waitFor(state._login());
    QCOMPARE(state.error(), std::optional<QString>("登录失败: Exception: 登录成功但未返回 token"));
    QVERIFY(!state.auth().isLoggedIn());
    // No file may appear, or the next start would take the failed sign-in for a stored one.
    QVERIFY(!QFile::exists(m_data->filePath("auth.json")));
    // An answer with a success status ends the walk even without a token; the second path and the
    // second host are not asked.
    QCOMPARE(int(requestTrail().size()), 1);
}

void TestProfilePageState::errorBodies_data()
{
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("line");
    QTest::newRow("message as a number: the next key")
            << R"([{"host": "api", "path": "/api/auth/login", "status": 400, "body": {"message": 7, "error": "bad"}}])"
            << "登录失败(400): bad";
    // The server's text is shown to the user, so a token quoted in it must be blanked out first.
    // Cells in angle brackets are not expected lines but pick a check in errorBodies.
    QTest::newRow("a body quoting a bearer token")
            << R"([{"host": "api", "path": "/api/auth/login", "status": 400,
                    "body": {"detail": "Authorization: Bearer tok-secret-value"}}])"
            << "<no tok-secret-value>";
    const QString longText = QString(100 * 1024, QLatin1Char('x'));
    QTest::newRow("100 KB message is cut")
            << QStringLiteral(R"([{"host": "api", "path": "/api/auth/login", "status": 400, "body": {"message": "%1"}}])")
                       .arg(longText)
            << "<short>";
    QTest::newRow("100 KB text body")
            << QStringLiteral(R"([{"host": "api", "path": "/api/auth/login", "status": 400, "body": "%1",
                                    "content_type": "text/plain"}])").arg(longText)
            << "<short>";
}

void TestProfilePageState::errorBodies()
{
    QFETCH(QString, scripts);
    QFETCH(QString, line);
    applyScripts(scripts);
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    state.setUsernameInput("neo");
    state.setPasswordInput("pw-123456");
    test::waitFor(state._login());
    const QString shown = state.error().value_or(QString());
    // Checked for every row before the special checks, so a blanked or shortened message still has
    // to carry the prefix and the status.
    QVERIFY2(shown.startsWith("登录失败(400): "), qPrintable(shown.left(80)));
    if (line == "<no tok-secret-value>")
        QVERIFY2(!shown.contains("tok-secret-value"), qPrintable(shown));
    else if (line == "<short>")
        QVERIFY2(shown.size() < 400, qPrintable(QString::number(shown.size())));
    else
        QCOMPARE(shown, line);
}

void TestProfilePageState::registrationWithoutToken_data()
{
    QTest::addColumn<QString>("flagText");   // JSON; null: not set
    QTest::addColumn<QString>("notice");
    // Only the JSON value true asks for e-mail verification. The text "true" in the next row is
    // not a boolean and gives the ordinary notice.
    QTest::newRow("true") << "true" << "注册成功，请先完成邮箱验证后登录";
    QTest::newRow("\"true\" as a text") << "\"true\"" << "注册成功，请登录";
    QTest::newRow("no flag") << "null" << "注册成功，请登录";
}

void TestProfilePageState::registrationWithoutToken()
{
    QFETCH(QString, flagText);
    QFETCH(QString, notice);
    const Json flag = json::parse(flagText.toUtf8());
    if (flag.is_null())
        FakePlatform::instance().setState(Json{{"auth_register_returns_token", false}});
    else
        FakePlatform::instance().setState(Json{{"auth_register_requires_email_verification", flag}});
    // The store is shared by the whole process and its counter keeps growing from test to test, so
    // only the difference from this point means anything.
    const quint64 clears = BootstrapPreloadStore::instance().clearCount();
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    QSignalSpy notices(&state, &ProfilePageState::noticeRequested);
    state.setUsernameInput(" fresh-user ");
    state.setPasswordInput("s3cret-pass");
    test::waitFor(state._register());
    QCOMPARE(lastNotice(notices), notice);
    // The second argument of the signal goes with the notice's text and is larger than zero here,
    // so that the longer hint stays readable.
    QCOMPARE(notices.last().at(1).toInt(), 4000);
    QVERIFY(!state.auth().isLoggedIn());
    QVERIFY(!state.error());
    QVERIFY(state.passwordInput().isEmpty());
    // The name stays in its field exactly as typed, blanks included, ready for the sign-in that
    // the notice asks for; the trimmed form is only for the request.
    QCOMPARE(state.usernameInput(), QStringLiteral(" fresh-user "));
    QVERIFY(!QFile::exists(m_data->filePath("auth.json")));
    // Nobody signed in: the launch snapshots stay.
    QCOMPARE(BootstrapPreloadStore::instance().clearCount(), clears);
}

void TestProfilePageState::demoSignInFetchesTheAccount()
{
    const quint64 clears = BootstrapPreloadStore::instance().clearCount();
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    QSignalSpy changed(&state, &ProfilePageState::changed);
    state.setUsernameInput("demo");
    state.setPasswordInput("demo123456");
    runDetached(state._login());
    // Busy is already set before the first wait, which is what keeps a second tap from starting
    // another sign-in.
    QVERIFY(state.busy());
    // The account arrives after the sign-in itself has finished, because its fetch needs the new
    // token.
    QTRY_VERIFY(state.profile().has_value());
    QVERIFY(!state.busy());
    QCOMPARE(*state.profile(), (ProfileAccountData{"Demo 学员", "demo", "student", "demo@zeltolab.test",
                                                   "https://" + hosts::secondApiHost() + "/static/avatars/demo.png"}));
    QCOMPARE(state.headerStatus(), QStringLiteral("@demo"));
    QCOMPARE(state.headerRoleAndEmail(), QStringLiteral("student · demo@zeltolab.test"));
    // A new sign-in: the launch snapshots of the previous one go.
    QVERIFY(BootstrapPreloadStore::instance().clearCount() > clears);
    const auto me = FakePlatform::instance().requests("api").last();
    QCOMPARE(me.path, QStringLiteral("/api/auth/me"));
    // The fetch carries the token just received, which shows that the new sign-in was applied
    // before the request was built.
    QCOMPARE(me.header("Authorization"), QStringLiteral("Bearer ") + *state.auth().token);
}

void TestProfilePageState::emptyInputsSendNothing()
{
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    // A name made only of blanks, the ideographic space included, is empty after trimming and is
    // refused like a missing one.
    state.setUsernameInput(" \u3000");
    state.setPasswordInput("pw");
    test::waitFor(state._login());
    QCOMPARE(state.error(), std::optional<QString>("请输入用户名和密码"));
    state.setUsernameInput("neo");
    state.setPasswordInput("");
    test::waitFor(state._register());
    QCOMPARE(state.error(), std::optional<QString>("注册需要用户名和密码"));
    QVERIFY(requestTrail().isEmpty());
    // Both refused attempts still raised the generation, although nothing was sent.
    QCOMPARE(state.authGeneration(), 2);
}

// Names and avatar are gathered from several places in one answer, and a part of the wrong type is
// skipped without failing the rest. When no name is found, the "neo" passed to the fetch stands
// in.
void TestProfilePageState::accountAnswers_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("avatar");
    const QString second = "https://" + hosts::secondApiHost();
    QTest::newRow("a list") << "[1, 2]" << "neo" << "";
    QTest::newRow("user as a number") << R"({"user": 5, "data": {"nickname": "Nick"}})" << "Nick" << "";
    // Of three candidates the nickname in the top-level "user" wins over the one nested under
    // "data" and over the top-level display name.
    QTest::newRow("nickname merge: top-level user wins")
            << R"({"display_name": "Top", "data": {"user": {"nickname": "Inner"}}, "user": {"nickname": "Outer"}})"
            << "Outer" << "";
    QTest::newRow("user name stands in") << R"({"data": {"username": " neo2 "}})" << "neo2" << "";
    QTest::newRow("scheme-relative avatar") << R"({"user": {"avatar": "//cdn.test/a.png"}})" << "neo"
                                            << "https://cdn.test/a.png";
    // A path is taken relative to the second host and gets the missing slash.
    QTest::newRow("path avatar without slash") << R"({"user": {"avatarUrl": "img/a.png"}})" << "neo"
                                               << second + "/img/a.png";
    // An unknown scheme is not followed but treated as a path, so the result is an ordinary https
    // address on the second host.
    QTest::newRow("javascript avatar stays a path") << R"({"user": {"avatar_url": "javascript:x"}})" << "neo"
                                                    << second + "/javascript:x";
}

void TestProfilePageState::accountAnswers()
{
    QFETCH(QString, body);
    QFETCH(QString, displayName);
    QFETCH(QString, avatar);
    FakePlatform::instance().script("api", "GET", "/api/auth/me",
                                    Json{{"body", json::toStd(body)}, {"content_type", "application/json"}});
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    // Calls the fetch directly and looks at the returned account only, so no sign-in has to be
    // stored first.
    const ProfileAccountData account = test::waitFor(state._fetchAccountProfile("tok-x", QStringLiteral("neo")));
    QCOMPARE(account.displayName, displayName);
    QCOMPARE(account.avatarUrl, avatar);
}

void TestProfilePageState::refusedTokenSaysSo()
{
    test::waitFor(AuthStore().save(AuthState{"invalid-token", "neo"}));
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    runDetached(state.start());
    QTRY_VERIFY(!state.syncing());
    QVERIFY(state.tokenRejected());
    QCOMPARE(state.headerStatus(), QStringLiteral("登录状态失效，请重新登录"));
    // A refusal by the first host is not final: the token counts as rejected only after the second
    // host has refused it too.
    QCOMPARE(requestTrail(), (QStringList{"P/api/auth/me", "S/api/auth/me"}));

    // A 1 MB display name is taken whole; the header cuts it on screen.
    FakePlatform::instance().reset();
    const std::string huge(1024 * 1024, 'n');
    FakePlatform::instance().script("api", "GET", "/api/auth/me", Json{{"body", {{"user", {{"display_name", huge}}}}}});
    // Without a name to fall back on, so the display name can only come from the answer.
    const auto account = test::waitFor(state._fetchAccountProfile("tok-x", std::nullopt));
    QCOMPARE(account.displayName.size(), qsizetype(huge.size()));
}

void TestProfilePageState::signOutForgetsTheAccount()
{
    // The stored token equals the handed one, so start() keeps the handed account without a fetch,
    // and the test begins with everything there is to forget.
    test::waitFor(AuthStore().save(AuthState{kLongToken, "demo"}));
    ProfilePageState state(AuthState{kLongToken, "demo"}, ProfileAccountData{"D", "demo", "r", "e", ""},
                           quickOptions());
    test::waitFor(state.start());
    state.setUsernameInput("demo");
    state.setPasswordInput("typed-again");
    const quint64 clears = BootstrapPreloadStore::instance().clearCount();
    test::waitFor(state._logout());
    QVERIFY(!QFile::exists(m_data->filePath("auth.json")));
    QVERIFY(BootstrapPreloadStore::instance().clearCount() > clears);
    QVERIFY(!BootstrapPreloadStore::instance().homeSnapshot());
    QVERIFY(!state.auth().isLoggedIn());
    QVERIFY(!state.profile());
    QVERIFY(state.passwordInput().isEmpty());
    QCOMPARE(state.usernameInput(), QStringLiteral("demo"));
    QCOMPARE(state.headerName(), QStringLiteral("未登录"));
    QCOMPARE(state.headerRoleAndEmail(), QString());
}

void TestProfilePageState::staleWorkIsDropped()
{
    // A sign-out raises the generation a re-read compares against.
    test::waitFor(AuthStore().save(AuthState{kLongToken, "demo"}));
    {
        // The state lives in its own block and is destroyed before the test's data folder goes
        // away.
        ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
        test::waitFor(state._loadAuth());
        const int generation = state.authGeneration();
        test::waitFor(state._logout());
        // The generation must grow by exactly one per sign-out: work that began under the old
        // number can then see that it is out of date.
        QCOMPARE(state.authGeneration(), generation + 1);
        test::waitFor(state._loadAuth());
        QVERIFY(!state.auth().isLoggedIn());
    }

}

void TestProfilePageState::signOutDuringFetch()
{
    // Sign-out while the account fetch waits 500 ms: no account appears.
    test::waitFor(AuthStore().save(AuthState{kLongToken, "demo"}));
    // The delay is longer than the 400 ms receive limit of quickOptions, so the fetch is certain
    // to be still open when the sign-out runs.
    FakePlatform::instance().script("*", "GET", "/api/auth/me", Json{{"delay_ms", 500}});
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    runDetached(state.start());
    QVERIFY(state.syncing());
    test::waitFor(state._logout());
    // Long enough for two tries of 400 ms each, one per host, to end. A late result that was
    // wrongly taken would show up by then.
    QTest::qWait(900);
    QVERIFY(!state.profile());
    QVERIFY(!state.syncing());
    QCOMPARE(state.headerStatus(), QStringLiteral("请先在下方登录"));
}

void TestProfilePageState::olderFetchEndingLaterIsDropped()
{
    // A fetch for an old token that ends after the one for the new token
    // changes nothing.
    // On both hosts: a try that a loaded machine cuts short moves on to the second.
    FakePlatform::instance().script("*", "GET", "/api/auth/me",
                                    Json{{"times", 1}, {"delay_ms", 400}, {"body", {{"user", {{"username", "old"}}}}}});
    // Serves every fetch after the first. The rule before it holds for one answer only, so the
    // delayed "old" account cannot reach the new fetch once the old request has taken it.
    FakePlatform::instance().script("*", "GET", "/api/auth/me", Json{{"body", {{"user", {{"username", "new"}}}}}});
    ProfilePageState other(AuthState{"tok-old", "old"}, std::nullopt, quickOptions());
    runDetached(other._loadAccountInfo(AuthState{"tok-old", "old"}));
    // The stand-in hands out its answers in order of arrival, so the old
    // fetch must be there first to take the late one.
    QTRY_VERIFY_WITH_TIMEOUT(requestTrail("GET").size() >= 1, 5000);
    test::waitFor(AuthStore().save(AuthState{"tok-new", "new"}));
    // Reading the changed file replaces "tok-old" by "tok-new" and starts the second fetch while
    // the first is still waiting.
    test::waitFor(other._loadAuth());
    QTRY_VERIFY(other.profile().has_value());
    QCOMPARE(other.profile()->username, QStringLiteral("new"));
    QTRY_VERIFY_WITH_TIMEOUT(requestTrail("GET").size() >= 2, 3000);
    // Outlasts the 400 ms delay of the old answer. Without this wait the check below would pass
    // before the late answer had a chance to overwrite the account.
    QTest::qWait(600);
    QCOMPARE(other.profile()->username, QStringLiteral("new"));
    QVERIFY(!other.syncing());
}

void TestProfilePageState::failedSignOutKeepsTheSignIn()
{
    test::waitFor(AuthStore().save(AuthState{kLongToken, "demo"}));
    ProfilePageState state(AuthState{kLongToken, "demo"}, ProfileAccountData{"D", "demo", "", "", ""}, quickOptions());
    test::waitFor(state.start());
    QSignalSpy notices(&state, &ProfilePageState::noticeRequested);
    // Blocked only after start(), which has to read the file first; earlier blocking would leave
    // nobody signed in to sign out.
    blockFile(*m_data, "auth.json");
    test::waitFor(state._logout());
    QVERIFY2(lastNotice(notices).startsWith("退出登录失败: "), qPrintable(lastNotice(notices)));
    // Token and account both stay when the file cannot be removed. Otherwise the page would show a
    // sign-out that the next start undoes.
    QVERIFY(state.auth().isLoggedIn());
    QVERIFY(state.profile());
}

void TestProfilePageState::checkInWalk()
{
    // 02:00 UTC is 10:00 local time, so the UTC date and the local date agree and the expected day
    // is the same in both.
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(2, 0), Qt::UTC));
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions(&clock));
    test::waitFor(state._loadCheckIn());
    QCOMPARE(state.checkIn()->totalDays(), 0);
    QCOMPARE(state.checkIn()->lastCheckInDate, QString());
    QVERIFY(!state.checkedInToday());

    QSignalSpy notices(&state, &ProfilePageState::noticeRequested);
    runDetached(state._checkInNow());
    // Once today is recorded a further tap does nothing.
    runDetached(state._checkInNow());
    QTRY_VERIFY(!state.checkingIn());
    QCOMPARE(state.checkIn()->totalDays(), 1);
    QCOMPARE(state.checkIn()->lastCheckInDate, QStringLiteral("2026-03-05"));
    QVERIFY(state.checkedInToday());
    // Two taps, one notice and one day: a second recording would show up in either number.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(lastNotice(notices), QStringLiteral("签到成功"));

    clock.set(QDateTime(QDate(2026, 3, 6), QTime(2, 0), Qt::UTC));
    // Nothing was reloaded; moving the clock is enough, because the stored date is compared with
    // the current day on each call.
    QVERIFY(!state.checkedInToday());
}

void TestProfilePageState::failedCheckInKeepsTheRecord()
{
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    test::waitFor(state._loadCheckIn());
    // The record is loaded before the block, so the failure can only come from saving.
    blockFile(*m_data, "checkin.json");
    QSignalSpy notices(&state, &ProfilePageState::noticeRequested);
    test::waitFor(state._checkInNow());
    QVERIFY2(lastNotice(notices).startsWith("签到失败: "), qPrintable(lastNotice(notices)));
    // The new day may enter the shown record only after it was saved, so a failed save leaves the
    // count at 0.
    QCOMPARE(state.checkIn()->totalDays(), 0);
    QVERIFY(!state.checkingIn());
}

void TestProfilePageState::sheetsReadTheirStoreOnEachOpening()
{
    const HistoryStore history;
    test::waitFor(history.record(HistoryKind::blog, "第一", "", "t-1"));
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    test::waitFor(state._openHistory());
    const quint64 first = state.sheetGeneration();
    QCOMPARE(state.historyEntries().size(), 1);

    // HTML and very long titles come back as they were saved.
    const QString html = QStringLiteral("<img src=x onerror=alert(1)><b>粗</b>");
    test::waitFor(history.record(HistoryKind::question, html, "Web", "t-2"));
    test::waitFor(history.record(HistoryKind::question, QString(10000, QChar(u'长')), "", "t-3"));
    test::waitFor(state._openHistory());
    // The generation grows even though the same kind of sheet is opened again, which lets a view
    // tell a new opening from the old one.
    QVERIFY(state.sheetGeneration() > first);
    QCOMPARE(state.historyEntries().size(), 3);
    // The second of three saved entries sits at index 1 whichever end the list starts from.
    QCOMPARE(state.historyEntries().at(1).title, html);

    state._openHelpAndFeedback();
    QCOMPARE(state.sheet(), Sheet::help);
    QVERIFY(state.historyEntries().isEmpty());
    // Nothing is chosen from a sheet that has no rows.
    QVERIFY(!state.chooseHistoryRow(0));
    state.closeSheet();
    QCOMPARE(state.sheet(), Sheet::none);

    // Damaged files read as empty.
    for (const char *name : {"history.json", "blog_favorites.json"}) {
        QFile file(m_data->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file object goes out of scope at the end of each pass, which closes it and writes
        // the text out before the stores read it.
        file.write("{not json");
    }
    test::waitFor(state._openHistory());
    QVERIFY(state.historyEntries().isEmpty());
    test::waitFor(state._openFavorites());
    QVERIFY(state.favoriteEntries().isEmpty());
}

void TestProfilePageState::favoriteRemovalReopensTheSheet()
{
    // The store starts empty, so this toggle adds the article; on a saved one it would take it
    // away.
    test::waitFor(BlogFavoriteStore().toggle(article("a-1", "收藏一")));
    ProfilePageState state(std::nullopt, std::nullopt, quickOptions());
    test::waitFor(state._openFavorites());
    const quint64 opening = state.sheetGeneration();
    test::waitFor(state.removeFavoriteRow(0));
    QCOMPARE(state.sheet(), Sheet::favorites);
    // A raised generation with the same sheet kind makes the view build the sheet again from the
    // shortened list.
    QVERIFY(state.sheetGeneration() > opening);
    QVERIFY(state.favoriteEntries().isEmpty());

}

void TestProfilePageState::socialHandOver()
{
    // An empty token and a blank one are both set values here, not missing ones, and both are
    // refused with a notice.
    for (const QString token : {"", " \t "}) {
        ProfilePageState state(AuthState{token, "neo"}, std::nullopt, quickOptions());
        QSignalSpy notices(&state, &ProfilePageState::noticeRequested);
        QVERIFY(!state.socialHandOver());
        QCOMPARE(lastNotice(notices), QStringLiteral("请先登录"));
    }
    ProfilePageState named(AuthState{" tok-x ", "neo"}, std::nullopt, quickOptions());
    // The token is handed over trimmed. With no account loaded, the name comes from the sign-in.
    const auto withName = named.socialHandOver();
    QCOMPARE(withName->token, QStringLiteral("tok-x"));
    QCOMPARE(withName->myUsername, QStringLiteral("neo"));
    ProfilePageState account(AuthState{"tok-x", "neo"}, ProfileAccountData{"N", "account-name", "", "", ""},
                             quickOptions());
    // The account's user name takes precedence over the one typed at sign-in, here "account-name"
    // over "neo".
    QCOMPARE(account.socialHandOver()->myUsername, QStringLiteral("account-name"));
}

ZLDK_TEST_GUILESS_MAIN(TestProfilePageState)
#include "test_profile_page_state.moc"
