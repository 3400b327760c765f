// Opening a long blog post: a generated post of 300 KB (UTF-8) with about 600
// small tables and 40 pictures (data: PNG addresses, so no network) is set on
// the shared Markdown view inside a scroll area, as the blog's detail page
// holds it, then scrolled to its end a few screens per frame until the whole
// text is there and every picture has arrived. The drawing thread's gaps are
// taken by the stall meter over all of it; the time until the first screen of
// text is painted is printed beside them. Then the floor under it: the same
// scroll again over the whole post once it is in (painting only), and, once
// per run of the bench, the import and the layout of the post timed apart.
// Works with a view that imports at once too (it has no "importing"
// property), for before/after figures. Prints figures; asserts nothing.
#include "stall_meter.h"

#include "widgets/common/image_fetcher.h"
#include "widgets/common/markdown_view.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zl;

namespace {

QString pngAddress(int index)
{
    QImage image(480, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    QPainter painter(&image);
    painter.fillRect(20 + index * 7, 20, 120, 120, Qt::black);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

struct Post {
    QString text;
    int tables = 0;
    int pictures = 0;
};

Post post()
{
    Post p;
    QString &text = p.text;
    int section = 0;
    while (text.toUtf8().size() < 300 * 1024) {
        ++section;
        if (section % 10 == 1)
            text += QStringLiteral("## 第 %1 节：漏洞复盘\n\n").arg(section / 10 + 1);
        text += QStringLiteral("第 %1 步记录 **利用过程** 与 `payload` 的构造，参见 [参考](https://example.invalid/%1)。"
                               "Some English words mixed in, as write-ups often are, and a note on what failed.\n\n")
                    .arg(section);
        text += QStringLiteral("| 步骤 | 命令 | 结果 |\n|---|---|---|\n");
        for (int r = 0; r < 4; ++r)
            text += QStringLiteral("| %1 | `nc 127.0.0.1 %2` | 成功 |\n").arg(r).arg(9000 + r);
        text += QStringLiteral("\n");
        ++p.tables;
        if (p.pictures < 40 && section % 15 == 0) {
            text += QStringLiteral("![图 %1](%2)\n\n").arg(p.pictures + 1).arg(pngAddress(p.pictures));
            ++p.pictures;
        }
        if (section % 4 == 0)
            text += QStringLiteral("- 要点一：检查边界\n- 要点二：关闭回显\n\n");
        if (section % 7 == 0)
            text += QStringLiteral("```python\nio.sendline(b'A' * 40 + p64(0x401136))\n```\n\n");
    }
    return p;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seen on the viewport: the first paint once the document holds the post.
class FirstPaint : public QObject {
public:
    FirstPaint(MarkdownView *view, const QElapsedTimer *clock, QString head)
        : m_view(view), m_clock(clock), m_head(std::move(head))
    {
    }
    double ms = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && m_view->document()->begin().text() == m_head)
            ms = double(m_clock->nsecsElapsed()) / 1e6;
        return false;
    }

private:
    MarkdownView *m_view;
    const QElapsedTimer *m_clock;
    QString m_head;
};

// Whether the view is still bringing its text in (a build with no such
// property has none in flight once setMarkdownText returned).
bool importing(const MarkdownView &view)
{
    return view.property("importing").toBool();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const Post p = post();
    std::printf("post: %lld bytes UTF-8, %lld characters, %d tables, %d pictures, %lld pieces\n",
                (long long)p.text.toUtf8().size(), (long long)p.text.size(), p.tables, p.pictures,
                (long long)MarkdownView::importPieces(MarkdownView::renderedSource(p.text, 400000),
                                                      MarkdownView::kImportPieceLength)
                    .size());

    {
        // Where the time goes, once: the import alone, then the layout of its document.
        QElapsedTimer t;
        t.start();
        QTextDocument document;
        document.setDefaultFont(QApplication::font());
        MarkdownView::importMarkdown(&document, MarkdownView::renderedSource(p.text, 400000));
        const double importMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        document.setTextWidth(1080);
        const double height = document.size().height();
        std::printf("parts: import %.1f ms, layout at 1080 px %.1f ms (%.0f px)\n", importMs,
                    double(t.nsecsElapsed()) / 1e6, height);
    }

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> longest, p99, whole, first, over16, over50, floorP99, floorLongest;
    for (int run = 0; run < runs; ++run) {
        // As the detail page holds it: as tall as its text, in a scroll area.
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.resize(1120, 800);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 20);
        ImageFetcher fetcher;
        auto *view = new MarkdownView;
        view->setMaxContentHeight(0);
        view->setMaxRenderedLength(400000);
        view->setLineHeight(160);
        view->setImageFetcher(&fetcher);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(view);
        column->addStretch(1);
        scroll.setWidget(content);
        view->setMarkdownText(QStringLiteral("加载中"));
        scroll.show();
        bench::StallMeter::waitUntil([] { return false; }, 200);

        QElapsedTimer clock;
        FirstPaint paint(view, &clock, QStringLiteral("第 1 节：漏洞复盘"));
        view->viewport()->installEventFilter(&paint);
        bench::StallMeter meter;
        meter.start();
        clock.start();
        view->setMarkdownText(p.text);
        QScrollBar *bar = scroll.verticalScrollBar();
        // A few screens a frame, to the end, until all of it is in.
        QTimer fling;
        fling.setInterval(16);
        QObject::connect(&fling, &QTimer::timeout, [&] { bar->setValue(bar->value() + 3 * scroll.viewport()->height()); });
        fling.start();
        const bool done = bench::StallMeter::waitUntil(
            [&] {
                return paint.ms >= 0 && !importing(*view) && view->loadedImageCount() >= p.pictures
                       && bar->value() == bar->maximum() && bar->maximum() > 0;
            },
            60000);
        fling.stop();
        const bench::StallFigures f = meter.stop();
        if (!done)
            std::printf("  run %d: did not reach the end (images %d of %d)\n", run, view->loadedImageCount(), p.pictures);
        char label[96];
        std::snprintf(label, sizeof label, "  run %d: open and scroll to the end (%d px)", run, view->height());
        bench::StallMeter::print(label, f);
        std::printf("  run %d: first screen painted after %.1f ms; %d blocks\n", run, paint.ms,
                    view->document()->blockCount());
        // The floor under it: the same scroll over the whole post once it is in.
        bar->setValue(0);
        bench::StallMeter::waitUntil([] { return false; }, 100);
        meter.start();
        fling.start();
        bench::StallMeter::waitUntil([&] { return bar->value() == bar->maximum(); }, 60000);
        fling.stop();
        const bench::StallFigures again = meter.stop();
        std::snprintf(label, sizeof label, "  run %d: scroll again, all of it in", run);
        bench::StallMeter::print(label, again);
        longest.push_back(f.longestMs);
        p99.push_back(f.p99Ms);
        whole.push_back(f.wholeMs);
        first.push_back(paint.ms);
        over16.push_back(f.over16);
        over50.push_back(f.over50);
        floorP99.push_back(again.p99Ms);
        floorLongest.push_back(again.longestMs);
        view->viewport()->removeEventFilter(&paint);
    }
    std::printf("median of %d: longest %.1f ms, p99 %.1f ms, >16 ms %.0f, >50 ms %.0f, whole %.1f ms, "
                "first screen %.1f ms\n",
                runs, median(longest), median(p99), median(over16), median(over50), median(whole), median(first));
    std::printf("median of %d, the scroll again: longest %.1f ms, p99 %.1f ms\n", runs, median(floorLongest),
                median(floorP99));
    return 0;
}
