#include "fake_platform.h"
#include "picture_samples.h"
#include "test_support.h"

#include "platform/json.h"
#include "widgets/common/image_cache.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/image_preview.h"
#include "widgets/common/markdown_view.h"

#include <QCoroTask>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zl;
using zl::test::FakePlatform;

namespace {

void servePicture(const QString &host, const QString &path, const QByteArray &bytes)
{
    FakePlatform::instance().script(host, "GET", path,
                                    Json{{"body_b64", bytes.toBase64().toStdString()}, {"content_type", "image/png"}});
}

qsizetype requestsTo(const QString &host, const QString &path)
{
    qsizetype n = 0;
    for (const auto &r : FakePlatform::instance().requests(host))
        n += r.path == path;
    return n;
}

QString localhostUrl(const QString &host, const QString &path)
{
    return QStringLiteral("https://localhost:%1%2").arg(FakePlatform::instance().port(host)).arg(path);
}

} // namespace

// The one image fetcher: where pictures may come from, one download per
// address, pictures decoded to the size shown and kept in a bounded cache.
class ImageFetcherTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        FakePlatform::instance().reset();
        ImageFetcher::cache().clear();
    }

    // Ten views of one address: one download, every view gets the picture.
    void oneDownloadForTenViews()
    {
        const QString path = QStringLiteral("/pics/shared.png");
        servePicture("api", path, test::flatPicture(300, 200, "PNG"));
        const QString address = FakePlatform::instance().baseUrl() + path.mid(1);
        ImageFetcher fetcher;
        std::vector<std::unique_ptr<ImagePreview>> previews;
        for (int i = 0; i < 10; ++i) {
            previews.push_back(std::make_unique<ImagePreview>(120, QStringLiteral("p")));
            previews.back()->load(&fetcher, address);
        }
        MarkdownView markdown;
        markdown.setImageFetcher(&fetcher);
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("![p](%1)\n\n").arg(address);
        markdown.setMarkdownText(text);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(previews.cbegin(), previews.cend(),
                                             [](const auto &p) { return p->hasImage(); }),
                                 60000);
        QTRY_COMPARE_WITH_TIMEOUT(markdown.loadedImageCount(), 10, 60000);
        QCOMPARE(requestsTo("api", path), 1);
    }

    // Pictures only from the platform's hosts or public https hosts, the same
    // rule for every redirect hop; nothing is asked of a refused host.
    void whereFrom_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("redirectTo");   // a script on the api host answers 302 with it
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<qsizetype>("webRequests");
        FakePlatform &platform = FakePlatform::instance();
        const QString api = platform.baseUrl();
        const QString web = platform.baseUrl(QStringLiteral("web"));
        QTest::newRow("platform host") << web + "pics/p.png" << "" << true << qsizetype(1);
        QTest::newRow("loopback by name") << localhostUrl("web", "/pics/p.png") << "" << false << qsizetype(0);
        QTest::newRow("plain http") << "http://127.0.0.1:1/pics/p.png" << "" << false << qsizetype(0);
        QTest::newRow("redirect to a platform host") << api + "pics/hop" << web + "pics/p.png" << true << qsizetype(1);
        QTest::newRow("redirect to loopback by name")
            << api + "pics/hop" << localhostUrl("web", "/pics/p.png") << false << qsizetype(0);
        QTest::newRow("redirect to a private address")
            << api + "pics/hop" << "https://10.255.255.1/pics/p.png" << false << qsizetype(0);
        QTest::newRow("redirect to http") << api + "pics/hop" << "http://127.0.0.1:1/p.png" << false << qsizetype(0);
    }
    void whereFrom()
    {
        QFETCH(QString, address);
        QFETCH(QString, redirectTo);
        QFETCH(bool, loaded);
        QFETCH(qsizetype, webRequests);
        servePicture("web", QStringLiteral("/pics/p.png"), test::flatPicture(30, 20, "PNG"));
        if (!redirectTo.isEmpty())
            FakePlatform::instance().script("api", "GET", "/pics/hop",
                                            Json{{"status", 302}, {"headers", {{"Location", json::toStd(redirectTo)}}}});
        ImageFetcher fetcher;
        const QImage image = QCoro::waitFor(fetcher.fetch(address));
        QCOMPARE(!image.isNull(), loaded);
        QCOMPARE(requestsTo("web", QStringLiteral("/pics/p.png")), webRequests);
    }

    // A small file that decodes to 8192x4096 comes out at the size asked for,
    // and the cache holds only that.
    void picturesAreDecodedToTheSizeShown()
    {
        servePicture("api", QStringLiteral("/pics/bomb.png"), test::blackPng(8192, 4096));
        const QString address = FakePlatform::instance().baseUrl() + "pics/bomb.png";
        ImageFetcher fetcher;
        const QImage fitted = QCoro::waitFor(fetcher.fetch(address));
        QCOMPARE(fitted.size(), QSize(2048, 1024));
        const QImage covering = QCoro::waitFor(fetcher.fetch(address, QSize(120, 120), Qt::KeepAspectRatioByExpanding));
        QCOMPARE(covering.size(), QSize(240, 120));
        QCOMPARE(ImageFetcher::cache().totalBytes(), ImageCache::costOf(fitted) + ImageCache::costOf(covering));
    }

    // A preview covers its whole width with the picture, cropped, at its
    // first size and again after a resize; a new picture replaces the old.
    void previewCoversEachSize()
    {
        QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(0x20, 0x80, 0xE0));
        QWidget window;
        window.resize(800, 200);
        ImagePreview preview(120, QStringLiteral("p"), &window);
        preview.setGeometry(0, 0, 400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto shows = [&](QColor colour) {
            const QImage shot = preview.grab().toImage();
            for (const QPoint at : {QPoint(shot.width() / 2, shot.height() / 2), QPoint(6, shot.height() / 2),
                                    QPoint(shot.width() - 6, shot.height() / 2)}) {
                if (shot.pixelColor(at) != colour)
                    return false;
            }
            return true;
        };
        preview.setImage(picture);
        QTRY_VERIFY(shows(QColor(0x20, 0x80, 0xE0)));
        preview.setGeometry(0, 0, 700, 120);
        QTRY_VERIFY(shows(QColor(0x20, 0x80, 0xE0)));
        picture.fill(QColor(0xE0, 0x40, 0x20));
        preview.setImage(picture);
        QTRY_VERIFY(shows(QColor(0xE0, 0x40, 0x20)));
    }

    void cacheIsBoundedByCost()
    {
        const auto picture = [](int kib) {
            QImage image(256, kib, QImage::Format_ARGB32);   // 1 KiB per row
            image.fill(Qt::gray);
            return image;
        };
        ImageCache cache(1024 * 1024);
        cache.insert(QStringLiteral("a"), picture(300));
        cache.insert(QStringLiteral("b"), picture(300));
        cache.insert(QStringLiteral("c"), picture(300));
        QVERIFY(!cache.find(QStringLiteral("a")).isNull());   // a is now the most recent
        cache.insert(QStringLiteral("d"), picture(300));
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.totalBytes() <= cache.maxBytes());
        QVERIFY(cache.find(QStringLiteral("b")).isNull());    // the least recent went
        QVERIFY(!cache.find(QStringLiteral("a")).isNull());
        // Larger than the whole bound: not kept, and nothing else goes for it.
        cache.insert(QStringLiteral("huge"), picture(2048));
        QVERIFY(cache.find(QStringLiteral("huge")).isNull());
        QCOMPARE(cache.count(), 3);
    }
};

ZLDK_TEST_MAIN(ImageFetcherTest)
#include "test_image_fetcher.moc"
