#include "platform/web_address.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

Q_DECLARE_METATYPE(zl::WebAddress::Decision)

// The addresses an embedded web view may open, and what it does with a
// navigation of each scheme.
class WebAddressTest : public QObject {
    Q_OBJECT
private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        // Empty when the address is refused.
        QTest::addColumn<QString>("canonical");
        QTest::newRow("host and path, no scheme") << "10.0.0.8:8000/login" << "http://10.0.0.8:8000/login";
        QTest::newRow("automatic address") << "http://10.1.2.3:8080" << "http://10.1.2.3:8080";
        QTest::newRow("blanks around, upper-case scheme and host")
            << "  HTTP://Example.com  " << "http://example.com";
        QTest::newRow("https with query") << "https://a.lab/x?q=1 2" << "https://a.lab/x?q=1 2";
        QTest::newRow("white space of the trim rule") << QString::fromUtf8("\xef\xbb\xbf" "a.lab\xe3\x80\x80")
                                                      << "http://a.lab";
        QTest::newRow("blank") << "" << "";
        QTest::newRow("blanks only") << "   \t " << "";
        QTest::newRow("scheme without host") << "http://" << "";
        QTest::newRow("ftp") << "ftp://x" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        // Without "://" a text is a host: these name http addresses, never their own scheme.
        QTest::newRow("mail, read as user and host") << "mailto:admin@target.lab" << "http://mailto:admin@target.lab";
        QTest::newRow("resource, read as host") << "qrc:/assets/api/questions.json"
                                                << "http://qrc/assets/api/questions.json";
        QTest::newRow("resource with scheme") << "qrc:///assets/api/questions.json" << "";
        QTest::newRow("port that is no number") << "a.lab:http" << "";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const std::optional<QUrl> url = WebAddress::normalize(text);
        QCOMPARE(url ? url->toString() : QString(), canonical);
    }

    // A pasted address of 100000 characters is answered at once, either way,
    // and a long path stays whole.
    void longText()
    {
        const QString host(100000, QLatin1Char('a'));
        const std::optional<QUrl> longHost = WebAddress::normalize(host);
        QVERIFY(!longHost || longHost->scheme() == QLatin1String("http"));
        const QString path = QStringLiteral("a.lab/") + QString(100000 - 6, QLatin1Char('p'));
        const std::optional<QUrl> longPath = WebAddress::normalize(path);
        QVERIFY(longPath);
        QCOMPARE(longPath->path().size(), 100000 - 6 + 1);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<zl::WebAddress::Decision>("decision");
        QTest::addColumn<QString>("scheme");
        using D = WebAddress::Decision;
        QTest::newRow("http page") << "http://127.0.0.1:30001/" << true << D::allow << "http";
        QTest::newRow("https page, upper case") << "HTTPS://a.lab/" << true << D::allow << "https";
        QTest::newRow("mail link") << "mailto:admin@target.lab" << true << D::blockWithNotice << "mailto";
        QTest::newRow("script link") << "javascript:alert(1)" << true << D::blockWithNotice << "javascript";
        QTest::newRow("local file") << "file:///etc/passwd" << true << D::blockWithNotice << "file";
        QTest::newRow("blank page as main frame") << "about:blank" << true << D::blockWithNotice << "about";
        QTest::newRow("request without address") << "" << true << D::blockWithNotice << "";
        QTest::newRow("http frame") << "http://a.lab/frame" << false << D::allow << "http";
        QTest::newRow("https frame") << "https://a.lab/frame" << false << D::allow << "https";
        QTest::newRow("blank frame") << "about:blank" << false << D::allow << "about";
        QTest::newRow("resource frame") << "qrc:/assets/api/questions.json" << false << D::cancelSilently << "qrc";
        QTest::newRow("file frame") << "file:///etc/passwd" << false << D::cancelSilently << "file";
        QTest::newRow("data frame") << "data:text/html,<b>x</b>" << false << D::cancelSilently << "data";
        QTest::newRow("mail frame") << "mailto:a@b" << false << D::cancelSilently << "mailto";
    }
    void navigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(zl::WebAddress::Decision, decision);
        QFETCH(QString, scheme);
        QCOMPARE(WebAddress::navigation(QUrl(url), mainFrame), decision);
        QCOMPARE(WebAddress::schemeOf(QUrl(url)), scheme);
    }

    void newWindow_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sameView");
        QTest::newRow("http") << "http://a.lab/second" << true;
        QTest::newRow("https") << "https://a.lab/" << true;
        QTest::newRow("no address") << "" << false;
        QTest::newRow("blank") << "about:blank" << false;
        QTest::newRow("mail") << "mailto:a@b" << false;
    }
    void newWindow()
    {
        QFETCH(QString, url);
        QFETCH(bool, sameView);
        QCOMPARE(WebAddress::opensInSameView(QUrl(url)), sameView);
    }
};

ZLDK_TEST_GUILESS_MAIN(WebAddressTest)
#include "test_web_address.moc"
