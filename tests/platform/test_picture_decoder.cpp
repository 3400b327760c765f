/*
 * Checks the path from picture bytes to an image of the size shown. The header gives format and
 * natural size, `shownSize` fits that size to a bound, and `decode` puts both together with the
 * size limits and returns a null image when it refuses. The samples are built in memory, and some
 * have a header but no usable pixels, which separates what is decided from the header from what
 * needs decoding.
 */
#include "picture_samples.h"
#include "platform/picture_decoder.h"
#include "test_support.h"

#include <QTest>

using namespace zl;
using namespace zl::test;

// Pictures read from their header: the size rule before any pixel, and
// decoding straight to the size shown.
class PictureDecoderTest : public QObject {
    Q_OBJECT
private slots:
    void headers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        // Width and height differ in the samples of real formats, so swapped sides would be
        // noticed.
        QTest::newRow("png") << flatPicture(30, 20, "PNG") << QByteArray("png") << QSize(30, 20);
        QTest::newRow("jpeg") << flatPicture(31, 17, "JPEG") << QByteArray("jpeg") << QSize(31, 17);
        QTest::newRow("webp") << flatPicture(40, 10, "WEBP") << QByteArray("webp") << QSize(40, 10);
        QTest::newRow("bmp") << flatPicture(5, 6, "BMP") << QByteArray("bmp") << QSize(5, 6);
        // Reading a header reports the size however large it is; refusing it is left to `decode`,
        // as the size limit rows show.
        QTest::newRow("huge png, header only") << pngHeaderOnly(100000, 100000) << QByteArray("png")
                                               << QSize(100000, 100000);
        QTest::newRow("text") << QByteArray("hello, not a picture\n") << QByteArray() << QSize();
        // The eight signature bytes name the format, but there is no size after them, so there is
        // no header to report.
        QTest::newRow("png signature alone") << QByteArray("\x89PNG\r\n\x1a\n", 8) << QByteArray() << QSize();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QSize();
    }
    void headers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        const auto header = PictureDecoder::readHeader(bytes);
        // An empty `format` column marks the rows where no header is expected.
        QCOMPARE(header.has_value(), !format.isEmpty());
        if (header) {
            QCOMPARE(header->format, format);
            QCOMPARE(header->size, size);
        }
    }

    void shownSizes_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("bound");
        // The aspect mode travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("shown");
        // The width decides: 1600 / 8192 is about 0.195, and 4096 times that is 800, well inside
        // the bound's 6400.
        QTest::newRow("fit, wide") << QSize(8192, 4096) << QSize(1600, 6400) << int(Qt::KeepAspectRatio) << QSize(1600, 800);
        // Covering takes the larger of the two factors: 1440 / 8192 beats 160 / 4096, so the
        // height becomes 720 and overhangs the strip.
        QTest::newRow("cover a strip") << QSize(8192, 4096) << QSize(1440, 160)
                                       << int(Qt::KeepAspectRatioByExpanding) << QSize(1440, 720);
        QTest::newRow("never enlarged") << QSize(40, 30) << QSize(1600, 1600) << int(Qt::KeepAspectRatio) << QSize(40, 30);
        // Covering 80x80 would need a factor of 1.6 for the height, which enlarges, so the natural
        // size stays.
        QTest::newRow("cover, already small enough") << QSize(100, 50) << QSize(80, 80)
                                                     << int(Qt::KeepAspectRatioByExpanding) << QSize(100, 50);
        // The factor is 1/160, which would leave 2 / 160 of a pixel in height; a side is held at
        // one pixel or more.
        QTest::newRow("a thin line keeps one pixel") << QSize(16000, 2) << QSize(100, 100) << int(Qt::KeepAspectRatio)
                                                     << QSize(100, 1);
        // A default QSize is invalid and stands for no bound at all.
        QTest::newRow("no bound") << QSize(300, 200) << QSize() << int(Qt::KeepAspectRatio) << QSize(300, 200);
    }
    void shownSizes()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, bound);
        QFETCH(int, mode);
        QFETCH(QSize, shown);
        QCOMPARE(PictureDecoder::shownSize(natural, bound, Qt::AspectRatioMode(mode)), shown);
    }

    // A picture past the limits is refused from its header: the data of these
    // could not even be decoded, or would take gigabytes.
    void sizeLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        // Large but within the limits: the 64x64 bound scales it by 1/128 to 64x32.
        QTest::newRow("8192x4096 bomb, decoded small") << blackPng(8192, 4096) << QSize(64, 32);
        // Only one pixel high, so its pixel count is small and the rule on a single side has to
        // catch it.
        QTest::newRow("one side past the limit") << blackPng(PictureDecoder::kMaxSide + 1, 1) << QSize();
        // 16000 x 16000 makes 256 million pixels.
        QTest::newRow("pixels past the limit") << pngHeaderOnly(16000, 16000) << QSize();
        QTest::newRow("100000 squared, header only") << pngHeaderOnly(100000, 100000) << QSize();
        QTest::newRow("not a picture") << QByteArray("GIF89a nope") << QSize();
    }
    void sizeLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        const QImage image = PictureDecoder::decode(bytes, QSize(64, 64), Qt::KeepAspectRatio);
        // An invalid `shown` size marks the rows that must give a null image.
        QCOMPARE(image.isNull(), !shown.isValid());
        if (!image.isNull())
            QCOMPARE(image.size(), shown);
    }

    // The bound is 200x200 throughout: 8000x6000 shrinks by 40 to 200x150, 1000x500 by 5 to
    // 200x100, and 20x10 already fits.
    void decodesToTheShownSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        // 48 megapixels: at full size past the reader's allocation limit.
        QTest::newRow("48 MP jpeg") << flatPicture(8000, 6000, "JPEG") << QSize(200, 150);
        QTest::newRow("webp") << flatPicture(1000, 500, "WEBP") << QSize(200, 100);
        QTest::newRow("small png stays") << flatPicture(20, 10, "PNG") << QSize(20, 10);
    }
    void decodesToTheShownSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        const QImage image = PictureDecoder::decode(bytes, QSize(200, 200), Qt::KeepAspectRatio);
        // This also catches a failed decode, since a null image has the size 0x0 and no row
        // expects that.
        QCOMPARE(image.size(), shown);
    }
};

ZLDK_TEST_GUILESS_MAIN(PictureDecoderTest)
#include "test_picture_decoder.moc"
