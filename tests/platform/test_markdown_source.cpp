#include "platform/markdown_source.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using namespace zl;
using namespace zl::markdownsource;

namespace {

constexpr int kMarks = 400;

QString repeated(const QString &unit, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

bool isFence(const QString &line)
{
    static const QRegularExpression fence(QStringLiteral("^~{3,}$"));
    return fence.match(line).hasMatch();
}

// The text without the fence lines bounded() adds.
QString withoutFences(const QString &text)
{
    QStringList lines = text.split(u'\n');
    lines.removeIf(isFence);
    return lines.join(u'\n');
}

QString shownText(const QString &markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                  | QTextDocument::MarkdownNoHTML));
    return document.toPlainText();
}

} // namespace

// The shapes whose import grows faster than their length: below a bound they
// come back as written, past it the run is fenced as code, its text unchanged.
class MarkdownSourceTest : public QObject {
    Q_OBJECT
private slots:
    void shapes_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("fences");     // fence pairs added; 0: unchanged
        // Shown only when its run is code; never shown when it is not.
        QTest::addColumn<QString>("asCode");
        const QString a = QStringLiteral("a\n");
        QTest::newRow("lines of one paragraph at the bound") << repeated(a, kMaxLineBreaks + 1) << 0 << "a\na";
        QTest::newRow("lines of one paragraph past it") << repeated(a, kMaxLineBreaks + 2) << 1 << "a\na";
        QTest::newRow("paragraphs each at the bound")
            << repeated(repeated(a, kMaxLineBreaks + 1) + u'\n', 3) << 0 << "a\na\na";
        QTest::newRow("lines of one quote past the bound") << repeated(QStringLiteral("> a\n"), kMaxLineBreaks + 2) << 1
                                                           << "> a\n> a";
        // A long line: its marks times its length (two marks in a hundred characters).
        const QString mark = QStringLiteral("*b* ") + QString(96, u'x');
        const int light = int(std::sqrt(double(kMaxParagraphWeight) / 200)) - 1;
        QTest::newRow("marks in one long line, light") << repeated(mark, light) << 0 << "*b*";
        QTest::newRow("marks in one long line, heavy") << repeated(mark, light + 3) << 1 << "*b*";
        QTest::newRow("items of one list at the bound") << repeated(QStringLiteral("- a\n"), kMaxListItems) << 0
                                                        << "- a";
        QTest::newRow("items of one list past it") << repeated(QStringLiteral("- a\n"), kMaxListItems + 1) << 1
                                                   << "- a\n- a";
        QTest::newRow("ordered items past the bound")
            << QStringLiteral("Steps:\n") + repeated(QStringLiteral("1. a\n"), kMaxListItems + 1) << 1 << "1. a\n1. a";
        QTest::newRow("items of a nested list past the bound")
            << QStringLiteral("- a\n") + repeated(QStringLiteral("  - b\n"), kMaxListItems + 1) << 1 << "  - b\n  - b";
        QTest::newRow("nested lists, each under the bound")
            << repeated(QStringLiteral("- a\n  - b\n"), kMaxListItems) << 0 << "- a";
        QTest::newRow("empty items") << repeated(QStringLiteral("- \n1. \n"), 4 * kMaxListItems) << 0 << "1.";
        QTest::newRow("lists opened by one line at the bound") << repeated(QStringLiteral("- "), kMaxListDepth) + u'x'
                                                               << 0 << "- -";
        QTest::newRow("lists opened by one line past it") << repeated(QStringLiteral("- "), kMaxListDepth + 1) + u'x'
                                                          << 1 << "- -";
        QTest::newRow("thousands of lists opened by one line")
            << repeated(QStringLiteral("1. "), 13000) + u'x' << 1 << "1. 1.";
        QTest::newRow("lists apart, each at the bound")
            << repeated(repeated(QStringLiteral("- a\n"), kMaxListItems) + QStringLiteral("\nb\n\n"), 3) << 0 << "- a";
        // A loose list goes on over blank lines: from the item past the bound
        // to its end it is code; the paragraph after it is not.
        QTest::newRow("loose list past the bound")
            << repeated(QStringLiteral("- a\n\n"), kMaxListItems + 30) + QStringLiteral("after\n") << 30 << "- a";
        QTest::newRow("loose list ended by code at the margin")
            << repeated(QStringLiteral("- a\n\n"), kMaxListItems) + QStringLiteral("```\nc\n```\n\n")
                   + repeated(QStringLiteral("- a\n\n"), kMaxListItems)
            << 0 << "- a";
        const QString header = QStringLiteral("|a|b|\n|---|---|\n");
        QTest::newRow("rows of one table at the bound") << header + repeated(QStringLiteral("|x|y|\n"), kMaxTableRows - 2)
                                                        << 0 << "|x|y|";
        QTest::newRow("rows of one table past it") << header + repeated(QStringLiteral("|x|y|\n"), kMaxTableRows - 1)
                                                   << 1 << "|x|y|\n|x|y|";
        const QString header8 = repeated(QStringLiteral("| a "), 8) + QStringLiteral("|\n") + repeated(QStringLiteral("|---"), 8)
                                + QStringLiteral("|\n");
        const QString row8 = repeated(QStringLiteral("| x "), 8) + QStringLiteral("|\n");
        QTest::newRow("cells of one table at the bound") << header8 + repeated(row8, kMaxTableCells / 8 - 2) << 0 << "| x |";
        QTest::newRow("cells of one table past it") << header8 + repeated(row8, kMaxTableCells / 8 - 1) << 1 << "| x |";
        QTest::newRow("tables apart, each at the bound")
            << repeated(header + repeated(QStringLiteral("|x|y|\n"), kMaxTableRows - 2) + u'\n', 3) << 0 << "|x|y|";
    }

    void shapes()
    {
        QFETCH(QString, markdown);
        QFETCH(int, fences);
        QFETCH(QString, asCode);
        const QString out = bounded(markdown, 0, kMarks);
        const QStringList lines = out.split(u'\n');
        QCOMPARE(std::count_if(lines.begin(), lines.end(), isFence), 2 * fences);
        QCOMPARE(withoutFences(out), markdown);
        QCOMPARE(bounded(out, 0, kMarks), out);
        QCOMPARE(shownText(out).contains(asCode), fences > 0);
        if (fences > 0 && markdown.endsWith(QStringLiteral("after\n")))
            QVERIFY(shownText(out).endsWith(QStringLiteral("\nafter")));
    }

    // Tables apart add up within what the view imports as one piece: past
    // the bound the later ones are code; with a piece's length of text
    // between them each is counted alone.
    void tablesApart()
    {
        const QString table = QStringLiteral("|a|b|\n|---|---|\n") + repeated(QStringLiteral("|x|y|\n"), kMaxTableRows - 2);
        const QString close = repeated(table + u'\n', 16);
        const QString out = bounded(close, 0, kMarks);
        QCOMPARE(withoutFences(out), close);
        QCOMPARE(bounded(out, 0, kMarks), out);
        const QString shown = shownText(out);
        QVERIFY(!shown.startsWith(QStringLiteral("|a|b|")));
        QVERIFY(shown.endsWith(QStringLiteral("|x|y|")));

        const QString apart = repeated(table + u'\n' + repeated(QStringLiteral("word "), kTableWindowLength / 5 + 1)
                                           + QStringLiteral("\n\n"),
                                       16);
        QCOMPARE(bounded(apart, 0, kMarks), apart);
    }

    // Text that is not in any of the shapes above comes back as written,
    // with or without the line end at its end.
    void ordinaryText()
    {
        const QString text = QStringLiteral("# T\n\nSome *text* over\ntwo lines.\n\n- a\n- b\n\n|x|y|\n|-|-|\n|1|2|\n\n> q\n");
        QCOMPARE(bounded(text, 0, kMarks), text);
        QCOMPARE(bounded(text.chopped(1), 0, kMarks), text.chopped(1));
    }
};

ZLDK_TEST_MAIN(MarkdownSourceTest)
#include "test_markdown_source.moc"
