#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_editor_page.h"
#include "services/community/blog_detail_page_state.h"
#include "services/community/blog_editor_page_state.h"
#include "services/core/auth_store.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/markdown_view.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Every image format left in the document, by name.
QStringList imageNames(const QTextDocument *document)
{
    QStringList names;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

QString webBase()
{
    return QStringLiteral("https://") + FakePlatform::instance().webHost() + QStringLiteral("/");
}

} // namespace

class TestBlogPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void renderedSourceKeepsOrdinaryText();
    void hostileMarkdown_data();
    void hostileMarkdown();
    void importInPiecesMatchesOneImport_data();
    void importInPiecesMatchesOneImport();
    void importPiecesCutOnlyBetweenOwnBlocks();
    void wrapModeFollowsEachText();
    void imagesComeThroughTheFetcherScaled();
    void detailPageShowsPostAndHidesBlankContent();
    void editorPreviewAndColumn();

private:
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestBlogPages::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestBlogPages::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestBlogPages::renderedSourceKeepsOrdinaryText()
{
    const QString text = QStringLiteral("# T\n\n**b** and `c` [l](https://x.example)\n\n- a\n- b\n\n```\ncode ``` here\n```\n");
    QCOMPARE(MarkdownView::renderedSource(text, 0), text);
    QCOMPARE(MarkdownView::renderedSource(QStringLiteral("no end"), 0), QStringLiteral("no end"));
    // A paragraph of too many marks becomes code, its text unchanged; a list of
    // as many marks in its items stays a list.
    QString marks;
    for (int i = 0; i < 300; ++i)
        marks += QStringLiteral("**b** ");
    const QString fenced = MarkdownView::renderedSource(QStringLiteral("x\n\n") + marks + QStringLiteral("\n\ny"), 0);
    QVERIFY(fenced.contains(QStringLiteral("~~~\n") + marks + QStringLiteral("\n~~~\n")));
    QString list;
    for (int i = 0; i < 300; ++i)
        list += QStringLiteral("- **b** c\n");
    QCOMPARE(MarkdownView::renderedSource(list, 0), list);
    // A cut ends at a line end and says so.
    const QString cut = MarkdownView::renderedSource(QStringLiteral("aaaa\nbbbb\ncccc"), 12);
    QVERIFY(cut.startsWith(QStringLiteral("aaaa\nbbbb\n\n")));
    QVERIFY(cut.endsWith(QStringLiteral("（预览仅显示前 12 个字符）")));
}

void TestBlogPages::hostileMarkdown_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shownText");    // part of the plain text, or empty
    QTest::addColumn<int>("images");           // image formats expected in the document
    QTest::newRow("raw img") << "<img src=\"file:///dev/zero\"> after" << "<img src=\"file:///dev/zero\">" << 0;
    QTest::newRow("script") << "<script>alert(1)</script>" << "<script>alert(1)</script>" << 0;
    QTest::newRow("file image") << "![x](file:///etc/passwd)" << "" << 1;
    QTest::newRow("plain path image") << "![x](/dev/zero)" << "" << 1;
    QTest::newRow("qrc image") << "![x](qrc:/assets/icon.png) ![y](:/assets/api/hero.json)" << "" << 2;
    QTest::newRow("30 MB data image") << "![big](data:image/png;base64," + QString(30 * 1024 * 1024, QLatin1Char('A')) + ")"
                                      << "" << -1;
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("![i%1](https://127.0.0.1:1/%1.png)\n").arg(i);
    QTest::newRow("5000 images") << many << "" << -1;
    QTest::newRow("10000 nested quotes") << QString(10000, QLatin1Char('>')) + QStringLiteral(" deep") << "deep" << 0;
    QString fence = QStringLiteral("```\n");
    for (int i = 0; i < 2000; ++i)
        fence += QStringLiteral("line %1 <b>\n").arg(i);
    QTest::newRow("unclosed fence") << fence << "line 1999 <b>" << 0;
    QString big;
    while (big.size() < 2 * 1024 * 1024)
        big += QStringLiteral("段落 **粗体** `code` [链接](https://x.example) 和更多文字。\n\n");
    QTest::newRow("2 MB body") << big << "粗体" << 0;
    QString spans;
    while (spans.size() < 200000)
        spans += QStringLiteral("*a* ");
    QTest::newRow("one paragraph of 50000 spans") << spans << "*a*" << 0;
}

void TestBlogPages::hostileMarkdown()
{
    QFETCH(QString, markdown);
    QFETCH(QString, shownText);
    QFETCH(int, images);
    ImageFetcher fetcher;
    MarkdownView view;
    view.setMaxContentHeight(0);
    view.setMaxRenderedLength(BlogDetailPage::kMaxRenderedLength);
    view.setImageFetcher(&fetcher);
    view.resize(1080, 400);
    view.show();
    view.setMarkdownText(markdown);
    QTest::qWait(300);
    QVERIFY(view.height() > 0);
    if (!shownText.isEmpty())
        QVERIFY(view.toPlainText().contains(shownText));
    const QStringList names = imageNames(view.document());
    if (images >= 0)
        QCOMPARE(names.size(), images);
    // The document names no address: nothing in it can be loaded by itself,
    // and nothing arrived for what the fetcher refuses.
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QStringLiteral("zldk-md-image:")), qPrintable(name.left(80)));
    for (const QString &address : view.imageAddresses())
        QVERIFY(!view.document()->resource(QTextDocument::ImageResource, QUrl(address)).isValid());
    QCOMPARE(view.loadedImageCount(), 0);
    QVERIFY(!(view.textInteractionFlags() & Qt::LinksAccessibleByMouse));
}

namespace {

QString repeated(const QString &unit, int length)
{
    QString out;
    while (out.size() < length)
        out += unit;
    return out;
}

} // namespace

void TestBlogPages::importInPiecesMatchesOneImport_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<bool>("cut");   // whether the text is imported in more than one piece
    const QString section = QStringLiteral(
        "## 第 1 节\n\n说明 **粗体** `code` [链接](https://x.example)。\n\n| a | b |\n|---|---|\n| 1 | `2` |\n\n"
        "```python\nx = 1\n\n# 注释，不是标题\n\nprint(x)\n```\n\n![图](https://x.example/a.png)\n\n"
        "- 一\n- 二\n\n> 引用\n\n");
    QTest::newRow("sections with tables, code and images") << repeated(section, 60000) << true;
    QTest::newRow("tables without headings")
        << repeated(QStringLiteral("| x | y |\n|---|---|\n| 1 | 2 |\n\n段落\n\n"), 60000) << true;
    QTest::newRow("loose ordered list")
        << QStringLiteral("# 列表\n\n") + repeated(QStringLiteral("1. 项目 第一段\n\n   续写的段落\n\n"), 60000) << false;
    QTest::newRow("one long fence")
        << QStringLiteral("```\n") + repeated(QStringLiteral("line\n\n# not a heading\n\n| not | a table |\n\n"), 60000)
               + QStringLiteral("```\n\n后记\n")
        << true;
    QTest::newRow("tilde fence closed by a longer run")
        << repeated(QStringLiteral("~~~\n\n## in code\n\n~~~~\n\n## 标题\n\n文字\n\n"), 60000) << true;
    QTest::newRow("unclosed fence after sections")
        << repeated(QStringLiteral("## 标题\n\n文字\n\n"), 40000) + QStringLiteral("```\n\n## in code\n\n") << true;
    QTest::newRow("reference links")
        << repeated(QStringLiteral("## 标题\n\n见 [参考][r]。\n\n"), 60000) + QStringLiteral("\n[r]: https://x.example\n")
        << false;
    QTest::newRow("windows line ends") << repeated(QStringLiteral("## 标题\r\n\r\n| a |\r\n|---|\r\n| 1 |\r\n\r\n"), 60000)
                                       << true;
}

void TestBlogPages::importInPiecesMatchesOneImport()
{
    QFETCH(QString, markdown);
    QFETCH(bool, cut);
    QCOMPARE(MarkdownView::importPieces(markdown, MarkdownView::kImportPieceLength).size() > 1, cut);
    QTextDocument whole;
    whole.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                | QTextDocument::MarkdownNoHTML));
    QTextDocument pieces;
    MarkdownView::importMarkdown(&pieces, markdown);
    QCOMPARE(pieces.blockCount(), whole.blockCount());
    QCOMPARE(pieces.toPlainText(), whole.toPlainText());
    QCOMPARE(pieces.toHtml(), whole.toHtml());
}

void TestBlogPages::importPiecesCutOnlyBetweenOwnBlocks()
{
    const QString text = QStringLiteral("a\n\n- x\n\n- y\n\n3. z\n\n```\nq\n\nr\n```\n\n    indented\n\n> quote\n\n| t |\n");
    const QStringList pieces = MarkdownView::importPieces(text, 1);
    QCOMPARE(pieces.join(QString()), text);
    QCOMPARE(pieces, (QStringList{"a\n\n- x\n\n- y\n\n3. z\n\n", "```\nq\n\nr\n```\n\n    indented\n\n",
                                  "> quote\n\n| t |\n"}));
    QCOMPARE(MarkdownView::importPieces(text, 1000), QStringList{text});
}

void TestBlogPages::wrapModeFollowsEachText()
{
    MarkdownView view;
    view.setMaxContentHeight(0);
    view.resize(600, 300);
    const QString words = QStringLiteral("plain words that wrap at blanks\n\nmore words");
    const QString run = QStringLiteral("before\n\n") + QString(MarkdownView::kLongRun + 10, QLatin1Char('x'));
    for (const QString &text : {words, run, words, run}) {
        view.setMarkdownText(text);
        const auto expected = text == run ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        QCOMPARE(view.wordWrapMode(), expected);
        QCOMPARE(view.document()->defaultTextOption().wrapMode(), expected);
    }
    // Laid out at the wrap it was given: the run breaks within the column.
    QVERIFY(view.document()->idealWidth() <= view.viewport()->width());
}

void TestBlogPages::imagesComeThroughTheFetcherScaled()
{
    ImageFetcher fetcher;
    MarkdownView view;
    view.setMaxContentHeight(0);
    view.setImageFetcher(&fetcher);
    view.resize(200, 100);
    view.show();
    // The stand-in draws hero images 320 wide: wider than this column.
    view.setMarkdownText(QStringLiteral("![a](%1static/hero-a.png)\n\n![b](%1static/small.png)\n\n![c](file:///etc/passwd)")
                             .arg(webBase()));
    QTRY_COMPARE_WITH_TIMEOUT(view.loadedImageCount(), 2, 10000);
    QTest::qWait(50);
    QList<QTextImageFormat> formats;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                formats << it.fragment().charFormat().toImageFormat();
    QCOMPARE(formats.size(), 3);
    QVERIFY(formats[0].width() > 0 && formats[0].width() < 200);
    QCOMPARE(formats[1].width(), 96.0);
    QVERIFY(!formats[2].hasProperty(QTextFormat::ImageWidth));
    const int before = view.height();
    view.resize(900, 100);
    QTRY_COMPARE(int(view.document()->begin().begin().fragment().charFormat().toImageFormat().width()), 320);
    QVERIFY(view.height() != before);
    // Nothing went to the API host: images never carry the sign-in.
    for (const auto &r : FakePlatform::instance().requests("web"))
        QVERIFY(!r.hasHeader(QStringLiteral("Authorization")));
}

void TestBlogPages::detailPageShowsPostAndHidesBlankContent()
{
    ZeltoArticle a;
    a.id = QStringLiteral("post-missing");
    a.title = QStringLiteral("标题");
    a.author = QStringLiteral("demo");
    a.readTimeMin = 7;
    a.contentMd = QStringLiteral("  \n ");
    BlogDetailPage page(a, false, true);
    page.resize(1440, 900);
    page.show();
    QTRY_VERIFY(!page.state()->busy());
    QVERIFY(!page.markdownView()->isVisible());
    QStringList pills;
    for (QLabel *l : page.findChildren<QLabel *>(QStringLiteral("blogDetailPill")))
        pills << l->text();
    QCOMPARE(pills, (QStringList{"post-missing", "demo", "7 min"}));
    // Signed out: no edit, no delete.
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("blogDetailEdit"))->isVisible());
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("blogDetailDelete"))->isVisible());
    QCOMPARE(page.sideInset(), 180);
}

void TestBlogPages::editorPreviewAndColumn()
{
    ZeltoArticle a;
    a.id = QStringLiteral("post-1");
    a.contentMd = QStringLiteral("# 标题\n\n正文");
    BlogEditorPage page(a, false, true);
    page.resize(1099, 800);
    page.show();
    QTRY_COMPARE(page.columnLimit(), 0);
    page.resize(1100, 800);
    QTRY_COMPARE(page.columnLimit(), 1080);
    page.findChild<QPushButton *>(QStringLiteral("blogEditorPreviewTab"))->click();
    QVERIFY(page.state()->preview());
    QVERIFY(page.previewView()->isVisible() && !page.contentField()->isVisible());
    QVERIFY(page.previewView()->toPlainText().contains(QStringLiteral("正文")));
    page.findChild<QPushButton *>(QStringLiteral("blogEditorEditTab"))->click();
    QVERIFY(page.contentField()->isVisible());
    QCOMPARE(page.state()->contentMd, a.contentMd);
}

ZLDK_TEST_MAIN(TestBlogPages)
#include "test_blog_pages.moc"
