// A thread page with 200 replies of 1 to 3 KB of Markdown and 20 attachments,
// offscreen at 1440x900: built and laid out (first painted frame), against the
// same texts in plain labels in one scroll area, in the same run; how long the
// drawing thread stalls while the thread opens, and while it opens and is
// scrolled to its end a wheel step a frame; then the time of one scroll step
// (120 px) of the built page. Prints figures; asserts nothing. The platform is
// unreachable, so only the given content shows.
#include "bench_timing.h"
#include "stall_meter.h"

#include "pages/community/forum/forum_detail_page.h"
#include "services/community/forum_detail_page_state.h"
#include "widgets/common/markdown_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace zl;

namespace {

QString markdownOf(int i)
{
    QString text = QStringLiteral("## 第 %1 楼\n\n").arg(i);
    const int target = 1024 + (i * 37) % 2048;
    int n = 0;
    while (text.toUtf8().size() < target) {
        text += QStringLiteral("这是一段 **经验复盘**，包含 `inline code` 和 [链接](https://example.invalid/%1)。\n\n").arg(n);
        if (++n % 4 == 0)
            text += QStringLiteral("- 列表项一\n- 列表项二\n\n```\npayload = b'A' * 40\n```\n\n");
    }
    return text;
}

struct Content {
    ZeltoForumThread thread;
    QList<ZeltoForumPost> replies;
    QList<ZeltoForumAttachment> attachments;
};

Content content()
{
    Content c;
    c.thread.id = QStringLiteral("t-bench");
    c.thread.title = QStringLiteral("性能测试帖子");
    c.thread.contentMd = markdownOf(0);
    c.thread.status = QStringLiteral("published");
    c.thread.authorName = QStringLiteral("作者");
    for (int i = 0; i < 200; ++i) {
        ZeltoForumPost p;
        p.id = QStringLiteral("p-%1").arg(i);
        p.floorNo = i + 2;
        p.contentMd = markdownOf(i + 1);
        p.authorName = QStringLiteral("用户%1").arg(i % 17);
        p.createdAt = QStringLiteral("2024-04-11T09:00:00Z");
        c.replies << p;
    }
    for (int i = 0; i < 20; ++i) {
        ZeltoForumAttachment a;
        a.postId = i % 2 ? QStringLiteral("p-%1").arg(i * 7) : QString();
        a.filename = QStringLiteral("file-%1.txt").arg(i);
        a.uploaderName = QStringLiteral("上传者");
        a.mimeType = QStringLiteral("text/plain");
        a.sizeBytes = 1000 + i;
        a.url = QStringLiteral("/api/forum/files/a-%1/file.txt").arg(i);
        c.attachments << a;
    }
    return c;
}

QWidget *plainLabels(const Content &c)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    const auto add = [layout](const QString &text) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    add(c.thread.title);
    add(c.thread.contentMd);
    for (const auto &a : c.attachments)
        add(a.filename + QStringLiteral(" · ") + a.uploaderName);
    for (const auto &p : c.replies) {
        add(p.authorName);
        add(p.contentMd);
    }
    scroll->setWidget(body);
    return scroll;
}

// Replies shown with their text.
int builtReplies(const QWidget *page)
{
    int built = 0;
    for (const QWidget *reply : page->findChildren<QWidget *>(QStringLiteral("forumReply"))) {
        const auto *body = reply->findChild<MarkdownView *>(QStringLiteral("forumBody"));
        built += body && !body->markdownText().isEmpty() ? 1 : 0;
    }
    return built;
}

// The last reply is built and shown whole in the view at its end.
bool atRealEnd(ForumDetailPage *page, int replies)
{
    if (builtReplies(page) != replies)
        return false;
    const QList<QWidget *> built = page->findChildren<QWidget *>(QStringLiteral("forumReply"));
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    if (bar->value() != bar->maximum())
        return false;
    QWidget *viewport = page->scrollArea()->viewport();
    QWidget *last = nullptr;
    for (QWidget *w : built) {
        if (!w->isVisible())
            continue;
        if (!last || w->mapTo(viewport, QPoint()).y() > last->mapTo(viewport, QPoint()).y())
            last = w;
    }
    if (!last)
        return false;
    const QRect shown(last->mapTo(viewport, QPoint()), last->size());
    return viewport->rect().contains(shown.bottomLeft()) && last->findChild<QWidget *>(QStringLiteral("forumBody"));
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::Sandbox sandbox(true);
    QApplication app(argc, argv);
    const Content c = content();

    std::unique_ptr<ForumDetailPage> kept;
    // A page whose own loads (against no platform) have ended, so that the
    // content shows as it does once loaded; only building it is timed.
    const auto emptyPage = [&] {
        ForumThreadRequest request;
        request.thread = c.thread;
        request.allowLocalFallback = false;
        auto built = std::make_unique<ForumDetailPage>(request);
        bench::firstPaint(built.get());
        QElapsedTimer wait;
        wait.start();
        ForumDetailPageState *state = built->state();
        while ((state->loadingReplies() || state->loadingAttachments() || state->refreshingThread())
               && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return built;
    };
    std::unique_ptr<ForumDetailPage> next = emptyPage();
    const auto page = [&] {
        next->state()->showContent(c.thread, c.replies, c.attachments);
        next->grab();
        kept = std::move(next);
    };
    const auto labels = [&] {
        std::unique_ptr<QWidget> w(plainLabels(c));
        bench::firstPaint(w.get());
    };
    // The page, then the labels, in turns; the first round warms up.
    bench::Pair pair;
    for (int round = 0; round < 6; ++round) {
        // The next page is made ready, and the last one goes, outside the timings.
        if (!next)
            next = emptyPage();
        kept.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        page();
        const double ta = double(t.nsecsElapsed()) / 1e6;
        const int replies = kept->findChildren<QWidget *>(QStringLiteral("forumReply")).size();
        if (round == 5)
            std::printf("replies on the timed page: %d\n", replies);
        t.start();
        labels();
        const double tb = double(t.nsecsElapsed()) / 1e6;
        if (round == 0)
            continue;
        pair.a.push_back(ta);
        pair.b.push_back(tb);
        pair.ratio.push_back(ta / tb);
    }
    std::printf("thread page, 200 replies + 20 attachments, built and painted: %.1f ms (median)\n",
                bench::medianMs(pair.a));
    std::printf("same texts in plain labels:                                  %.1f ms (median)\n",
                bench::medianMs(pair.b));
    std::printf("ratio page / labels:                                         %.2f (median)\n",
                bench::medianMs(pair.ratio));

    // Stalls: the thread opens (until every reply is built), then opens and
    // is scrolled to its end by a 120 px step every 16 ms from its start.
    const int replyCount = int(c.replies.size());
    for (int round = 0; round < 3; ++round) {
        for (const bool scrolling : {false, true}) {
            if (!next)
                next = emptyPage();
            kept.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            bench::StallMeter meter;
            meter.start();
            QElapsedTimer t;
            t.start();
            page();
            const double firstPaint = double(t.nsecsElapsed()) / 1e6;
            ForumDetailPage *shown = kept.get();
            double built = -1;
            bool done = false;
            QTimer wheel;
            QObject::connect(&wheel, &QTimer::timeout, [&] {
                if (built < 0 && builtReplies(shown) == replyCount)
                    built = double(t.nsecsElapsed()) / 1e6;
                if (!scrolling) {
                    done = built >= 0;
                    return;
                }
                if (atRealEnd(shown, replyCount)) {
                    done = true;
                    return;
                }
                // Painted by the event loop, as a window is: only what the
                // step exposed.
                QScrollBar *bar = shown->scrollArea()->verticalScrollBar();
                bar->setValue(bar->value() + 120);
            });
            wheel.start(16);
            const bool ended = bench::StallMeter::waitUntil([&] { return done; }, 60000);
            wheel.stop();
            const bench::StallFigures f = meter.stop();
            std::printf("round %d: first paint %.1f ms, every reply built at %.1f ms%s\n", round, firstPaint, built,
                        ended ? "" : " (timed out)");
            bench::StallMeter::print(scrolling ? "  open and scroll to the end (120 px / 16 ms):"
                                               : "  open, until every reply is built:",
                                     f);
        }
    }

    QScrollBar *bar = kept->scrollArea()->verticalScrollBar();
    bar->setValue(0);
    kept->grab();
    std::vector<double> steps;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + 120);
        kept->grab();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("one scroll step (120 px) with repaint:                       %.2f ms (median of 40)\n",
                bench::medianMs(steps));
    return 0;
}
