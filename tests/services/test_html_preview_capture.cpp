/*
 * Tests how incoming text, escape sequences included, becomes a captured HTML document and an
 * indented outline of its tags. Calls to capture() add to one buffer, from which the latest
 * complete document is taken; the result says whether that document changed. The static helpers
 * for searching, outlining, labelling, shortening and placing the box are also checked alone
 * against exact values.
 */
#include "services/workspace/html_preview_capture.h"
#include "test_support.h"

#include <QTest>

using namespace zl;

class TestHtmlPreviewCapture : public QObject {
    Q_OBJECT
private slots:
    void outlineExample();
    void documentSearch_data();
    void documentSearch();
    void captureAcrossLines();
    void outlineLimitsAndHostileInput();
    void labelsExcerptAndBox();
};

void TestHtmlPreviewCapture::outlineExample()
{
    HtmlPreviewCapture capture;
    QVERIFY(capture.capture(QStringLiteral("<!DOCTYPE html><html><head></head><body><div id='a' class='x y z'><br>"
                                           "<img src='p.png'/><p>t</p></div></body></html>")));
    // The document begins at the html tag, so the doctype before it is left out.
    QVERIFY(capture.document().startsWith(QStringLiteral("<html>")));
    // Void tags such as br and img take one line and do not deepen the indent. Text adds no line,
    // and a label shows at most two classes, so "x y z" ends at y.
    const QStringList expected{"<html>",       "  <head>",     "  </head>", "  <body>",
                               "    <div#a.x.y>", "      <br>",   "      <img>", "      <p>",
                               "      </p>",   "    </div>",    "  </body>", "</html>"};
    QCOMPARE(capture.outline(), expected);

    // A comment adds nothing; a stray closing tag adds its line only.
    QCOMPARE(HtmlPreviewCapture::buildOutline(QStringLiteral("<html><!-- <b> --></span><body></body></html>")),
             (QStringList{"<html>", "</span>", "  <body>", "  </body>", "</html>"}));
    // Text without tags gives this one message line, not an empty list.
    QCOMPARE(HtmlPreviewCapture::buildOutline(QStringLiteral("just text")),
             QStringList{QStringLiteral("(未解析出可视结构)")});
    // The doctype line has a fixed form whatever the source says, and it does not indent what
    // follows.
    QCOMPARE(HtmlPreviewCapture::buildOutline(QStringLiteral("<!doctype whatever><html>")),
             (QStringList{"<!DOCTYPE html>", "<html>"}));
}

void TestHtmlPreviewCapture::documentSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("document");
    QTest::newRow("plain") << "x <html><body>a</body></html> y" << "<html><body>a</body></html>";
    // Tags match in any case, but the text is returned as written.
    QTest::newRow("case kept") << "<HTML><HEAD></HEAD></Html>" << "<HTML><HEAD></HEAD></Html>";
    // A closed html element without a head or body does not count as a document.
    QTest::newRow("no body or head") << "<html><div></div></html>" << "";
    QTest::newRow("unterminated") << "<html><body>" << "";
    // Only the last opening is tried, so a document still being written hides the finished one
    // before it.
    QTest::newRow("newer opening hides older") << "<html><body></body></html>\n<html><body>" << "";
    QTest::newRow("latest of two") << "<html><body>1</body></html><html><body>2</body></html>"
                                   << "<html><body>2</body></html>";
    QTest::newRow("carriage returns dropped") << "<html>\r\n<body></body>\r\n</html>" << "<html>\n<body></body>\n</html>";
    // Lower-casing "İ" lengthens the text; positions must not drift.
    QTest::newRow("dotted capital before") << "İİabc<html><body>k</body></html>" << "<html><body>k</body></html>";
    QTest::newRow("escapes only") << "\x1B[31m\x1B[0m" << "";
}

void TestHtmlPreviewCapture::documentSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, document);
    QCOMPARE(HtmlPreviewCapture::extractLatestHtmlDocument(text), document);
}

void TestHtmlPreviewCapture::captureAcrossLines()
{
    HtmlPreviewCapture capture;
    // Escapes and blanks only: the buffer stays as it is.
    QVERIFY(!capture.capture(QStringLiteral("\x1B[1;32m  \x1B[0m\x1BM")));
    QVERIFY(capture.buffer().isEmpty());

    // Returns false while the document is incomplete, since the result is still empty as before.
    // Pieces are joined with a newline, which is why the expected document has line breaks.
    QVERIFY(!capture.capture(QStringLiteral("\x1B[32m<html>\x1B[0m")));
    QVERIFY(!capture.capture(QStringLiteral("<body>hi</body>")));
    QVERIFY(capture.document().isEmpty());
    QVERIFY(capture.capture(QStringLiteral("</html>")));
    QCOMPARE(capture.document(), QStringLiteral("<html>\n<body>hi</body>\n</html>"));
    // The same result again is no change.
    QVERIFY(!capture.capture(QStringLiteral("done")));
    // A newer opening without its end empties it.
    QVERIFY(capture.capture(QStringLiteral("<html><body>")));
    QVERIFY(capture.document().isEmpty());
    // The outline is cleared along with the document, so the two never disagree here.
    QVERIFY(capture.outline().isEmpty());

    // The buffer keeps its last 280000 characters.
    for (int i = 0; i < 30; ++i)
        capture.capture(QString(10000, QLatin1Char('x')));
    // Thirty pieces of 10000 make 300000 characters, 20000 over the limit, so the front must have
    // been cut.
    QCOMPARE(capture.buffer().size(), HtmlPreviewCapture::kBufferLimit);
}

void TestHtmlPreviewCapture::outlineLimitsAndHostileInput()
{
    QString many = QStringLiteral("<html><body>");
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral("<br>");
    many += QStringLiteral("</body></html>");
    const QStringList outline = HtmlPreviewCapture::buildOutline(many);
    // The source has 304 tags: 300 br plus the opening and closing html and body. The outline
    // stops after 260 lines and adds the "..." line.
    QCOMPARE(outline.size(), 261);
    QCOMPARE(outline.last(), QStringLiteral("..."));

    // 60000 unclosed comments: one pass, no hang.
    QString comments = QStringLiteral("<html><body>");
    for (int i = 0; i < 60000; ++i)
        comments += QStringLiteral("<!--");
    comments += QStringLiteral("<p></body></html>");
    const QStringList hostile = HtmlPreviewCapture::buildOutline(comments);
    QCOMPARE(hostile.first(), QStringLiteral("<html>"));
    // An unclosed comment must not swallow the rest: p is still found, at depth two under html and
    // body.
    QVERIFY(hostile.contains(QStringLiteral("    <p>")));
    const QString doctypes = QStringLiteral("<!DOCTYPE").repeated(60000);
    // Without a closing bracket none of these is a tag. Searching to the end of the text for each
    // one would take quadratic time.
    QCOMPARE(HtmlPreviewCapture::buildOutline(doctypes), QStringList{QStringLiteral("(未解析出可视结构)")});
    // A new "<" before the div is closed drops the div, so p stands at depth zero.
    QCOMPARE(HtmlPreviewCapture::buildOutline(QStringLiteral("<div a=\"1\" <p>")),
             QStringList{QStringLiteral("<p>")});
}

void TestHtmlPreviewCapture::labelsExcerptAndBox()
{
    // Attribute names match in any case and with spaces around "=". The id is trimmed, and classes
    // are split on runs of spaces before the first two are kept.
    QCOMPARE(HtmlPreviewCapture::formatTagLabel(QStringLiteral("<div ID = \" main \" CLASS='  a   b c'>"),
                                                QStringLiteral("div")),
             QStringLiteral("<div#main.a.b>"));
    // "id" after a hyphen still starts a word.
    QCOMPARE(HtmlPreviewCapture::formatTagLabel(QStringLiteral("<p data-id='x'>"), QStringLiteral("p")),
             QStringLiteral("<p#x>"));
    // In "grid" the letters "id" do not start a word, and a blank class adds no dot.
    QCOMPARE(HtmlPreviewCapture::formatTagLabel(QStringLiteral("<p grid='x' class=' '>"), QStringLiteral("p")),
             QStringLiteral("<p>"));

    // One character over the limit, so the cut and its marker appear; exactly 2200 comes back
    // unmarked.
    const QString source(2201, QLatin1Char('s'));
    QCOMPARE(HtmlPreviewCapture::sourceExcerpt(source), QString(2200, QLatin1Char('s')) + QStringLiteral("\n..."));
    QCOMPARE(HtmlPreviewCapture::sourceExcerpt(source.left(2200)), source.left(2200));

    // The box sits 14 right of and below the pointer.
    QCOMPARE(HtmlPreviewCapture::hoverBoxPosition({5, 5}, {1200, 800}), QPoint(19, 19));
    // Near the corner the box is pulled back to leave 440 by 330: 1200 - 440 = 760 and 800 - 330 =
    // 470.
    QCOMPARE(HtmlPreviewCapture::hoverBoxPosition({1190, 790}, {1200, 800}), QPoint(760, 470));
    // That limit would be negative in this window (300 - 440 = -140), so the minimum of 10 must
    // win.
    QCOMPARE(HtmlPreviewCapture::hoverBoxPosition({100, 100}, {300, 200}), QPoint(10, 10));
}

ZLDK_TEST_GUILESS_MAIN(TestHtmlPreviewCapture)
#include "test_html_preview_capture.moc"
