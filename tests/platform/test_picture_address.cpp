/*
 * Checks the gate that decides whether a picture address found in outside content may be fetched.
 * Three layers are covered: the test on bare IP addresses, the verdict on a URL from its text
 * alone, and the asynchronous answer that also resolves host names. They build on one another: a
 * URL with a name for a host only gets `lookUp` from its text, and the resolved addresses then
 * settle it. The platform's own hosts are an exception to the public-address rule and come from
 * environment variables, which are set once before the first test.
 */
#include "platform/picture_address.h"
#include "test_support.h"

#include <QCoroTask>
#include <QTest>

using namespace zl;

// The data tables hold the verdict as a column value, which travels by meta-type, so the enum is
// declared as one ahead of its first use.
Q_DECLARE_METATYPE(zl::PictureAddress::Verdict)

// Where pictures of outside content may be fetched from.
class PictureAddressTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before the test functions, so the platform hosts are in the environment
    // before the first verdict is asked for.
    void initTestCase()
    {
        // The three values differ in shape: an IPv4 literal with a port, a name without a port and
        // a bracketed IPv6 literal with a port. Two of them are loopback addresses, so the rows
        // that allow them can pass only through the platform exception.
        qputenv("ZLDK_API_HOST", "127.0.0.1:8443");
        qputenv("ZLDK_SECOND_API_HOST", "ai.platform.test");
        qputenv("ZLDK_WEB_HOST", "[::1]:9443");
    }

    void hostAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("public v4") << "93.184.216.34" << true;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("loopback, far end") << "127.255.255.254" << false;
        QTest::newRow("unspecified v4") << "0.0.0.0" << false;
        QTest::newRow("this network") << "0.1.2.3" << false;
        QTest::newRow("private 10/8") << "10.20.30.40" << false;
        QTest::newRow("private 172.16/12") << "172.31.255.1" << false;
        QTest::newRow("just past 172.16/12") << "172.32.0.1" << true;
        QTest::newRow("private 192.168/16") << "192.168.1.1" << false;
        QTest::newRow("shared 100.64/10") << "100.100.1.1" << false;
        QTest::newRow("link-local, cloud metadata") << "169.254.169.254" << false;
        QTest::newRow("multicast") << "224.0.0.1" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        QTest::newRow("public v6") << "2606:2800:220:1:248:1893:25c8:1946" << true;
        QTest::newRow("loopback v6") << "::1" << false;
        QTest::newRow("unspecified v6") << "::" << false;
        QTest::newRow("link-local v6") << "fe80::1" << false;
        QTest::newRow("unique local v6") << "fd12:3456::1" << false;
        QTest::newRow("site-local v6") << "fec0::1" << false;
        QTest::newRow("multicast v6") << "ff02::1" << false;
        // From here on most IPv6 addresses carry an IPv4 one, and the answer follows the embedded
        // address, not the IPv6 prefix around it.
        QTest::newRow("v4-mapped loopback") << "::ffff:127.0.0.1" << false;
        QTest::newRow("v4-mapped private") << "::ffff:10.0.0.1" << false;
        QTest::newRow("v4-mapped public") << "::ffff:93.184.216.34" << true;
        QTest::newRow("v4-compatible loopback") << "::127.0.0.1" << false;
        QTest::newRow("NAT64 of a private v4") << "64:ff9b::192.168.0.1" << false;
        QTest::newRow("NAT64 of a public v4") << "64:ff9b::93.184.216.34" << true;
        // 6to4 keeps the IPv4 address in the two groups after 2002: 7f00 and 0001 give 127.0.0.1.
        QTest::newRow("6to4 of loopback") << "2002:7f00:1::1" << false;
        QTest::newRow("not an address") << "" << false;
    }
    void hostAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        QCOMPARE(PictureAddress::isPublic(QHostAddress(address)), isPublic);
    }

    void allPublicNeedsEveryAddress()
    {
        QVERIFY(PictureAddress::allPublic({QHostAddress(QStringLiteral("93.184.216.34"))}));
        // A name that points at one public and one loopback address is refused.
        QVERIFY(!PictureAddress::allPublic({QHostAddress(QStringLiteral("93.184.216.34")),
                                            QHostAddress(QStringLiteral("127.0.0.1"))}));
        // A test for "all of them" holds by itself over an empty list, so a lookup without
        // addresses needs a refusal of its own.
        QVERIFY(!PictureAddress::allPublic({}));
    }

    // `parses` and `verdict` are separate questions. An address that does not parse is refused in
    // these rows, but one that parses may still be refused for where it points.
    void verdicts_data()
    {
        using V = PictureAddress::Verdict;
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<V>("verdict");
        QTest::newRow("https name") << "https://img.example.org/a.png" << true << V::lookUp;
        QTest::newRow("plain http") << "http://img.example.org/a.png" << false << V::refused;
        QTest::newRow("https public literal") << "https://93.184.216.34/a.png" << true << V::allowed;
        QTest::newRow("https loopback literal") << "https://127.0.0.1/a.png" << true << V::refused;
        QTest::newRow("https private literal") << "https://192.168.0.10:8080/a.png" << true << V::refused;
        QTest::newRow("https v6 loopback literal") << "https://[::1]/a.png" << true << V::refused;
        QTest::newRow("https v4-mapped literal") << "https://[::ffff:7f00:1]/a.png" << true << V::refused;
        QTest::newRow("platform API host") << "https://127.0.0.1:8443/v1/blog/assets/1/a.png" << true << V::allowed;
        // The exception covers host and port together: 8443 is configured above, 8444 on the same
        // host falls back to the address rule and is loopback.
        QTest::newRow("platform host, other port") << "https://127.0.0.1:8444/a.png" << true << V::refused;
        // Host names compare without regard to case, and leaving out the port on both sides is a
        // match.
        QTest::newRow("platform name, default port") << "https://AI.platform.test/a.png" << true << V::allowed;
        QTest::newRow("platform web host on v6 loopback") << "https://[::1]:9443/a.png" << true << V::allowed;
        QTest::newRow("platform host over http") << "http://127.0.0.1:8443/a.png" << false << V::refused;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << true << V::allowed;
        QTest::newRow("file") << "file:///etc/passwd" << false << V::refused;
        QTest::newRow("relative") << "/v1/a.png" << false << V::refused;
        QTest::newRow("no host") << "https:///a.png" << false << V::refused;
    }
    void verdicts()
    {
        QFETCH(QString, address);
        QFETCH(bool, parses);
        QFETCH(PictureAddress::Verdict, verdict);
        QCOMPARE(PictureAddress::parse(address).has_value(), parses);
        QCOMPARE(PictureAddress::verdict(QUrl(address)), verdict);
    }

    // The rule holds for the address a name resolves to.
    void namesAreCheckedOnWhatTheyResolveTo_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("localhost") << "https://localhost:8443/a.png" << false;
        QTest::newRow("a literal written as a name") << "https://127.1/a.png" << false;
        QTest::newRow("platform host") << "https://127.0.0.1:8443/a.png" << true;
        // The `.invalid` domain is reserved and has no addresses, so this reaches the refusal of
        // an empty result.
        QTest::newRow("a name that does not resolve") << "https://nothing.invalid/a.png" << false;
    }
    void namesAreCheckedOnWhatTheyResolveTo()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // The check is a coroutine; waitFor runs an event loop until it has its answer.
        QCOMPARE(QCoro::waitFor(PictureAddress::allowed(QUrl(address))), allowed);
    }
};

ZLDK_TEST_GUILESS_MAIN(PictureAddressTest)
#include "test_picture_address.moc"
