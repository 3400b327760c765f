/*
 * Runs the two-host sign-in, registration, token check and account fetch against a scripted
 * platform that plays both API hosts. A data row names the failures to script, the test drives
 * TwoHostAuthClient or TwoHostAuthLoop, and the result is compared together with the trail of
 * requests each host received. The trails pin down when a failure ends the walk and when the next
 * path or host is asked, which differs between the operations. The platform is one shared
 * instance, so init() resets it and opens a new data directory before each row. Smaller tests feed
 * the answer-reading and move-on rules directly, without a request.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "api/auth/two_host_auth_loop.h"
#include "services/core/two_host_auth_client.h"

#include <QTemporaryDir>

#include <chrono>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

Q_DECLARE_METATYPE(zl::BootstrapAuthProbeResult)

namespace {

// Scripts given in a table as JSON: [{"host": "api"|"second"|"*", "method"?, "path", ...rule}].
void applyScripts(const QString &scripts)
{
    // An empty cell scripts nothing, so the platform's built-in routes and demo users answer.
    if (scripts.isEmpty())
        return;
    // Each entry is taken by value because the loop cuts members out of it.
    for (Json s : json::parse(scripts.toUtf8())) {
        const QString host = json::toQString(s["host"].get<std::string>());
        // Without a "method" the rule covers every method of the path.
        const QString method = s.contains("method") ? json::toQString(s["method"].get<std::string>()) : "*";
        const QString path = json::toQString(s["path"].get<std::string>());
        // These three members only address the rule. They must be read before they are erased, and
        // what remains (status, body, drop and so on) is the rule itself.
        s.erase("host");
        s.erase("method");
        s.erase("path");
        FakePlatform::instance().script(host, method, path, s);
    }
}

// Every request of both hosts as "P<path>" (platform API host) or "S<path>"
// (second API host); the platform host is always tried first.
QStringList requestTrail()
{
    // The trail is grouped by host, not by time: all P entries come first even if an S request was
    // sent earlier. It shows how far a walk got on each host, not how the two hosts interleaved.
    QStringList trail;
    for (const auto &r : FakePlatform::instance().requests("api"))
        trail << QLatin1Char('P') + r.path;
    for (const auto &r : FakePlatform::instance().requests("second"))
        trail << QLatin1Char('S') + r.path;
    return trail;
}

// Turns the result into text so that table cells can be plain strings and a mismatch prints
// readable names. There is no default case, so a compiler that checks enum switches can point out
// a new enumerator; until it is handled here it would read as "unknown".
QString probeName(BootstrapAuthProbeResult r)
{
    switch (r) {
    case BootstrapAuthProbeResult::valid:
        return QStringLiteral("valid");
    case BootstrapAuthProbeResult::expired:
        return QStringLiteral("expired");
    case BootstrapAuthProbeResult::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// A token check that gets no verdict anywhere: three paths on the platform host, then the same
// three on the second.
const QStringList allSixProbes{"P/api/auth/me", "P/api/auth/profile", "P/v1/auth/validate",
                               "S/api/auth/me", "S/api/auth/profile", "S/v1/auth/validate"};
// Sign-in has two paths per host, so a full walk is four tries.
const QStringList allFourLogins{"P/api/auth/login", "P/api/login", "S/api/auth/login", "S/api/login"};

} // namespace

// Qt Test runs the private slots in the order declared here, takes the rows of a test from the
// slot with the same name plus "_data", and calls init() and cleanup() around every row.
class TestTwoHostAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tokenCheck_data();
    void tokenCheck();

    void accountFetch_data();
    void accountFetch();
    void accountAnswerMerge();
    void accountMovesOnAfterAnyFailure_data();
    void accountMovesOnAfterAnyFailure();

    void pickStringRule();
    void avatarRule_data();
    void avatarRule();

    void signIn_data();
    void signIn();
    void signInAgainstDemoUsers();
    void moveOnRule_data();
    void moveOnRule();
    void refusedRedirectIsRaisedAtOnce_data();
    void refusedRedirectIsRaisedAtOnce();
    void closingTheGateClientAbortsTheRequest();

private:
    // A member rather than a local, because the directory is deleted with the object and the
    // environment variable has to point at it for the whole run.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestTwoHostAuth::initTestCase()
{
    // Set once, ahead of every test, so that all of them use the same temporary directory.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestTwoHostAuth::init()
{
    // Rows script the same paths with different answers and compare whole trails, so neither rules
    // nor recorded requests may carry over.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestTwoHostAuth::cleanup()
{
    // Released here and not left to the next init(): there make_unique builds the new directory
    // object before the assignment destroys the old one, so the two would overlap.
    m_data.reset();
}

// The rule behind the rows: a 2xx means valid, a 401 or 403 from either host means expired, and
// both end the walk. Other failures lead to the next path, and a walk without a verdict gives
// unknown.
void TestTwoHostAuth::tokenCheck_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("trail");   // empty with `anyTrail`: not compared
    // Set for dropped connections, where Qt may send a GET again by itself and the number of
    // requests is not fixed.
    QTest::addColumn<bool>("anyTrail");

    // The blanks around the token are deliberate: the header check in tokenCheck() expects "Bearer
    // tok-live".
    QTest::newRow("accepted at once") << " tok-live " << "" << "valid" << QStringList{"P/api/auth/me"} << false;
    QTest::newRow("401 on the first try") << "tok-live" << R"([{"host": "api", "path": "/api/auth/me", "status": 401}])"
                                          << "expired" << QStringList{"P/api/auth/me"} << false;
    QTest::newRow("refused token on the real routes") << "invalid-token" << "" << "expired"
                                                      << QStringList{"P/api/auth/me"} << false;
    // Three 404s use up the platform host, then the unscripted second host accepts the token on
    // its first path, which makes four requests.
    QTest::newRow("404 on the platform, 200 on the second host")
            << "tok-live"
            << R"([{"host": "api", "path": "/api/auth/me", "status": 404},
                   {"host": "api", "path": "/api/auth/profile", "status": 404},
                   {"host": "api", "path": "/v1/auth/validate", "status": 404}])"
            << "valid" << QStringList{"P/api/auth/me", "P/api/auth/profile", "P/v1/auth/validate", "S/api/auth/me"}
            << false;
    QTest::newRow("403 from the second host counts")
            << "tok-live"
            << R"([{"host": "api", "path": "*", "status": 500}, {"host": "second", "path": "*", "status": 403}])"
            << "expired" << QStringList{"P/api/auth/me", "P/api/auth/profile", "P/v1/auth/validate", "S/api/auth/me"}
            << false;
    // The status alone decides; the body is not needed to call the token valid.
    QTest::newRow("2xx with a body that does not decode is accepted")
            << "tok-live"
            << R"([{"host": "api", "path": "/api/auth/me", "status": 200, "body": "{oops",
                    "content_type": "application/json"}])"
            << "valid" << QStringList{"P/api/auth/me"} << false;
    // Server errors say nothing about the token, so the result must not be "expired", although all
    // six tries failed.
    QTest::newRow("500 everywhere") << "tok-live" << R"([{"host": "*", "path": "*", "status": 500}])" << "unknown"
                                    << allSixProbes << false;
    QTest::newRow("no network") << "tok-live" << R"([{"host": "*", "path": "*", "drop": true}])" << "unknown"
                                << QStringList() << true;
    // U+3000 is the ideographic space, which trimming removes as well. A token that is empty after
    // trimming gives unknown without a single request, hence the empty trail that is compared.
    QTest::newRow("blank token") << " \u3000" << "" << "unknown" << QStringList() << false;
}

void TestTwoHostAuth::tokenCheck()
{
    QFETCH(QString, token);
    QFETCH(QString, scripts);
    QFETCH(QString, expected);
    QFETCH(QStringList, trail);
    QFETCH(bool, anyTrail);

    applyScripts(scripts);
    const auto result = test::waitFor(TwoHostAuthClient::_probeBootstrapAuth(AuthState{token, "demo"}));
    QCOMPARE(probeName(result), expected);
    if (!anyTrail)
        QCOMPARE(requestTrail(), trail);
    // The blank token sends nothing, and first() must not be called on an empty list.
    const auto sent = FakePlatform::instance().requests("api");
    if (!sent.isEmpty())
        QCOMPARE(sent.first().header("Authorization"), QStringLiteral("Bearer ") + token.trimmed());
}

// Within a host, a 404 on "me" leads to "profile"; another failure of "me" skips "profile" and
// goes to the second host. The first 2xx ends the walk, whatever its body holds.
void TestTwoHostAuth::accountFetch_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("displayName");   // "<none>": no account
    QTest::addColumn<QStringList>("trail");

    QTest::newRow("me answers") << "tok-live" << "" << "Demo 学员" << QStringList{"P/api/auth/me"};
    QTest::newRow("me 404, profile 200 on the platform host")
            << "tok-live"
            << R"([{"host": "api", "path": "/api/auth/me", "status": 404},
                   {"host": "api", "path": "/api/auth/profile", "body": {"data": {"display_name": "From profile"}}}])"
            << "From profile" << QStringList{"P/api/auth/me", "P/api/auth/profile"};
    QTest::newRow("me 401 skips profile and asks the second host")
            << "tok-live" << R"([{"host": "api", "path": "/api/auth/me", "status": 401}])" << "Demo 学员"
            << QStringList{"P/api/auth/me", "S/api/auth/me"};
    QTest::newRow("profile failing moves on")
            << "tok-live"
            << R"([{"host": "api", "path": "/api/auth/me", "status": 404},
                   {"host": "api", "path": "/api/auth/profile", "status": 500},
                   {"host": "second", "path": "/api/auth/me", "body": {"user": {"name": "Second"}}}])"
            << "Second" << QStringList{"P/api/auth/me", "P/api/auth/profile", "S/api/auth/me"};
    // The broken body still counts as an answer, so the second host is not asked and the display
    // name falls back to the user name in the AuthState.
    QTest::newRow("2xx that does not decode reads as an empty account")
            << "tok-live"
            << R"([{"host": "api", "path": "/api/auth/me", "body": "{oops", "content_type": "application/json"}])"
            << "stored-name" << QStringList{"P/api/auth/me"};
    // A 500 is not a 404, so "profile" is left out on both hosts and the trail has two entries,
    // not four.
    QTest::newRow("both hosts fail") << "tok-live" << R"([{"host": "*", "path": "*", "status": 500}])" << "<none>"
                                     << QStringList{"P/api/auth/me", "S/api/auth/me"};
    QTest::newRow("blank token") << "  " << "" << "<none>" << QStringList();
}

void TestTwoHostAuth::accountFetch()
{
    QFETCH(QString, token);
    QFETCH(QString, scripts);
    QFETCH(QString, displayName);
    QFETCH(QStringList, trail);

    applyScripts(scripts);
    const auto account = test::waitFor(TwoHostAuthClient::_fetchAccountProfile(AuthState{token, "stored-name"}));
    // A walk that fails on both hosts gives an empty result, not an exception. The marker keeps
    // that apart from an account whose name is empty.
    QCOMPARE(account ? account->displayName : QStringLiteral("<none>"), displayName);
    QCOMPARE(requestTrail(), trail);
    // Two rows reach this, one answered by the platform host and one by the second host. Both must
    // give the same account, with the avatar on the second host even when the platform host
    // answered.
    if (displayName == "Demo 学员") {
        // The stand-in's demo account, with its relative avatar made absolute.
        QCOMPARE(*account, (ProfileAccountData{"Demo 学员", "demo", "student", "demo@zeltolab.test",
                                               "https://" + hosts::secondApiHost() + "/static/avatars/demo.png"}));
    }
}

void TestTwoHostAuth::accountAnswerMerge()
{
    const AuthState stored{"t", "stored-name"};
    const auto read = [&](const char *answer) { return TwoHostAuthClient::readAccount(json::parse(answer), stored); };
    // The members are, in order, display name, user name, role, e-mail and avatar.
    const ProfileAccountData storedOnly{"stored-name", "stored-name", "", "", ""};

    // Top-level "user" over "data"."user" over "data"; a top-level "name" is not read.
    auto a = read(R"({"name": "D", "data": {"name": "A", "role": "r-data", "user": {"name": "B", "email": " b@x "}},
                      "user": {"name": "C"}})");
    // "name" occurs four times: D at the top is ignored, and C from "user" beats B from
    // "data"."user" and A from "data". The role exists only in "data" and the e-mail only in
    // "data"."user", where it is trimmed, so each field is looked up on its own. No level has a
    // user name, so the stored one is used.
    QCOMPARE(a, (ProfileAccountData{"C", "stored-name", "r-data", "b@x", ""}));

    // Not an object: the stored user name, everything else empty.
    QCOMPARE(TwoHostAuthClient::readAccount(Json::array({1, 2}), stored), storedOnly);
    QCOMPARE(TwoHostAuthClient::readAccount(Json("text"), stored), storedOnly);

    // The user name stands in for a missing display name; "user" that is not an object reads as empty.
    const auto b = read(R"({"user": "x", "data": {"username": " neo ", "avatar": "//cdn.test/a.png"}})");
    // " neo " is trimmed and fills both names, ahead of the stored user name, which is used only
    // when the answer has none.
    QCOMPARE(b, (ProfileAccountData{"neo", "neo", "", "", "https://cdn.test/a.png"}));

    // Without a stored user name the fields stay empty.
    QCOMPARE(TwoHostAuthClient::readAccount(Json::object(), AuthState{"t", std::nullopt}), ProfileAccountData{});
}

// Keys are tried in the order given, and the first value that is a string and not blank wins,
// trimmed.
void TestTwoHostAuth::pickStringRule()
{
    const Json map = json::parse(R"({"display_name": " \u3000", "nickname": 7, "name": "  Neo  ",
                                     "obj": {"a": "b"}, "flag": true, "list": ["x"]})");
    // "display_name" holds only blanks and "nickname" is a number, so both are passed over and "
    // Neo  " is returned as "Neo".
    QCOMPARE(pickString(map, {"display_name", "nickname", "name"}), std::optional<QString>("Neo"));
    // Objects, booleans and lists are not turned into text; they count as missing.
    QCOMPARE(pickString(map, {"obj", "flag", "list", "missing"}), std::nullopt);
    QCOMPARE(pickString(map, {}), std::nullopt);
    // A value that is not an object gives no result instead of throwing, so callers need not check
    // the shape of an answer first.
    QCOMPARE(pickString(Json("not a map"), {"name"}), std::nullopt);
}

void TestTwoHostAuth::avatarRule_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    // Relative avatars belong to the second host, whichever host delivered the account.
    const QString second = "https://" + hosts::secondApiHost();
    // The scheme is recognised without regard to case, but the address keeps its spelling; only
    // the outer blanks go.
    QTest::newRow("https in capitals, blanks around") << "  HTTPS://Img.Test/A.png \t" << "HTTPS://Img.Test/A.png";
    QTest::newRow("http") << "http://img.test/a.png" << "http://img.test/a.png";
    QTest::newRow("data") << "Data:image/png;base64,AAAA" << "Data:image/png;base64,AAAA";
    QTest::newRow("scheme-relative") << "//cdn.test/a.png" << "https://cdn.test/a.png";
    QTest::newRow("path with slash") << "/static/a.png" << second + "/static/a.png";
    QTest::newRow("path without slash") << "static/a.png" << second + "/static/a.png";
    // Only http, https, data and a leading "//" are recognised. Anything else, even with a scheme
    // of its own, is appended to the second host as a path.
    QTest::newRow("other scheme is a path") << "ftp://x/a.png" << second + "/ftp://x/a.png";
    // QString::trimmed() does not count U+FEFF as a space, so a plain trim would leave it and the
    // result would be an address instead of an empty string.
    QTest::newRow("blank") << " \uFEFF " << "";
}

void TestTwoHostAuth::avatarRule()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(resolveAvatarUrl(raw), expected);
}

// For sign-in, 404 and 503 lead to the next endpoint while 400, 401 and 500 end the walk. The
// scripted bodies also show where the message text comes from: "message", "error" or "detail",
// with "message" ahead of "error".
void TestTwoHostAuth::signIn_data()
{
    QTest::addColumn<QString>("operation");   // "login" or "register"
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("expected");    // "token:<t>", "registered" or the gate's message
    QTest::addColumn<QStringList>("trail");   // empty with `anyTrail`: not compared
    QTest::addColumn<bool>("anyTrail");

    const QString notFound = R"([{"host": "*", "path": "*", "status": 404, "body": {"error": "not_found"}}])";
    QTest::newRow("404s walk both paths on both hosts")
            << "login" << notFound << "请求失败(404): not_found" << allFourLogins << false;
    QTest::newRow("401 fails at once")
            << "login"
            << R"([{"host": "api", "path": "/api/auth/login", "status": 401,
                    "body": {"message": "用户名或密码错误", "error": "invalid_credentials"}}])"
            << "请求失败(401): 用户名或密码错误" << QStringList{"P/api/auth/login"} << false;
    QTest::newRow("400 fails at once")
            << "login" << R"([{"host": "api", "path": "/api/auth/login", "status": 400, "body": {"detail": "bad"}}])"
            << "请求失败(400): bad" << QStringList{"P/api/auth/login"} << false;
    // A plain text body has no member to take a message from, so the message is built from status,
    // method and path and "oops" is not shown.
    QTest::newRow("500 fails at once, text body")
            << "login" << R"([{"host": "api", "path": "/api/auth/login", "status": 500, "body": "oops"}])"
            << "请求失败(500): HTTP 500 POST /api/auth/login" << QStringList{"P/api/auth/login"} << false;
    QTest::newRow("503 moves on to the next path")
            << "login"
            << R"([{"host": "api", "path": "/api/auth/login", "status": 503},
                   {"host": "api", "path": "/api/login", "body": {"token": "t-503"}}])"
            << "token:t-503" << QStringList{"P/api/auth/login", "P/api/login"} << false;
    // The expected text stops after "): " on purpose: signIn() then compares only the start, as
    // the wording of a network failure is not fixed.
    QTest::newRow("no network: four tries, status 0")
            << "login" << R"([{"host": "*", "path": "*", "drop": true}])" << "请求失败(0): " << QStringList()
            << true;
    // The number 123 is not converted to text. The 2xx has already ended the walk, so this is a
    // failure without a status and no other endpoint is asked.
    QTest::newRow("token that is not a text")
            << "login" << R"([{"host": "api", "path": "/api/auth/login", "body": {"token": 123}}])"
            << "请求失败: Exception: 登录成功但未返回 token" << QStringList{"P/api/auth/login"} << false;
    QTest::newRow("access token under data, trimmed")
            << "login"
            << R"([{"host": "api", "path": "/api/auth/login", "body": {"data": {"access_token": "  t-data  "}}}])"
            << "token:t-data" << QStringList{"P/api/auth/login"} << false;
    // The level counts before the key name: "access_token" at the top beats "token" under "data".
    QTest::newRow("top-level token wins over data")
            << "login"
            << R"([{"host": "api", "path": "/api/auth/login",
                    "body": {"access_token": "t-top", "data": {"token": "t-data"}}}])"
            << "token:t-top" << QStringList{"P/api/auth/login"} << false;
    // Registration uses the wider rule, under which 401 and 403 also move on. The same 401 ends a
    // sign-in at once, as the row above for it shows.
    QTest::newRow("registration moves on after 401 and 403")
            << "register"
            << R"([{"host": "api", "path": "/api/auth/register", "status": 401},
                   {"host": "api", "path": "/api/register", "status": 403},
                   {"host": "second", "path": "/api/auth/register", "body": {"token": "t-new"}}])"
            << "token:t-new" << QStringList{"P/api/auth/register", "P/api/register", "S/api/auth/register"} << false;
    QTest::newRow("registration 409 fails at once")
            << "register"
            << R"([{"host": "api", "path": "/api/auth/register", "status": 409, "body": {"message": "用户名已存在"}}])"
            << "请求失败(409): 用户名已存在" << QStringList{"P/api/auth/register"} << false;
    // A 2xx without a token is a success here, while for sign-in it is an error.
    QTest::newRow("registration without a token")
            << "register" << R"([{"host": "api", "path": "/api/auth/register", "body": {"ok": true}}])"
            << "registered" << QStringList{"P/api/auth/register"} << false;
}

void TestTwoHostAuth::signIn()
{
    QFETCH(QString, operation);
    QFETCH(QString, scripts);
    QFETCH(QString, expected);
    QFETCH(QStringList, trail);
    QFETCH(bool, anyTrail);

    applyScripts(scripts);
    TwoHostAuthClient client;
    QString outcome;
    try {
        if (operation == "login") {
            // The password comes first and the user name second. Both are strings, so swapped
            // arguments would compile; the check of the posted body below would catch it.
            const AuthState auth = test::waitFor(client._login(" pass word ", "neo"));
            outcome = "token:" + auth.token.value_or("");
        } else {
            // _register() hands back the raw answer, and it is up to the caller to look for a
            // token in it.
            const Json answer = test::waitFor(client._register(" pass word ", "neo"));
            const auto token = signInToken(answer);
            outcome = token ? "token:" + *token : QStringLiteral("registered");
        }
    } catch (...) {
        // Everything thrown is caught, because a sign-in can fail with an HTTP error or with the
        // missing-token error, and both must yield a message.
        outcome = authFailureMessage(std::current_exception());
    }

    // For such a prefix some text must still follow, so an empty reason fails the row.
    if (expected.endsWith("): "))
        QVERIFY2(outcome.startsWith(expected) && outcome.size() > expected.size(), qPrintable(outcome));
    else
        QCOMPARE(outcome, expected);
    // Without a fixed trail only a lower bound holds: two paths on each of two hosts.
    if (!anyTrail)
        QCOMPARE(requestTrail(), trail);
    else
        QVERIFY(requestTrail().size() >= 4);

    // The walk stores nothing; its owner keeps what it got.
    QCOMPARE(test::waitFor(AuthStore().load()), AuthState{});

    // Every try posted the same two members, the password as typed, and no bearer.
    const Json sentBody{{"username", "neo"}, {"password", " pass word "}};
    // Tokens are trimmed, but a password must reach the host with its outer blanks, so the body is
    // compared exactly on both hosts.
    for (const QString &host : QStringList{"api", "second"}) {
        for (const auto &r : FakePlatform::instance().requests(host)) {
            QVERIFY2(r.json == sentBody, r.body.constData());
            QVERIFY(!r.hasHeader("Authorization"));
        }
    }
}

// Nothing is scripted, so the built-in routes answer. The steps build on each other: the token
// from the sign-in is used for the check and the account, and "newbie" has to be registered before
// the second sign-in and before the 409.
void TestTwoHostAuth::signInAgainstDemoUsers()
{
    TwoHostAuthClient client;

    const AuthState demo = test::waitFor(client._login("demo123456", "demo"));
    QVERIFY(demo.isLoggedIn());
    QCOMPARE(test::waitFor(TwoHostAuthClient::_probeBootstrapAuth(demo)), BootstrapAuthProbeResult::valid);
    QCOMPARE(test::waitFor(TwoHostAuthClient::_fetchAccountProfile(demo))->role, QStringLiteral("student"));

    try {
        test::waitFor(client._login("wrong", "demo"));
        QFAIL("a wrong password signed in");
    } catch (...) {
        QCOMPARE(authFailureMessage(std::current_exception()), QStringLiteral("请求失败(401): 用户名或密码错误"));
    }

    // A new user registers, is signed in at once, and can sign in again.
    const auto freshToken = signInToken(test::waitFor(client._register("s3cret-pass", "newbie")));
    // QVERIFY leaves the function when it fails, so the dereference below is not reached without a
    // token.
    QVERIFY(freshToken);
    const std::optional<AuthState> fresh = AuthState{*freshToken, "newbie"};
    const auto account = test::waitFor(TwoHostAuthClient::_fetchAccountProfile(*fresh));
    QCOMPARE(account->username, QStringLiteral("newbie"));
    QVERIFY(test::waitFor(client._login("s3cret-pass", "newbie")).isLoggedIn());
    try {
        test::waitFor(client._register("another-pass", "newbie"));
        QFAIL("a taken name registered");
    } catch (...) {
        QCOMPARE(authFailureMessage(std::current_exception()), QStringLiteral("请求失败(409): 用户名已存在"));
    }

    // The platform can also answer a registration without a token.
    FakePlatform::instance().setState(Json{{"auth_register_returns_token", false}});
    // Uses a name not registered before; "newbie" would end in the 409 instead of an answer
    // without a token.
    QCOMPARE(signInToken(test::waitFor(client._register("s3cret-pass", "quiet"))), std::nullopt);
}

// Each row gives one failure and the verdict expected under both modes, sign-in first and
// registration second.
void TestTwoHostAuth::moveOnRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");        // 0: no answer
    QTest::addColumn<bool>("plain");        // sign-in: alsoOnUnauthorized off
    QTest::addColumn<bool>("unauthorized"); // registration: alsoOnUnauthorized on

    // The kind is stored as an int to fit the column, and moveOnRule() casts it back.
    const auto row = [](const char *name, HttpErrorKind kind, int status, bool plain, bool unauthorized) {
        QTest::newRow(name) << int(kind) << status << plain << unauthorized;
    };
    row("connect time-out", HttpErrorKind::ConnectTimeout, 0, true, true);
    row("send time-out", HttpErrorKind::SendTimeout, 0, true, true);
    row("receive time-out", HttpErrorKind::ReceiveTimeout, 0, true, true);
    row("bad certificate", HttpErrorKind::BadCertificate, 0, true, true);
    row("connection", HttpErrorKind::Connection, 0, true, true);
    // Neither a cancelled request nor a refused redirect says that the host is at fault, so both
    // modes stop, unlike for the other failures without an answer.
    row("cancelled", HttpErrorKind::Cancelled, 0, false, false);
    row("refused redirect", HttpErrorKind::Redirect, 0, false, false);
    // The server errors that move on are exactly 501 to 504; 500 and 505, in the last group, mark
    // the edges on either side.
    for (int s : {404, 405, 501, 502, 503, 504})
        QTest::newRow(qPrintable(QString::number(s))) << int(HttpErrorKind::Response) << s << true << true;
    // The only rows in which the two modes disagree.
    for (int s : {401, 403})
        QTest::newRow(qPrintable(QString::number(s))) << int(HttpErrorKind::Response) << s << false << true;
    for (int s : {400, 409, 422, 429, 500, 505})
        QTest::newRow(qPrintable(QString::number(s))) << int(HttpErrorKind::Response) << s << false << false;
}

void TestTwoHostAuth::moveOnRule()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, plain);
    QFETCH(bool, unauthorized);

    // A 0 in the table becomes an absent status, since a failure without an answer has none.
    const HttpError error(HttpErrorKind(kind), "x", status ? std::optional<int>(status) : std::nullopt);
    QCOMPARE(TwoHostAuthLoop::_shouldTryNextAuthEndpoint(error, AuthMoveOn::strict), plain);
    QCOMPARE(TwoHostAuthLoop::_shouldTryNextAuthEndpoint(error, AuthMoveOn::alsoOnUnauthorized), unauthorized);
}

// A redirect the client refuses is its own failure, not the host's: the try
// ends there and no other path or host is asked.
void TestTwoHostAuth::refusedRedirectIsRaisedAtOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("location");
    QTest::newRow("unsupported scheme") << "login" << "ftp://127.0.0.1/file";
    // An absolute address that would leave https; the redirect is refused, not followed.
    QTest::newRow("https to http") << "login" << "http://127.0.0.1:1/plain";
    // The target is the scripted path itself, so each redirect followed gets the same 302 until
    // the limit is reached.
    QTest::newRow("too many redirects") << "login" << "/api/auth/login";
    QTest::newRow("registration, too many redirects") << "register" << "/api/auth/register";
}

void TestTwoHostAuth::refusedRedirectIsRaisedAtOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, location);
    // The first endpoint of each operation. It has to match the path the walk starts with, or the
    // scripted redirect is not met.
    const QString path = operation == "login" ? QStringLiteral("/api/auth/login") : QStringLiteral("/api/auth/register");
    // Any method: a 302 turns the POST into a GET.
    FakePlatform::instance().script("api", "*", path,
                                    Json{{"status", 302}, {"headers", {{"Location", json::toStd(location)}}}});

    TwoHostAuthClient client;
    // Stays empty if the call succeeds, which fails the check below. An exception of another type
    // is not caught here and fails the test by itself.
    std::optional<HttpError> error;
    try {
        if (operation == "login")
            test::waitFor(client._login("pw", "neo"));
        else
            test::waitFor(client._register("pw", "neo"));
    } catch (const HttpError &e) {
        error = e;
    }
    QVERIFY(error);
    QCOMPARE(error->kind(), HttpErrorKind::Redirect);
    // The host did answer with a 302, but the error carries no status, so the move-on rule judges
    // it by its kind alone.
    QCOMPARE(error->status(), std::nullopt);
    // Only the first endpoint of the platform host was asked (a loop asks it again and again).
    QVERIFY(FakePlatform::instance().requests("second").isEmpty());
    const auto asked = FakePlatform::instance().requests("api");
    QVERIFY(!asked.isEmpty());
    for (const auto &r : asked)
        QCOMPARE(r.path, path);
    QCOMPARE(test::waitFor(AuthStore().load()), AuthState{});
}

void TestTwoHostAuth::closingTheGateClientAbortsTheRequest()
{
    // The 5 second delay is longer than the 3 second wait further down, so the call can end in
    // time only if closing the client cuts it off.
    FakePlatform::instance().script("*", "POST", "*", Json{{"delay_ms", 5000}});

    // Closed while the request waits: it ends at once, nothing is stored.
    auto gate = std::make_unique<TwoHostAuthClient>();
    // The running call is held apart from the client, so it can still be waited for once the
    // client is gone.
    auto running = gate->_login("demo123456", "demo");
    // Runs the event loop so that the request gets under way; its answer is still almost 5 seconds
    // off when the client closes.
    QTest::qWait(100);
    gate.reset();   // the gate goes away: its client closes
    try {
        test::waitFor(std::move(running), 3000);
        QFAIL("the aborted sign-in succeeded");
    } catch (const std::runtime_error &e) {
        // Running into the wait limit would mean that the request was not aborted, so that one
        // message is ruled out. Other exceptions must read as a failure with status 0, that is,
        // without an answer.
        QVERIFY2(!QString::fromUtf8(e.what()).contains("wait limit"), e.what());
    } catch (...) {
        QVERIFY(authFailureMessage(std::current_exception()).startsWith("请求失败(0): "));
    }
    QCOMPARE(test::waitFor(AuthStore().load()), AuthState{});
}

// The account fetch is more lenient than sign-in: even a refused redirect sends it to the second
// host. None of the rows is a 404, so "profile" is not asked.
void TestTwoHostAuth::accountMovesOnAfterAnyFailure_data()
{
    // How "/api/auth/me" of the platform API host fails.
    QTest::addColumn<QString>("rule");
    QTest::newRow("receive time-out") << R"({"stall": true})";
    QTest::newRow("connection dropped") << R"({"drop": true})";
    QTest::newRow("server error") << R"({"status": 500})";
    QTest::newRow("unauthorized") << R"({"status": 401})";
    QTest::newRow("refused redirect") << R"({"status": 302, "headers": {"Location": "ftp://127.0.0.1/x"}})";
}

void TestTwoHostAuth::accountMovesOnAfterAnyFailure()
{
    QFETCH(QString, rule);
    FakePlatform::instance().script("api", "GET", "/api/auth/me", json::parse(rule.toUtf8()));
    // The account client's own time-outs, but a receive time-out a stall trips quickly.
    HttpClientOptions options = AuthApi::optionsFor(AuthApi::Use::account);
    // Short enough to keep the stalled row quick, and far below the 20 second wait limit, so the
    // client's own time-out is what ends the first try.
    options.receiveTimeout = std::chrono::milliseconds(600);
    const auto api = std::make_shared<AuthApi>(options);
    // Calls the loop directly, since the client's own fetch takes no options and the shortened
    // time-out has to be passed in.
    const Json answer = test::waitFor(TwoHostAuthLoop::fetchAccount(api, QStringLiteral("tok-live")), 20000);
    // The AuthState is empty, so the name can come only from the second host's answer and not from
    // a stored user name.
    QCOMPARE(TwoHostAuthClient::readAccount(answer, AuthState{}).displayName, QStringLiteral("Demo 学员"));
    // Qt itself sends a GET again on a dropped connection, to the same host.
    QStringList trail = requestTrail();
    // Keeps the first occurrence of each entry, so repeated tries on one host collapse while the
    // order of the hosts stays.
    trail.removeDuplicates();
    QCOMPARE(trail, (QStringList{"P/api/auth/me", "S/api/auth/me"}));
}

// The .moc include that follows is needed because a Q_OBJECT class is defined in a source file,
// and it has to come after that class.
ZLDK_TEST_GUILESS_MAIN(TestTwoHostAuth)
#include "test_two_host_auth.moc"
