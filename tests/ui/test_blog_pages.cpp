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

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSignalSpy>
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
    // Images sit inline as fragments of a block, so the walk goes block by block and fragment by
    // fragment. Names come out in document order with repeats kept, because callers compare the
    // size of the list with an expected count.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

QString webBase()
{
    // The base ends in a slash, so callers append a path without a leading one, such as
    // static/small.png.
    return QStringLiteral("https://") + FakePlatform::instance().webHost() + QStringLiteral("/");
}

} // namespace

// Qt Test runs a slot ending in _data first and then its namesake once for each row it added. A
// row's values reach the test through QFETCH by column name, so a renamed column must be renamed
// in both slots.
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
    void importInPiecesMatchesOneImportOnEveryShape_data();
    void importInPiecesMatchesOneImportOnEveryShape();
    void importPiecesCutOnlyBetweenOwnBlocks_data();
    void importPiecesCutOnlyBetweenOwnBlocks();
    void framedImportMatchesOneImport_data();
    void framedImportMatchesOneImport();
    void newerTextDuringImportWins_data();
    void newerTextDuringImportWins();
    void wrapModeFollowsEachText();
    void heldHeightLastsUntilTheTextShows_data();
    void heldHeightLastsUntilTheTextShows();
    void shownTextIsLaidOutAtTheViewsWidth_data();
    void shownTextIsLaidOutAtTheViewsWidth();
    void imagesComeThroughTheFetcherScaled();
    void detailPageShowsPostAndHidesBlankContent();
    void detailPageDrawsOnlyWhatGrows_data();
    void detailPageDrawsOnlyWhatGrows();
    void editorPreviewAndColumn();

private:
    // Removed together with the test object, which keeps the path in ZLDK_KEY_DIR valid for as
    // long as tests run.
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
    // init() runs before each data row, not just once per test function, so a row does not start
    // with the requests or the data folder of the row before.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestBlogPages::renderedSourceKeepsOrdinaryText()
{
    // The backticks in the middle of the code line do not close the fence, because a closing fence
    // stands alone on its line. A limit of 0 means no cut, so the whole source has to come back as
    // it went in.
    const QString text = QStringLiteral("# T\n\n**b** and `c` [l](https://x.example)\n\n- a\n- b\n\n```\ncode ``` here\n```\n");
    QCOMPARE(MarkdownView::renderedSource(text, 0), text);
    QCOMPARE(MarkdownView::renderedSource(QStringLiteral("no end"), 0), QStringLiteral("no end"));
    // A paragraph of too many marks becomes code, its text unchanged; a list of
    // as many marks in its items stays a list.
    QString marks;
    // 300 repeats put 1200 asterisks into a single paragraph. The list below holds the same 1200,
    // but only four to an item, so marks must be counted per block and not over the whole text.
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
    // The two first lines with their line ends take 10 characters, so a limit of 12 falls after
    // the second c of the third line. The cut moves back to the end of the b line, and the notice
    // still names the limit of 12, not the 10 characters kept.
    QVERIFY(cut.startsWith(QStringLiteral("aaaa\nbbbb\n\n")));
    QVERIFY(cut.endsWith(QStringLiteral("（预览仅显示前 12 个字符）")));
}

void TestBlogPages::hostileMarkdown_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shownText");    // part of the plain text, or empty
    // A negative number leaves the count unchecked; the names of whatever images there are get
    // checked all the same.
    QTest::addColumn<int>("images");           // image formats expected in the document
    // Raw HTML has to come out as the characters that were typed, so the tag is expected in the
    // plain text and no image format comes of it.
    QTest::newRow("raw img") << "<img src=\"file:///dev/zero\"> after" << "<img src=\"file:///dev/zero\">" << 0;
    QTest::newRow("script") << "<script>alert(1)</script>" << "<script>alert(1)</script>" << 0;
    // An address the fetcher refuses still leaves its image format in the document. That is why
    // this row and the next two expect 1, 1 and 2 images although nothing is ever loaded for them.
    QTest::newRow("file image") << "![x](file:///etc/passwd)" << "" << 1;
    QTest::newRow("plain path image") << "![x](/dev/zero)" << "" << 1;
    QTest::newRow("qrc image") << "![x](qrc:/assets/icon.png) ![y](:/assets/api/hero.json)" << "" << 2;
    QTest::newRow("30 MB data image") << "![big](data:image/png;base64," + QString(30 * 1024 * 1024, QLatin1Char('A')) + ")"
                                      << "" << -1;
    QString many;
    // The lines end in single newlines, so all 5000 images belong to one paragraph. One arg() call
    // fills both places marked %1, which gives each image its own address; the test needs none of
    // them to load.
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("![i%1](https://127.0.0.1:1/%1.png)\n").arg(i);
    QTest::newRow("5000 images") << many << "" << -1;
    // Each mark opens one more quote level, so the importer and the layout meet a nesting 10000
    // deep and the word at the bottom must still be shown.
    QTest::newRow("10000 nested quotes") << QString(10000, QLatin1Char('>')) + QStringLiteral(" deep") << "deep" << 0;
    QString fence = QStringLiteral("```\n");
    // An unclosed fence runs to the end of the text. Counting starts at 0, so the last of the 2000
    // lines is number 1999, and finding it shows that the code was kept to its end.
    for (int i = 0; i < 2000; ++i)
        fence += QStringLiteral("line %1 <b>\n").arg(i);
    QTest::newRow("unclosed fence") << fence << "line 1999 <b>" << 0;
    QString big;
    // The size counts UTF-16 units, so this is over two million characters and more than that in
    // UTF-8 bytes. The expected word already stands in the first paragraph and is found even when
    // the view cuts the text at its rendered length.
    while (big.size() < 2 * 1024 * 1024)
        big += QStringLiteral("段落 **粗体** `code` [链接](https://x.example) 和更多文字。\n\n");
    QTest::newRow("2 MB body") << big << "粗体" << 0;
    QString spans;
    // Four characters a unit make 50000 spans in one paragraph. Finding the asterisks in the plain
    // text means that the paragraph was shown as code, by the rule for too many marks, and not
    // parsed into spans.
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
    // As the detail page holds it: as tall as its text, in a scroll area.
    QScrollArea scroll;
    // The scroll area takes ownership in setWidget() and deletes the view with itself. The fetcher
    // is declared before both, so it is destroyed after the view that holds its address.
    auto &view = *new MarkdownView;
    view.setMaxContentHeight(0);
    view.setMaxRenderedLength(BlogDetailPage::kMaxRenderedLength);
    view.setImageFetcher(&fetcher);
    scroll.setWidgetResizable(true);
    scroll.setWidget(&view);
    scroll.resize(1080, 400);
    scroll.show();
    view.setMarkdownText(markdown);
    QTRY_VERIFY_WITH_TIMEOUT(!view.importing(), 30000);
    // The checks below are largely about things that must not happen. Right after the import they
    // could pass just because a fetch had no time to answer, so the event loop runs on for a while
    // first.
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
    // The view keeps the real addresses apart, while the document holds only keys with its own
    // prefix. A resource found under a real address would mean that the document had loaded or
    // stored it by itself.
    for (const QString &address : view.imageAddresses())
        QVERIFY(!view.document()->resource(QTextDocument::ImageResource, QUrl(address)).isValid());
    QCOMPARE(view.loadedImageCount(), 0);
    QVERIFY(!(view.textInteractionFlags() & Qt::LinksAccessibleByMouse));
}

namespace {

// Whole units are added until the length is reached, so the result may run over by less than one
// unit and no block is cut in half. For example, a two-character line repeated to 40000 gives
// 20000 lines. The unit must not be empty, or the loop would not end.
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
    // The continued paragraphs are indented and so belong to their items, which makes everything
    // after the heading one list. A cut inside it would start a new list, so the text stays whole
    // however long it is.
    QTest::newRow("loose ordered list")
        << QStringLiteral("# 列表\n\n") + repeated(QStringLiteral("1. 项目 第一段\n\n   续写的段落\n\n"), 60000) << false;
    QTest::newRow("a list first")
        << QStringLiteral("- 第一项\n- 第二项\n\n") + repeated(QStringLiteral("## 标题\n\n文字\n\n"), 40000) << true;
    // The heading and table lines inside the fence are code. The one place left to cut is behind
    // the closing fence, before the last paragraph.
    QTest::newRow("one long fence")
        << QStringLiteral("```\n") + repeated(QStringLiteral("line\n\n# not a heading\n\n| not | a table |\n\n"), 60000)
               + QStringLiteral("```\n\n后记\n")
        << true;
    // A fence is closed by a run at least as long as the one that opened it, so four tildes end
    // the block opened by three. Were they taken for a new opening, the headings after them would
    // count as code.
    QTest::newRow("tilde fence closed by a longer run")
        << repeated(QStringLiteral("~~~\n\n## in code\n\n~~~~\n\n## 标题\n\n文字\n\n"), 60000) << true;
    QTest::newRow("unclosed fence after sections")
        << repeated(QStringLiteral("## 标题\n\n文字\n\n"), 40000) + QStringLiteral("```\n\n## in code\n\n") << true;
    // The definition at the very end serves links anywhere above it. A piece imported without it
    // would show the brackets as text, so such a document is not cut at all.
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
    // Asked first so that a row cannot pass merely because its text was imported whole: a row
    // expecting a cut fails when there is just one piece, and the other way round.
    QCOMPARE(MarkdownView::importPieces(markdown, MarkdownView::kImportPieceLength).size() > 1, cut);
    QTextDocument whole;
    // The reference result comes from Qt's own import. Its features must match those
    // importMarkdown() uses, or the documents would differ by dialect and not by where the text
    // was cut.
    whole.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                | QTextDocument::MarkdownNoHTML));
    QTextDocument pieces;
    MarkdownView::importMarkdown(&pieces, markdown);
    // From coarse to fine: a lost or doubled block shows in the count, changed words in the plain
    // text, and wrong formats, lists or tables in the HTML.
    QCOMPARE(pieces.blockCount(), whole.blockCount());
    QCOMPARE(pieces.toPlainText(), whole.toPlainText());
    QCOMPARE(pieces.toHtml(), whole.toHtml());
}

namespace {

// One of each kind of block, and the shapes near their edges: fences of both
// kinds and several lengths, indented and lazy lines, nested lists and quotes,
// setext headings, tables, link references, raw HTML and empty blocks.
const QStringList &markdownShapes()
{
    // Built once and handed out by reference. The mixes pick shapes by index and by the size of
    // this list, so adding or moving an entry also changes the mixes made from the fixed seed. The
    // pair rows grow with the square of the number of entries.
    static const QStringList shapes = {
        "para one", "para *em* two\nlazy line", "中文段落。", "  two-space para", "   three-space para",
        "# Heading", "## H2 ##", "###### six", "####### seven", "  # indented heading", "#\tTab heading", "#", "# #",
        "Setext\n===", "Setext2\n---", "Title\n=====\nnext", "para\n***",
        "---", "***", "___", "* * *", "- - -", "_ _ _",
        "- a\n- b", "- a\n\n- b", "* x\n  cont", "+ y", "1. one\n2. two", "1) p", "3. three", "10. ten", "- a\nlazy",
        "- a\n\n  para in item", "- [ ] task", "-\n  empty item", "- a\n- \n- c", "* ", "1. ", "-", "1.", "-\ttab item",
        "1.\tTab item", "- # c", "- > q", "- - x", "- ```\n  code\n  ```", "- | t |", "1. # h", "-     code", "- ***",
        "> > - x", "- # c\n`x", "* [link](x) item", "- **bold** item", "- `code` item", "- ~~~\n  x\n  ~~~", "- <b>",
        "> # h", "> ## quoted heading\n> text", "  - indented list", "- a\n  - b\n    - c", "1. a\n   1. b", "para\n- interrupt", "para\n1. no\n2. x",
        "> quote", "> q1\nlazy q", "> - list in quote", ">\n> multi\n>", "> ```\n> code\n> ```", "> > nested",
        "> a\n>\n> > b", ">", "> ", "   > indented quote", "- a\n\n  > q in item",
        "```\ncode\n```", "```python\nx=1\n\ny\n```", "~~~\nt\n~~~", "````\n```\nin\n````", "```\nunclosed",
        "~~~~\nx\n~~~", "``` a`b\nnot fence", "`````\nx\n`````", "``\nnot fence\n``", "~~~~~~ info\nx\n~~~~~~", "```",
        "~~~", "- a\n  ```\n  code\n\n  ```",
        "    indented code", "    ind\n\n    more", "\tTabbed code", "a\n    b", "    ",
        "| a | b |\n|---|---|\n| 1 | 2 |", "a | b\n--|--\n1 | 2", "| t |", "| a |\n|:-:|\n| b |",
        "text with `code` and [link](https://x.example) ![img](https://x.example/a.png)", "**bold\nacross**", "*open",
        "[link\n\nbroken](x)", "line with two spaces  \nbreak", "line\\\nbackslash", "&amp; entity", "\\# not heading",
        "#no heading", "[x]: https://ref.example", "see [x] and [y][]", "[^1]: foot",
        "<div>\nhtml\n</div>", "<!-- comment\n\nstill -->", "<pre>\n\npre\n</pre>", "<script>\n\nx\n</script>",
        "<https://auto.example>", "Term\n: def", "www.example.com", "~~strike~~",
    };
    return shapes;
}

// The importer's document as it would be drawn: block by block, with formats.
void compareDocuments(const QString &markdown, int pieceLength)
{
    QTextDocument whole;
    whole.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                | QTextDocument::MarkdownNoHTML));
    QTextDocument pieces;
    MarkdownView::importMarkdown(&pieces, markdown, pieceLength);
    // The HTML carries text as well as formats, so together with the block count it stands for the
    // whole document. The pieces are worked out again only after a difference, to be printed with
    // it.
    if (pieces.blockCount() != whole.blockCount() || pieces.toHtml() != whole.toHtml()) {
        const QStringList cut = MarkdownView::importPieces(markdown, pieceLength);
        // QFAIL returns from this helper alone, so a caller that loops has to ask
        // QTest::currentTestFailed() itself. The Markdown and the pieces go in through one arg()
        // call, because separate calls would take a percent sign with a digit in the Markdown for
        // a place to fill.
        QFAIL(qPrintable(QStringLiteral("pieced import differs (%1 vs %2 blocks) for:\n%3\n-- cut as:\n[[%4]]")
                             .arg(pieces.blockCount())
                             .arg(whole.blockCount())
                             .arg(markdown, cut.join(QStringLiteral("]]\n[[")))));
    }
}

} // namespace

void TestBlogPages::importInPiecesMatchesOneImportOnEveryShape_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("windowsLineEnds");
    // Just the rows with a plain blank line and with a single newline go through all pairs; the
    // others run the seeded mixes alone, which keeps the run time down.
    QTest::addColumn<bool>("everyPair");   // every shape beside every other, or mixes only
    QTest::newRow("blank line") << QStringLiteral("\n\n") << false << true;
    QTest::newRow("no blank line") << QStringLiteral("\n") << false << true;
    QTest::newRow("blank line with a space") << QStringLiteral("\n \n") << false << false;
    QTest::newRow("two blank lines") << QStringLiteral("\n\n\n") << false << false;
    QTest::newRow("windows line ends") << QStringLiteral("\n\n") << true << false;
}

void TestBlogPages::importInPiecesMatchesOneImportOnEveryShape()
{
    QFETCH(QString, separator);
    QFETCH(bool, windowsLineEnds);
    QFETCH(bool, everyPair);
    const auto check = [&](QString text) {
        // Replaced in the finished text, so line ends inside a shape change along with those
        // between shapes.
        if (windowsLineEnds)
            text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        // Pieces of one character: every place the rule allows is cut.
        compareDocuments(text, 1);
    };
    const QStringList &shapes = markdownShapes();
    // Every shape before and after every other, between paragraphs.
    for (const QString &first : everyPair ? shapes : QStringList()) {
        for (const QString &second : shapes) {
            // The first shape always follows a blank line, while the closing paragraph is joined
            // by the row's own separator. With a single newline it can therefore be drawn into the
            // second shape, as a lazy line of a quote or a list item is.
            check(QStringLiteral("Intro\n\n") + first + separator + second + separator + QStringLiteral("Outro\n"));
            // Stops at the first difference; going on would print a report for each further pair
            // that suffers from the same cause.
            if (QTest::currentTestFailed())
                return;
        }
    }
    // Longer mixes, the same every run.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 600; ++round) {
        QString text;
        // bounded(18) gives 0 to 17, so a mix has 3 to 20 shapes.
        const int count = 3 + int(random.bounded(18));
        for (int i = 0; i < count; ++i) {
            text += shapes.at(int(random.bounded(int(shapes.size()))));
            // Now and then a carriage return alone, which ends a line as well.
            const int joint = int(random.bounded(round % 10 == 0 ? 6 : 3));
            // In most rounds joint is 0 to 2: a third of the joints are single newlines and the
            // rest use the row's separator. In every tenth round, 60 of the 600, it is 0 to 5, and
            // only there can 5 come up and put in the lone carriage return.
            text += joint == 0 ? QStringLiteral("\n") : joint == 5 ? QStringLiteral("\r") : separator;
        }
        check(text);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestBlogPages::importPiecesCutOnlyBetweenOwnBlocks_data()
{
    QTest::addColumn<QString>("text");
    // Joined together, the pieces give the text back unchanged. The blank line at a cut stays with
    // the piece before it.
    QTest::addColumn<QStringList>("pieces");
    // Four pieces: cuts fall before b, the heading c, and d. The list after a, the fence after b,
    // the quote after c and the table after d are not cut off, because a piece opens with a
    // paragraph or a heading.
    QTest::newRow("before paragraphs and headings after settled blocks")
        << QStringLiteral("a\n\n- x\n\n- y\n\n3. z\n\nb\n\n```\nq\n\nr\n```\n\n## c\n\n> quote\n\nd\n\n| t |\n")
        << QStringList{"a\n\n- x\n\n- y\n\n3. z\n\n", "b\n\n```\nq\n\nr\n```\n\n", "## c\n\n> quote\n\n", "d\n\n| t |\n"};
    QTest::newRow("never before code, quotes, lists, tables or breaks")
        << QStringLiteral("a\n\n    indented\n\n> q\n\n- l\n\n| t |\n\n___\n\n~~~\nx\n~~~\n")
        << QStringList{"a\n\n    indented\n\n> q\n\n- l\n\n| t |\n\n___\n\n~~~\nx\n~~~\n"};
    // The paragraphs b, c and d would each open a piece if a block with text stood before them.
    // Here an empty heading, an empty quote and an empty fence come before, so the text stays in
    // one piece.
    QTest::newRow("not after a block of marks alone")
        << QStringLiteral("a\n\n#\n\nb\n\n> \n\nc\n\n```\n```\n\nd\n")
        << QStringList{"a\n\n#\n\nb\n\n> \n\nc\n\n```\n```\n\nd\n"};
    QTest::newRow("inside a fence blank lines do not count")
        << QStringLiteral("```\na\n\nb\n```\n\nc\n") << QStringList{"```\na\n\nb\n```\n\n", "c\n"};
    // The effect reaches backwards too: b stands well before the empty item, and yet no cut is
    // made in front of it.
    QTest::newRow("an empty list item keeps the text whole")
        << QStringLiteral("a\n\nb\n\n-\n\nc\n") << QStringList{"a\n\nb\n\n-\n\nc\n"};
    QTest::newRow("so does an item that opens with a heading")
        << QStringLiteral("a\n\n- # b\n\nc\n") << QStringList{"a\n\n- # b\n\nc\n"};
    // The counterpart of the two rows above: an item that begins with text, even bold text, lets
    // the paragraph after the list open a new piece.
    QTest::newRow("an item that opens with text is cut after")
        << QStringLiteral("a\n\n- **b** c\n\nd\n") << QStringList{"a\n\n- **b** c\n\n", "d\n"};
    QTest::newRow("a table ended by a paragraph keeps the text whole")
        << QStringLiteral("a\n\n| t |\n|---|\nb\n\nc\n") << QStringList{"a\n\n| t |\n|---|\nb\n\nc\n"};
    QTest::newRow("a link reference keeps the text whole")
        << QStringLiteral("a\n\nb [r]\n\n[r]: https://x.example\n") << QStringList{"a\n\nb [r]\n\n[r]: https://x.example\n"};
    QTest::newRow("a carriage return alone keeps the text whole")
        << QStringLiteral("a\r\n\r\nb\r\n\n\r```\r\nc\r\n\r\nd\r\n```\r\n\r\ne\r\n")
        << QStringList{"a\r\n\r\nb\r\n\n\r```\r\nc\r\n\r\nd\r\n```\r\n\r\ne\r\n"};
    // Here the doubt holds only from the fence onwards. The cut before b stays, while e is no
    // longer split off; the rows that keep a text whole give up the earlier cuts as well.
    QTest::newRow("nothing after a fence closed with a tab is cut")
        << QStringLiteral("a\n\nb\n\n```\nc\n\nd\n```\t\n\ne\n") << QStringList{"a\n\n", "b\n\n```\nc\n\nd\n```\t\n\ne\n"};
    // The delimiter row below turns b from a paragraph into a table header, so no cut may fall
    // before it. This can be told only by looking at the following line.
    QTest::newRow("not before a table whose header row holds no bar")
        << QStringLiteral("a\n\nb\n|---|---|\n| 1 | 2 |\n\nc\n") << QStringList{"a\n\nb\n|---|---|\n| 1 | 2 |\n\n", "c\n"};
    QTest::newRow("nothing after an indented fence is cut")
        << QStringLiteral("a\n\nb\n\n- c\n\n  ```\nd\n\n```\n\ne\n\n```\n")
        << QStringList{"a\n\n", "b\n\n- c\n\n  ```\nd\n\n```\n\ne\n\n```\n"};
    QTest::newRow("nothing after a fence behind a tab is cut")
        << QStringLiteral("a\n\nb\n\nc\n\t```\nd\n\ne\n") << QStringList{"a\n\n", "b\n\n", "c\n\t```\nd\n\ne\n"};
    QTest::newRow("nothing after raw HTML is cut")
        << QStringLiteral("a\n\nb\n\n<pre>\n\nc\n\nd\n") << QStringList{"a\n\n", "b\n\n<pre>\n\nc\n\nd\n"};
}

void TestBlogPages::importPiecesCutOnlyBetweenOwnBlocks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(MarkdownView::importPieces(text, 1), pieces);
    // The length sets how much a piece gathers before a cut is looked for. At the full size of the
    // text nothing is split, even where length 1 gives four pieces.
    QCOMPARE(MarkdownView::importPieces(text, int(text.size())), QStringList{text});
    // The expected pieces state the rule; this shows that cutting by it leaves the imported
    // document the same.
    compareDocuments(text, 1);
}

namespace {

QString pngAddress(int index)
{
    // The width differs for each index, so the encoded bytes and with them the address differ too,
    // even when the hue repeats after nine steps. Index 7, for example, is 67 wide with hue 280.
    // As data addresses, the images need no server.
    QImage image(60 + index, 30, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 40) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A long post as the detail page shows it: as tall as its text, in a
// scroll area, its images fetched.
struct PostView {
    // The order of the members matters. The fetcher is declared first and so destroyed last, after
    // the scroll area has deleted the view it owns. The view member is only a reference and frees
    // nothing.
    ImageFetcher fetcher;
    QScrollArea scroll;
    MarkdownView &view = *new MarkdownView;

    explicit PostView(bool inFrames)
    {
        // Chosen before any text is set. With true a long text comes in over several turns of the
        // event loop; with false setMarkdownText() has finished the import when it returns.
        view.setImportInFrames(inFrames);
        view.setMaxContentHeight(0);
        view.setMaxRenderedLength(BlogDetailPage::kMaxRenderedLength);
        view.setLineHeight(160);
        view.setImageFetcher(&fetcher);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidgetResizable(true);
        // Always shown, so that the column keeps its width when the growing text starts to
        // overflow. A bar appearing midway would narrow the column, wrap the text anew and change
        // the height being compared.
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll.setWidget(&view);
        scroll.resize(700, 400);
        scroll.show();
    }
};

void compareShown(MarkdownView &framed, MarkdownView &whole)
{
    // Image sizes enter the HTML and the height, so both views must have the same number of images
    // before anything is compared. The short wait after it leaves time for the layout that follows
    // the last image.
    QTRY_COMPARE_WITH_TIMEOUT(framed.loadedImageCount(), whole.loadedImageCount(), 10000);
    QTest::qWait(20);
    QCOMPARE(framed.document()->blockCount(), whole.document()->blockCount());
    QCOMPARE(framed.toPlainText(), whole.toPlainText());
    QCOMPARE(framed.document()->toMarkdown(), whole.document()->toMarkdown());
    // Formats too, image keys and the sizes the images were placed at.
    QCOMPARE(framed.document()->toHtml(), whole.document()->toHtml());
    QCOMPARE(framed.imageAddresses(), whole.imageAddresses());
    QCOMPARE(framed.document()->defaultTextOption().wrapMode(), whole.document()->defaultTextOption().wrapMode());
    QCOMPARE(framed.wordWrapMode(), whole.wordWrapMode());
    QCOMPARE(framed.height(), whole.height());
}

} // namespace

void TestBlogPages::framedImportMatchesOneImport_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("images");
    QString post;
    for (int i = 0; post.size() < 120000; ++i) {
        post += QStringLiteral("## 第 %1 节\n\n说明 **粗体** `code` [链接](https://x.example)。\n\n| a | b |\n|---|---|\n| %1 | `2` |\n\n")
                    .arg(i);
        // Section 0 brings the first image and each 40th section one more, numbered i / 40. No two
        // share an address, so the number of image marks in the text is also the number of loads
        // the test waits for.
        if (i % 40 == 0)
            post += QStringLiteral("![图](%1)\n\n").arg(pngAddress(i / 40));
        post += QStringLiteral("```python\nx = %1\n\n# 注释\n```\n\n- 一\n- 二\n\n> 引用\n\n1. 甲\n2. 乙\n\n").arg(i);
    }
    QTest::newRow("tables, lists, code and images") << post << int(post.count(QStringLiteral("![图]")));
    QTest::newRow("a list first and one long fence")
        << QStringLiteral("- 第一项\n- 第二项\n\n```\n") + repeated(QStringLiteral("line\n\n# not a heading\n\n"), 30000)
               + QStringLiteral("```\n\n") + repeated(QStringLiteral("## 标题\n\n文字\n\n"), 30000)
        << 0;
    // The wrap a later piece asks for holds for the whole text.
    QTest::newRow("a long run far in")
        << repeated(QStringLiteral("## 标题\n\n文字 words\n\n"), 40000) + QStringLiteral("尾声\n\n")
               + QString(MarkdownView::kLongRun + 10, QLatin1Char('x'))
        << 0;
    // One piece to the importer, laid out by parts cut between its blocks.
    QTest::newRow("thousands of one-character lines")
        << QStringLiteral("前言\n\n") + repeated(QStringLiteral("a\n"), 40000) + QStringLiteral("\n后记\n") << 0;
    QTest::newRow("a table of thousands of rows between code")
        << QStringLiteral("```\n") + repeated(QStringLiteral("x = 1\n"), 20000) + QStringLiteral("```\n\n| a |\n|---|\n")
               + repeated(QStringLiteral("| 5 |\n"), 9700)
        << 0;
    QTest::newRow("code in a list item")
        << QStringLiteral("1. 第一项\n\n   ```\n") + repeated(QStringLiteral("   code\n"), 30000)
               + QStringLiteral("   ```\n2. 第二项\n")
        << 0;
    QString referenced = QStringLiteral("见 [参考][r]。\n\n");
    for (int i = 0; referenced.size() < 60000; ++i) {
        referenced += QStringLiteral("## 第 %1 节\n\n段落 %1\n\n- 一\n- 二\n\n").arg(i);
        if (i % 50 == 0)
            referenced += QStringLiteral("![图](%1)\n\n").arg(pngAddress(i / 50));
    }
    // This one line keeps the importer from cutting the text, so a document with headings, lists
    // and images reaches the view as one piece.
    referenced += QStringLiteral("[r]: https://x.example\n");
    QTest::newRow("a link reference, headings, lists and images")
        << referenced << int(referenced.count(QStringLiteral("![图]")));
    // At least 5000 characters beyond the limit, so both views have to cut at the same place and
    // add the same notice.
    QTest::newRow("cut at the rendered length")
        << repeated(QStringLiteral("段落 **粗体** 和更多文字。\n\n"), BlogDetailPage::kMaxRenderedLength + 5000) << 0;
}

void TestBlogPages::framedImportMatchesOneImport()
{
    QFETCH(QString, markdown);
    QFETCH(int, images);
    PostView framed(true);
    PostView whole(false);
    QSignalSpy finished(&framed.view, &MarkdownView::importFinished);
    framed.view.setMarkdownText(markdown);
    // Each row has to be long enough for this to hold: a short text is finished inside
    // setMarkdownText() even when importing in frames is on, and importFinished would then not
    // come.
    QVERIFY(framed.view.importing());
    QCOMPARE(framed.view.markdownText(), markdown);
    whole.view.setMarkdownText(markdown);
    QVERIFY(!whole.view.importing());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!framed.view.importing());
    QTRY_COMPARE_WITH_TIMEOUT(whole.view.loadedImageCount(), images, 10000);
    compareShown(framed.view, whole.view);
    // The same text again starts nothing.
    framed.view.setMarkdownText(markdown);
    QVERIFY(!framed.view.importing());
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
}

void TestBlogPages::newerTextDuringImportWins_data()
{
    QTest::addColumn<bool>("newerIsLong");
    QTest::addColumn<bool>("afterFirstPiece");   // the older text already shows its start
    QTest::newRow("long, at once") << true << false;
    QTest::newRow("long, once the older shows") << true << true;
    QTest::newRow("short, at once") << false << false;
    QTest::newRow("short, once the older shows") << false << true;
}

void TestBlogPages::newerTextDuringImportWins()
{
    QFETCH(bool, newerIsLong);
    QFETCH(bool, afterFirstPiece);
    QString older;
    // The first arg() fills each %1 with the section number, the second then fills %2. The images
    // take turns among the indexes 0 to 2, so index 7 in the newer text cannot be mistaken for one
    // of them.
    for (int i = 0; older.size() < 200000; ++i)
        older += QStringLiteral("## 旧 %1\n\n旧文字\n\n| a |\n|---|\n| %1 |\n\n![旧](%2)\n\n").arg(i).arg(pngAddress(i % 3));
    const QString newer = newerIsLong ? repeated(QStringLiteral("## 新\n\n新文字 ![新](%1)\n\n").arg(pngAddress(7)), 60000)
                                      : QStringLiteral("新文字 ![新](%1)").arg(pngAddress(7));
    PostView framed(true);
    PostView whole(false);
    // As many texts before it as the other had, so that image keys match.
    whole.view.setMarkdownText(QStringLiteral("x"));
    QSignalSpy finished(&framed.view, &MarkdownView::importFinished);
    framed.view.setMarkdownText(older);
    if (afterFirstPiece)
        QTRY_VERIFY(framed.view.toPlainText().startsWith(QStringLiteral("旧 0")));
    framed.view.setMarkdownText(newer);
    whole.view.setMarkdownText(newer);
    QCOMPARE(framed.view.markdownText(), newer);
    // A long newer text starts an import of its own, while a short one is shown at once and ends
    // the import that was running.
    QCOMPARE(framed.view.importing(), newerIsLong);
    if (newerIsLong)
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // Whatever of the older text was still coming is dropped.
    QTest::qWait(300);
    // The older import must not report its end. One signal is expected for a long newer text and
    // none for a short one, since a text shown at once does not signal.
    QCOMPARE(finished.size(), newerIsLong ? 1 : 0);
    QVERIFY(!framed.view.toPlainText().contains(QStringLiteral("旧")));
    QVERIFY(!framed.view.imageAddresses().contains(pngAddress(0)));
    // A view fetches no more than kMaxFetchedImages images, so with more addresses than that,
    // waiting for all of them would run into the timeout.
    const int fetched = std::min(int(whole.view.imageAddresses().size()), MarkdownView::kMaxFetchedImages);
    QTRY_COMPARE_WITH_TIMEOUT(whole.view.loadedImageCount(), fetched, 10000);
    compareShown(framed.view, whole.view);

    // A view that goes during its import leaves nothing behind to run.
    {
        // Imports in frames without being told to, so that is the default. Nothing is compared
        // after the block: a late step reaching into the destroyed view would show as a crash
        // during the wait.
        MarkdownView going;
        going.setMarkdownText(older);
        QVERIFY(going.importing());
    }
    QTest::qWait(200);
}

// A list gives a text its estimated room before the text is in: the view
// keeps that room through resizes and the import, and takes its own height
// once the text shows.
void TestBlogPages::heldHeightLastsUntilTheTextShows_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("imported on the worker") << repeated(QStringLiteral("- 一项\n"), 6000);
    QTest::newRow("short, at once") << QStringLiteral("一段文字。");
    // No text will ever show here, yet setting it has to end the hold just the same.
    QTest::newRow("empty") << QString();
}

void TestBlogPages::heldHeightLastsUntilTheTextShows()
{
    QFETCH(QString, markdown);
    PostView held(true);
    PostView free(true);
    // A resizable scroll area would set the view's size itself; switched off, the width and height
    // are changed by this test alone.
    held.scroll.setWidgetResizable(false);
    held.view.resize(660, 100);
    held.view.holdHeight(5000);
    QCOMPARE(held.view.height(), 5000);
    // A change of width normally makes the view fit its height to the text again, which here must
    // not undo the hold.
    held.view.resize(600, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(held.view.height(), 5000);
    held.view.setMarkdownText(markdown);
    free.view.setMarkdownText(markdown);
    if (held.view.importing()) {
        QCOMPARE(held.view.height(), 5000);
        held.view.resize(660, 5000);
        QCOMPARE(held.view.height(), 5000);
    }
    // Height depends on the width the text wraps at, so both views get the same width before their
    // heights are compared.
    held.view.resize(free.view.width(), held.view.height());
    QTRY_VERIFY_WITH_TIMEOUT(!held.view.importing() && !free.view.importing(), 30000);
    QTRY_COMPARE(held.view.height(), free.view.height());
    // Guards the comparison above: if the text happened to be 5000 tall by itself, equal heights
    // would not show that the hold had ended.
    QVERIFY(free.view.height() != 5000);
}

void TestBlogPages::wrapModeFollowsEachText()
{
    MarkdownView view;
    view.setMaxContentHeight(0);
    view.resize(600, 300);
    const QString words = QStringLiteral("plain words that wrap at blanks\n\nmore words");
    const QString run = QStringLiteral("before\n\n") + QString(MarkdownView::kLongRun + 10, QLatin1Char('x'));
    // Each text comes twice, so the mode has to change in both directions and a long run must not
    // leave its mode behind for the words after it.
    for (const QString &text : {words, run, words, run}) {
        view.setMarkdownText(text);
        const auto expected = text == run ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        QCOMPARE(view.wordWrapMode(), expected);
        // The widget and its document each hold a wrap mode, and the layout goes by the
        // document's, so both are checked.
        QCOMPARE(view.document()->defaultTextOption().wrapMode(), expected);
    }
    // Laid out at the wrap it was given: the run breaks within the column.
    QVERIFY(view.document()->idealWidth() <= view.viewport()->width());
}

void TestBlogPages::shownTextIsLaidOutAtTheViewsWidth_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("words that wrap") << repeated(QStringLiteral("plain words that wrap at blanks "), 200);
    // About 13000 characters on a single line of code, with blanks between them, so it is long
    // without holding one unbroken run.
    QTest::newRow("one long code line") << QStringLiteral("~~~\n") + repeated(QStringLiteral("1. "), 13000) + QStringLiteral("\n~~~\n");
    QTest::newRow("a long run") << QString(MarkdownView::kLongRun + 10, QLatin1Char('x'));
    QTest::newRow("heading, table, list")
        << QStringLiteral("## 标题\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- 一\n- 二 ") + repeated(QStringLiteral("字"), 400);
}

// The document a view shows is laid out at the view's width, as a copy laid
// out afresh at that width is.
void TestBlogPages::shownTextIsLaidOutAtTheViewsWidth()
{
    QFETCH(QString, markdown);
    MarkdownView view;
    view.setMaxContentHeight(0);
    view.resize(600, 300);
    view.show();
    view.setMarkdownText(markdown);
    QVERIFY(!view.importing());
    QTextDocument *shown = view.document();
    QCOMPARE(shown->pageSize().width(), qreal(view.viewport()->width()));
    const std::unique_ptr<QTextDocument> fresh(shown->clone());
    // The clone has a layout of its own and is laid out here from nothing. If the shown document
    // still held lines from another width, its size would differ from the clone's.
    fresh->setTextWidth(shown->textWidth());
    // Two documents that were never laid out could agree on an empty size, so a real height is
    // required first.
    QVERIFY(shown->size().height() > 0);
    QCOMPARE(shown->size(), fresh->size());
    QCOMPARE(shown->idealWidth(), fresh->idealWidth());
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
    // The exact width depends on the column inside the view, so only the bounds are checked: the
    // 320 wide image must have shrunk below the view's 200.
    QVERIFY(formats[0].width() > 0 && formats[0].width() < 200);
    // An image narrower than the column keeps its own width and is not stretched to fill it.
    QCOMPARE(formats[1].width(), 96.0);
    // The third address was refused, so no size was ever placed for it.
    QVERIFY(!formats[2].hasProperty(QTextFormat::ImageWidth));
    const int before = view.height();
    view.resize(900, 100);
    // The list above holds copies from before the resize, so the width is read from the document
    // again. In the wider column the image goes back to its own 320 and no further.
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
    // The content is nothing but blanks and a line end, so the view is hidden instead of leaving
    // an empty area.
    QVERIFY(!page.markdownView()->isVisible());
    QStringList pills;
    for (QLabel *l : page.findChildren<QLabel *>(QStringLiteral("blogDetailPill")))
        pills << l->text();
    QCOMPARE(pills, (QStringList{"post-missing", "demo", "7 min"}));
    // Signed out: no edit, no delete.
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("blogDetailEdit"))->isVisible());
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("blogDetailDelete"))->isVisible());
    // 180 on each side of a page 1440 wide leaves a column of 1080.
    QCOMPARE(page.sideInset(), 180);
}

namespace {

// The paint events a widget gets, each with how long the shown text was then.
struct PaintLog : QObject {
    // Must be set before the filter is installed, because the first paint event already reads the
    // document through it.
    const MarkdownView *view = nullptr;
    QList<int> atLength;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The character count grows during an import, so it serves as a clock: it tells how much
        // of the text was in when the paint came.
        if (event->type() == QEvent::Paint)
            atLength << view->document()->characterCount();
        // The event is passed on, so the watched widget still paints itself.
        return false;
    }
};

// What the window shows, against the same window drawn afresh.
bool showsAsDrawnAfresh(QWidget &window)
{
    QTest::qWait(50);
    // The grab holds the pixels as they were left on the screen, while render() draws each widget
    // anew. An area that should have been repainted and was not shows up as a difference. The
    // images must match in size too, which takes a screen scale of 1.
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
    QImage fresh(window.size(), screen.format());
    window.render(&fresh);
    return screen == fresh;
}

} // namespace

void TestBlogPages::detailPageDrawsOnlyWhatGrows_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<bool>("wrapsAgain");
    // Each paragraph takes 69 repeats, 1104 characters and two line ends, so 181 of them pass
    // 200000. The paragraphs are tall, which brings later pieces into the visible part.
    const QString paragraphs = repeated(repeated(QStringLiteral("words that wrap "), 1100) + QStringLiteral("\n\n"), 200000);
    // Each table coming in made the layout ask for the whole view.
    QTest::newRow("sections with tables, below what is shown")
        << repeated(QStringLiteral("## 第 节\n\n说明 **粗体** `code`。\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"), 300000)
        << false;
    // The first pieces after the first land in view.
    QTest::newRow("long paragraphs, the first ones into view") << paragraphs << false;
    // Words wrap anywhere from there on, the shown ones too.
    QTest::newRow("a long run far in") << paragraphs + QString(MarkdownView::kLongRun + 10, QLatin1Char('x')) << true;
}

// A long post grows turn by turn below what is shown: what is shown is not
// drawn again for it, and what the window shows stays right, through changes
// of width during an import and after it.
void TestBlogPages::detailPageDrawsOnlyWhatGrows()
{
    QFETCH(QString, markdown);
    QFETCH(bool, wrapsAgain);
    ZeltoArticle a;
    a.id = QStringLiteral("post-missing");
    a.title = QStringLiteral("标题");
    a.author = QStringLiteral("demo");
    a.contentMd = markdown;
    BlogDetailPage page(a, false, true);
    MarkdownView *view = page.markdownView();
    QSignalSpy finished(view, &MarkdownView::importFinished);
    PaintLog title;
    PaintLog text;
    // Both logs read the length of the same text view, although one of them watches the title
    // label, which lies outside it.
    title.view = text.view = view;
    page.findChild<QLabel *>(QStringLiteral("blogDetailTitle"))->installEventFilter(&title);
    view->viewport()->installEventFilter(&text);
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QTRY_VERIFY(!page.state()->busy());
    // What the last append asked to be drawn is drawn by then.
    QTest::qWait(100);
    const int length = view->document()->characterCount();
    QVERIFY(!text.atLength.isEmpty());
    // If the last paint of the text came while less than half of it was in, later growth did not
    // redraw the shown part. The row with a long run at its end is the exception: the new wrap
    // mode changes the visible lines too and calls for a late paint.
    QCOMPARE(text.atLength.last() >= length / 2, wrapsAgain);
    // Holds for all rows: even a change of wrap in the text gives no reason to draw the title
    // again.
    QVERIFY(title.atLength.last() < length / 2);
    QVERIFY(showsAsDrawnAfresh(page));

    // One width below and one above the 900 used so far, so the text is wrapped both tighter and
    // looser.
    for (const int width : {600, 1100}) {
        page.resize(width, 700);
        QVERIFY(showsAsDrawnAfresh(page));
    }
    // Narrowed while a new text comes in.
    view->setMarkdownText(QStringLiteral("新的开头\n\n") + markdown);
    QTRY_VERIFY(view->document()->characterCount() > 1000);
    // Makes sure that the resize below falls within the import and not after it; otherwise the
    // case would repeat the loop above.
    QVERIFY(view->importing());
    page.resize(700, 700);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    QVERIFY(showsAsDrawnAfresh(page));
}

void TestBlogPages::editorPreviewAndColumn()
{
    ZeltoArticle a;
    a.id = QStringLiteral("post-1");
    a.contentMd = QStringLiteral("# 标题\n\n正文");
    BlogEditorPage page(a, false, true);
    page.resize(1099, 800);
    page.show();
    // The limit starts at a page width of exactly 1100: at 1099 it is 0, one pixel more makes it
    // 1080. Both sides of that edge are checked.
    QTRY_COMPARE(page.columnLimit(), 0);
    page.resize(1100, 800);
    QTRY_COMPARE(page.columnLimit(), 1080);
    page.findChild<QPushButton *>(QStringLiteral("blogEditorPreviewTab"))->click();
    QVERIFY(page.state()->preview());
    QVERIFY(page.previewView()->isVisible() && !page.contentField()->isVisible());
    // Read straight after the click without waiting, since a text this short is shown at once.
    QVERIFY(page.previewView()->toPlainText().contains(QStringLiteral("正文")));
    page.findChild<QPushButton *>(QStringLiteral("blogEditorEditTab"))->click();
    QVERIFY(page.contentField()->isVisible());
    // Going to the preview and back must leave the Markdown source as it was.
    QCOMPARE(page.state()->contentMd, a.contentMd);
}

// The Q_OBJECT class is defined in a source file and not in a header, so moc's output has to be
// included after it, as the next line does.
ZLDK_TEST_MAIN(TestBlogPages)
#include "test_blog_pages.moc"
