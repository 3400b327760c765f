// A thread page with 200 replies of 1 to 3 KB of Markdown and 20 attachments,
// offscreen at 1440x900: built and laid out (first painted frame), against the
// same texts in plain labels in one scroll area, in the same run; then the
// time of one scroll step (120 px) of the built page. Prints figures; asserts
// nothing. The platform is unreachable, so only the given content shows.
#include "bench_timing.h"

#include "pages/community/forum/forum_detail_page.h"
#include "services/community/forum_detail_page_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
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

    QScrollBar *bar = kept->scrollArea()->verticalScrollBar();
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
