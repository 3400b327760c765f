// The clients of the sign-in requests: each owner's client has the time-outs
// its wait for the platform is allowed.
#include "api/auth/auth_api.h"
#include "test_support.h"

#include <QTest>

#include <chrono>
#include <optional>

using namespace zl;
using namespace std::chrono_literals;

using Timeout = std::optional<std::chrono::milliseconds>;
// Makes the type known to Qt's meta-type system, which the columns of a test table are stored
// through.
Q_DECLARE_METATYPE(zl::AuthApi::Use)
Q_DECLARE_METATYPE(Timeout)

class AuthApiTest : public QObject {
    Q_OBJECT
private slots:
    // An empty Timeout() in a row means that the client must have no time-out set for that phase.
    // That is not the same as a time-out of zero.
    void clientTimeouts_data()
    {
        QTest::addColumn<AuthApi::Use>("use");
        QTest::addColumn<Timeout>("connect");
        QTest::addColumn<Timeout>("receive");
        QTest::addColumn<Timeout>("send");
        QTest::newRow("token check") << AuthApi::Use::tokenCheck << Timeout(6s) << Timeout(8s) << Timeout();
        QTest::newRow("account") << AuthApi::Use::account << Timeout(12s) << Timeout(20s) << Timeout();
        QTest::newRow("gate") << AuthApi::Use::gate << Timeout(6s) << Timeout(12s) << Timeout(12s);
        QTest::newRow("profile") << AuthApi::Use::profile << Timeout(15s) << Timeout(30s) << Timeout();
    }
    // Sends no request: the constructor alone fixes the options from the use it is given. The
    // optionals are compared whole, so a missing time-out cannot pass for a set one; the gate is
    // the one row that expects a send time-out.
    void clientTimeouts()
    {
        QFETCH(AuthApi::Use, use);
        QFETCH(Timeout, connect);
        QFETCH(Timeout, receive);
        QFETCH(Timeout, send);
        const AuthApi api(use);
        const HttpClientOptions &options = api.client().options();
        QCOMPARE(options.connectTimeout, connect);
        QCOMPARE(options.receiveTimeout, receive);
        QCOMPARE(options.sendTimeout, send);
    }
};

ZLDK_TEST_GUILESS_MAIN(AuthApiTest)
#include "test_auth_api.moc"
