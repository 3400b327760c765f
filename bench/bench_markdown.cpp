// A 300 KB blog post (headings, tables, code, 40 image placeholders) rendered
// by the shared Markdown view and laid out at 1080 px, against setPlainText
// of the same bytes in a plain text view of the same width, alternately in
// one run. Prints figures; asserts nothing. No fetcher: the images stay
// placeholders, so only the text's own cost is measured.
//
// Then the shapes of text whose import grows faster than their length: how
// each grows (1k to 16k units, as written, until one import passes 3 s), and
// a 40 000-character reply of each shape as written, as bounded for the
// importer and wholly fenced as code, imported and laid out at 1080 px
// (median of 3), and runs at the bounds. `--shapes [part of a name]`
// runs only these (`--shapes bounds`: only the runs at the bounds).
//
// `--framed`: the four hard shapes of a forum thread at 40 000 characters,
// each set on a view as tall as its text in a scroll area, as a thread shows
// a reply: the drawing thread's gaps (stall meter) from the text set until
// it is all in, imported at once and in frames. `--shots DIR`: the same four
// and the post, at once and in frames, grabbed at the top, the middle and
// the end into DIR, to compare by eye or by pixel.
#include "bench_timing.h"
#include "stall_meter.h"

#include "platform/markdown_source.h"
#include "widgets/common/markdown_import.h"
#include "widgets/common/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace zl;

namespace {

// Adds whole sections until the text reaches 300 KB, so it ends a little past that size and never
// in the middle of a table or code block. The content depends on the counters alone, so each call
// gives the same post.
QString post()
{
    QString text;
    int section = 0;
    int images = 0;
    // Counts UTF-8 bytes, not QString's units: a Chinese character is one unit but three bytes.
    while (text.toUtf8().size() < 300 * 1024) {
        ++section;
        text += QStringLiteral("## 第 %1 节：漏洞复盘\n\n").arg(section);
        text += QStringLiteral("这一节记录 **利用过程** 与 `payload` 的构造，参见 [参考](https://example.invalid/%1)。"
                               "Some English words mixed in, as write-ups often are.\n\n")
                    .arg(section);
        text += QStringLiteral("| 步骤 | 命令 | 结果 |\n|---|---|---|\n");
        for (int r = 0; r < 6; ++r)
            text += QStringLiteral("| %1 | `nc 127.0.0.1 %2` | 成功 |\n").arg(r).arg(9000 + r);
        text += QStringLiteral("\n```python\nfrom pwn import *\nio = remote('127.0.0.1', 9999)\n"
                               "io.sendline(b'A' * 40 + p64(0x401136))\nio.interactive()\n```\n\n");
        // Every third section gets an image until there are 40, so the last one falls in section
        // 120, well before the text is long enough to stop.
        if (images < 40 && section % 3 == 0)
            text += QStringLiteral("![图 %1](https://example.invalid/img/%1.png)\n\n").arg(++images);
        text += QStringLiteral("- 要点一：检查边界\n- 要点二：关闭回显\n\n> 注意：仅在授权环境中练习。\n\n");
    }
    return text;
}

// Joins n copies of the unit, with the room reserved first so that the text doesn't reallocate as
// it grows. With n at 0 the result is empty.
QString repeated(const QString &unit, int n)
{
    QString out;
    out.reserve(unit.size() * n);
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

// Import and layout at the view's width, as the view does.
double importMs(const QString &markdown)
{
    QElapsedTimer clock;
    clock.start();
    QTextDocument document;
    // Without this the document would also record undo steps for the import.
    document.setUndoRedoEnabled(false);
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(markdownimport::features()));
    // The layout is done lazily. Setting the width and then asking for the document's size makes
    // it finish before the clock is read; otherwise part of the work would escape the figure.
    document.setTextWidth(1080);
    (void)document.documentLayout()->documentSize();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Each run imports into a new document. Needs at least one run, as the middle element is read
// without a check; with 3 runs it is index 1 of the sorted times.
double medianImportMs(const QString &markdown, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(importMs(markdown));
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

struct Shape {
    const char *name;
    std::function<QString(int)> make;   // n units
    // Units that come to about 40 000 characters: "- a\n" has 4, so 10000. It may overshoot, since
    // the caller cuts the text to 40 000. Shapes at the bounds ignore n and leave this at 0.
    int unitsIn40k;
};

std::vector<Shape> shapes()
{
    // The lambda that uses this row captures it by value, because the shapes outlive this
    // function.
    const QString row4 = QStringLiteral("| x | y | z | w |\n");
    return {
        {"one-character lines, one paragraph", [](int n) { return repeated(QStringLiteral("a\n"), n); }, 20000},
        {"40-character lines, one paragraph",
         [](int n) { return repeated(QStringLiteral("abcd efghi abcd efghi abcd efghi abcd e\n"), n); }, 1000},
        {"one-character lines, one quote", [](int n) { return repeated(QStringLiteral("> a\n"), n); }, 10000},
        {"marks in one long line", [](int n) { return repeated(QStringLiteral("*b* ") + QString(96, u'x'), n); }, 400},
        {"\"- \" items, one list", [](int n) { return repeated(QStringLiteral("- \n"), n); }, 13333},
        {"\"- a\" items, one list", [](int n) { return repeated(QStringLiteral("- a\n"), n); }, 10000},
        {"\"1. \" items, one list", [](int n) { return repeated(QStringLiteral("1. \n"), n); }, 10000},
        {"\"1. a\" items, one list", [](int n) { return repeated(QStringLiteral("1. a\n"), n); }, 8000},
        {"loose \"- a\" items, one list", [](int n) { return repeated(QStringLiteral("- a\n\n"), n); }, 6666},
        {"task items, one list", [](int n) { return repeated(QStringLiteral("- [ ] a\n"), n); }, 5000},
        {"\"- \" on one line (nested)", [](int n) { return repeated(QStringLiteral("- "), n) + u'x'; }, 19999},
        {"nested items, one each level", [](int n) {
             // Each item sits one level (two spaces) deeper than the last, and after level 39 the
             // indent returns to 0. Forty items take 1720 characters, so 1000 items make 43 000,
             // which the caller cuts to 40 000.
             QString out;
             for (int d = 0; d < n; ++d)
                 out += QString(2 * (d % 40), u' ') + QStringLiteral("- a\n");
             return out;
         }, 1000},
        {"one-column table rows", [](int n) { return QStringLiteral("| a |\n|---|\n") + repeated(QStringLiteral("| x |\n"), n); }, 6600},
        {"four-column table rows", [row4](int n) {
             return QStringLiteral("| a | b | c | d |\n|---|---|---|---|\n") + repeated(row4, n);
         }, 2200},
        {"columns of one table", [](int n) {
             // Here n is the number of columns, not rows: the table keeps one header, one
             // delimiter line and one row, and each of them widens. A column costs 8 characters,
             // so 4400 columns make 35 206.
             return repeated(QStringLiteral("|a"), n) + QStringLiteral("|\n") + repeated(QStringLiteral("|---"), n)
                    + QStringLiteral("|\n") + repeated(QStringLiteral("|x"), n) + QStringLiteral("|\n");
         }, 4400},
        {"nested quotes", [](int n) { return repeated(QStringLiteral(">"), n) + QStringLiteral(" a\n"); }, 39990},
        {"headings", [](int n) { return repeated(QStringLiteral("# a\n"), n); }, 10000},
        {"paragraphs", [](int n) { return repeated(QStringLiteral("a\n\n"), n); }, 13333},
        {"hard line breaks, one paragraph", [](int n) { return repeated(QStringLiteral("a\\\n"), n); }, 13333},
    };
}

// Runs at the bounds, repeated to 40 000 characters: the most the bounded
// text may cost (tables apart add up, so those come back bounded).
std::vector<Shape> withinBounds()
{
    using namespace markdownsource;
    const QString row4 = QStringLiteral("| x | y | z | w |\n");
    const QString row8 = repeated(QStringLiteral("| x "), 8) + QStringLiteral("|\n");
    // Every run ends in a blank line, so that its repeats stay separate blocks instead of growing
    // into one block past the bound. After a list a blank line isn't enough, as the next items
    // would continue the same list; the paragraph "b" between them ends it.
    return {
        {"paragraphs of one-character lines", [](int) { return repeated(QStringLiteral("a\n"), kMaxLineBreaks + 1) + u'\n'; }, 0},
        {"paragraphs of 40-character lines", [](int) {
             // One line more than the bound on breaks, because n + 1 lines have n breaks between
             // them.
             return repeated(QStringLiteral("abcd efghi abcd efghi abcd efghi abcd e\n"), kMaxLineBreaks + 1) + u'\n';
         }, 0},
        {"paragraphs of 80-character lines", [](int) {
             // The number of lines is worked out from the weight bound and rounded down, so the
             // paragraph follows the constant if that changes.
             return repeated(QStringLiteral("abcd efghi abcd efghi abcd efghi abcd e *b* abcd efghi abcd efghi abcd efghi ab\n"),
                             int(kMaxParagraphWeight / (80 * 52)))
                    + u'\n';
         }, 0},
        {"long lines of marks at the weight", [](int) {
             return repeated(QStringLiteral("*b* ") + QString(96, u'x'), 30) + QStringLiteral("\n\n");
         }, 0},
        {"paragraphs of 365 marks", [](int) { return repeated(QStringLiteral("**b** "), 91) + QStringLiteral("\n\n"); }, 0},
        {"lists of \"- a\" items", [](int) { return repeated(QStringLiteral("- a\n"), kMaxListItems) + QStringLiteral("\nb\n\n"); }, 0},
        {"lists of 40-character items", [](int) {
             return repeated(QStringLiteral("- abcd efghi abcd efghi abcd efghi abcd\n"), kMaxListItems) + QStringLiteral("\nb\n\n");
         }, 0},
        {"one-column tables", [](int) {
             return QStringLiteral("| a |\n|---|\n") + repeated(QStringLiteral("| x |\n"), kMaxTableRows - 2) + u'\n';
         }, 0},
        {"four-column tables", [row4](int) {
             // The cell bound over four columns gives the rows; two are taken off for the header
             // and the delimiter line.
             return QStringLiteral("| a | b | c | d |\n|---|---|---|---|\n") + repeated(row4, kMaxTableCells / 4 - 2) + u'\n';
         }, 0},
        {"eight-column tables", [row8](int) { return row8 + repeated(QStringLiteral("|---"), 8) + QStringLiteral("|\n")
                                                      + repeated(row8, kMaxTableCells / 8 - 2) + u'\n'; }, 0},
        {"lines of 32 chained list markers", [](int) { return repeated(QStringLiteral("- "), kMaxListDepth) + QStringLiteral("x\n\n"); }, 0},
    };
}

QString fenced(const QString &markdown)
{
    // A tilde fence closes only on a line with at least as many tildes, so none of the shapes can
    // end it early. The newline before the closing fence is needed because a text cut at 40 000
    // characters may stop in the middle of a line.
    return QStringLiteral("~~~~~~\n") + markdown + QStringLiteral("\n~~~~~~\n");
}

// A null filter runs everything. The exact word "bounds" skips the first two tables; any other
// text is matched as a case-sensitive part of the name, in all three tables.
void runShapes(const char *only)
{
    const bool boundsOnly = only && std::strcmp(only, "bounds") == 0;
    // Cleared so that "bounds" isn't then used as a name filter, which would leave out every run
    // at the bounds too.
    if (boundsOnly)
        only = nullptr;
    const std::vector<Shape> all = boundsOnly ? std::vector<Shape>() : shapes();
    // Each size doubles the last, so growth can be read along the row: linear import doubles from
    // column to column, quadratic import takes four times as long.
    const int sizes[] = {1000, 2000, 4000, 8000, 16000};
    if (!boundsOnly) {
        std::printf("\ngrowth: ms to import and lay out n units as written (stops past 3 s)\n%-38s", "shape");
        for (const int n : sizes)
            std::printf(" %8d", n);
        std::printf("\n");
    }
    for (const Shape &shape : all) {
        if (only && !std::strstr(shape.name, only))
            continue;
        std::printf("%-38s", shape.name);
        for (const int n : sizes) {
            const double ms = importMs(shape.make(n));
            std::printf(" %8.1f", ms);
            std::fflush(stdout);
            // The slow figure is printed before the row stops. A quadratic shape at 800 ms for
            // 4000 units prints about 3200 for 8000 and never tries 16000, which would take four
            // times longer again.
            if (ms > 3000)
                break;
        }
        std::printf("\n");
    }
    if (!boundsOnly)
        std::printf("\n40 000-character replies: ms (median of 3) as written / bounded / fenced as code\n");
    for (const Shape &shape : all) {
        if (only && !std::strstr(shape.name, only))
            continue;
        const QString text = shape.make(shape.unitsIn40k).left(40000);
        // The same bounding the view applies, called without a view, so that the text can go
        // through the same timed import as the other two. If it comes back equal, the row says
        // "unchanged".
        const QString bounded = MarkdownView::renderedSource(text, MarkdownView::kMaxRenderedLength);
        const double asWritten = medianImportMs(text, 3);
        const double shown = medianImportMs(bounded, 3);
        const double code = medianImportMs(fenced(text), 3);
        std::printf("%-38s %5lld chars  %8.1f  %8.1f  %8.1f  %s\n", shape.name, (long long)text.size(), asWritten,
                    shown, code, bounded == text ? "unchanged" : "bounded");
        std::fflush(stdout);
    }
    std::printf("\n40 000-character replies of runs at the bounds: ms (median of 3) as written / bounded / fenced as code\n");
    for (const Shape &shape : withinBounds()) {
        if (only && !std::strstr(shape.name, only))
            continue;
        const QString run = shape.make(0);
        // Only whole runs are repeated, so the text stays at or under 40 000 characters: a run of
        // 3002 fits 13 times and gives 39 026. A run longer than 40 000 would give an empty text.
        const QString text = repeated(run, int(40000 / run.size()));
        const QString bounded = MarkdownView::renderedSource(text, MarkdownView::kMaxRenderedLength);
        const double asWritten = medianImportMs(text, 3);
        // An unchanged text would be the same import again, so its figure is reused.
        const double shown = bounded == text ? asWritten : medianImportMs(bounded, 3);
        std::printf("%-38s %5lld chars  %8.1f  %8.1f  %8.1f  %s\n", shape.name, (long long)text.size(), asWritten, shown,
                    medianImportMs(fenced(text), 3), bounded == text ? "unchanged" : "bounded");
        std::fflush(stdout);
    }
}

// A view as tall as its text in a scroll area, shown, as a thread or a post holds it.
struct ScrolledView {
    QScrollArea scroll;
    // Handed to the scroll area in the constructor, which then owns and deletes it; nothing else
    // may delete it.
    MarkdownView *view = new MarkdownView;

    ScrolledView(bool inFrames, int maxRendered)
    {
        view->setImportInFrames(inFrames);
        view->setMaxContentHeight(0);
        view->setMaxRenderedLength(maxRendered);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidgetResizable(true);
        scroll.setWidget(view);
        scroll.resize(1080, 800);
        scroll.show();
        // Handles the events of showing the empty view now, so that they don't count in a
        // measurement the caller starts next.
        QCoreApplication::processEvents();
    }
};

// Each text is just within 40 000 characters, the table being the shortest at 38 808, so the
// callers' cut leaves them whole.
std::vector<std::pair<const char *, QString>> framedTexts()
{
    return {
        {"one-character lines", repeated(QStringLiteral("a\n"), 20000)},
        {"\"- \" x 19 999", repeated(QStringLiteral("- "), 19999)},
        {"\"1. \" x 13 000", repeated(QStringLiteral("1. "), 13000)},
        {"9 700-row one-column table", QStringLiteral("|a|\n|-|\n") + repeated(QStringLiteral("|5|\n"), 9700)},
    };
}

void runFramed()
{
    const auto texts = framedTexts();
    std::printf("40 000-character replies set on a view in a scroll area, until all in: "
                "longest / p99 / whole ms (median of 3)\n");
    for (const auto &[name, text] : texts) {
        for (const bool inFrames : {false, true}) {
            std::vector<double> longest, p99, whole;
            for (int run = 0; run < 3; ++run) {
                ScrolledView shown(inFrames, MarkdownView::kMaxRenderedLength);
                MarkdownView *view = shown.view;
                bench::StallMeter meter;
                // Started before the text is set, so that an import done inside setMarkdownText
                // counts as one long gap.
                meter.start();
                view->setMarkdownText(text.left(40000));
                // An import in frames goes on from the event loop, so events must run until it
                // ends. Waiting for events sleeps between them instead of spinning.
                while (view->importing())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                const bench::StallFigures f = meter.stop();
                longest.push_back(f.longestMs);
                p99.push_back(f.p99Ms);
                whole.push_back(f.wholeMs);
            }
            // Takes its vector by value, so sorting leaves the caller's order alone. Each column
            // has its own median, and the three figures of a row may come from different runs.
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("%-28s %-9s %8.1f %8.1f %9.1f\n", name, inFrames ? "in frames" : "at once", median(longest),
                        median(p99), median(whole));
            std::fflush(stdout);
        }
    }
}

void runShots(const QString &folder)
{
    auto texts = framedTexts();
    // The post must stay last: the loop knows it by its index being equal to the number of texts,
    // and gives it a higher limit and no cut.
    texts.push_back({"post", post()});
    int index = 0;
    for (const auto &[name, text] : texts) {
        ++index;
        for (const bool inFrames : {false, true}) {
            ScrolledView shown(inFrames, index == int(texts.size()) ? 400000 : MarkdownView::kMaxRenderedLength);
            MarkdownView *view = shown.view;
            QScrollArea &scroll = shown.scroll;
            view->setMarkdownText(index == int(texts.size()) ? text : text.left(40000));
            while (view->importing())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // One more pass lets pending layout settle, so that the scroll bar's maximum, read
            // next, belongs to the finished text.
            QCoreApplication::processEvents();
            QScrollBar *bar = scroll.verticalScrollBar();
            const int positions[] = {0, bar->maximum() / 2, bar->maximum()};
            for (int at = 0; at < 3; ++at) {
                bar->setValue(positions[at]);
                QCoreApplication::processEvents();
                // Names go by text, position and mode: shot5-2-frames.png is the post at its end,
                // imported in frames. The folder must exist already, since saving doesn't create
                // it.
                scroll.grab().save(QStringLiteral("%1/shot%2-%3-%4.png")
                                       .arg(folder)
                                       .arg(index)
                                       .arg(at)
                                       .arg(inFrames ? QStringLiteral("frames") : QStringLiteral("once")));
            }
            std::printf("%-28s %-9s %d px tall\n", name, inFrames ? "in frames" : "at once", view->height());
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The folder is required: "--shots" alone matches no option and goes on to the default run,
    // which is the post and then all the shapes.
    if (argc > 2 && std::strcmp(argv[1], "--shots") == 0) {
        runShots(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--framed") == 0) {
        runFramed();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--shapes") == 0) {
        runShapes(argc > 2 ? argv[2] : nullptr);
        return 0;
    }
    const QString markdown = post();
    std::printf("post: %lld bytes UTF-8, %lld characters\n", (long long)markdown.toUtf8().size(),
                (long long)markdown.size());

    MarkdownView view;
    view.setMaxContentHeight(0);
    // Above the post's length in characters, which can't exceed its bytes, so the whole post is
    // rendered and the comparison is over the same text.
    view.setMaxRenderedLength(400000);
    view.setLineHeight(160);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1080, 600);
    QTextEdit plain;
    plain.setReadOnly(true);
    plain.resize(1080, 600);

    int height = 0;
    int plainHeight = 0;
    bool flip = false;
    const auto rendered = [&] {
        // Alternates between two texts so that the view never skips an equal one.
        flip = !flip;
        view.setMarkdownText(flip ? markdown : markdown + QStringLiteral(" "));
        height = view.height();
    };
    const auto plainText = [&] {
        plain.setPlainText(markdown);
        plain.document()->setTextWidth(1080);
        // Asking for the size finishes the layout inside the timed call, as the Markdown side does
        // with its height.
        plainHeight = int(plain.document()->size().height());
    };
    const bench::Pair p = bench::interleave(7, rendered, plainText);
    std::printf("Markdown view, rendered and laid out at 1080 px: %.1f ms (median), %d px tall, %lld images\n",
                bench::medianMs(p.a), height, (long long)view.imageAddresses().size());
    std::printf("setPlainText of the same bytes, laid out:        %.1f ms (median), %d px tall\n", bench::medianMs(p.b),
                plainHeight);
    std::printf("ratio Markdown / plain:                          %.2f (median)\n", bench::medianMs(p.ratio));
    runShapes(nullptr);
    return 0;
}
