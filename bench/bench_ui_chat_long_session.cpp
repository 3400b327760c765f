// Opening a conversation of 2,000 messages on the chat page, shown
// offscreen at 1440x900: the time from choosing the session to its first
// painted frame, and the widgets built for it. Against it, in the same run,
// the list as it was built before: one bubble per message in a box layout
// inside a scroll area.
//
// Then the drawing thread while long replies stream into the shown page
// (the send's own path, its events scripted in batches as network reads
// bring them, on the real clock): 16,000 tool log lines, a 50,000-character
// reply revealed to the end, a 100 KB reply and the cache save after it.
// Figures from the stall meter (bench/stall_meter.h). `--streams` runs only
// that part. Prints figures; asserts nothing.
#include "bench_timing.h"
#include "stall_meter.h"
#include "pages/chat/chat_page.h"
#include "pages/chat/message_bubble.h"
#include "platform/detached_task.h"
#include "services/chat/chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/lazy_column.h"

#include <QApplication>
#include <QCoroAsyncGenerator>
#include <QCoroTimer>
#include <QFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace zl;
using zl::bench::medianMs;

namespace {

QList<ChatMessage> conversation(int n)
{
    QList<ChatMessage> out;
    for (int i = 0; i < n; ++i) {
        ChatMessage m{i % 2 ? Role::assistant : Role::user,
                      QStringLiteral("第 %1 条：我们先确认目标范围，再逐步验证每个假设。").arg(i).repeated(1 + i % 6),
                      i % 10 == 1 ? QStringLiteral("先列端口。") : QString(), {}};
        if (i % 9 == 1)
            m.toolRuns.push_back({QStringLiteral("nmap -sV 10.0.0.5"), QStringLiteral("done"),
                                  QStringLiteral("22/tcp open ssh"), QString(), true});
        out.push_back(m);
    }
    return out;
}

int widgetsUnder(QWidget *root)
{
    return int(root->findChildren<QWidget *>().size());
}

// A scripted stream: events in batches, a pause before each batch.
struct Script {
    QList<QList<Json>> batches;
    std::chrono::milliseconds gap{1};
    qsizetype bytes = 0;
    qsizetype events = 0;
};

QCoro::AsyncGenerator<Json> play(std::shared_ptr<const Script> script)
{
    for (const QList<Json> &batch : script->batches) {
        QCoro::Task<> pause = QCoro::sleepFor(script->gap);
        co_await std::move(pause);
        for (const Json &event : batch) {
            Json copy = event;
            co_yield copy;
        }
    }
}

// Batches of about `batchBytes` of event text (one network read), or of
// `batchEvents` events when that is set.
std::shared_ptr<Script> batched(const QList<Json> &events, qsizetype batchBytes, int batchEvents,
                                std::chrono::milliseconds gap)
{
    auto script = std::make_shared<Script>();
    script->gap = gap;
    QList<Json> batch;
    qsizetype inBatch = 0;
    for (const Json &event : events) {
        const qsizetype size = qsizetype(json::dump(event).size()) + 16;
        script->bytes += size;
        inBatch += size;
        batch.push_back(event);
        if ((batchEvents > 0 && batch.size() >= batchEvents) || (batchEvents == 0 && inBatch >= batchBytes)) {
            script->batches.push_back(std::move(batch));
            batch = {};
            inBatch = 0;
        }
    }
    if (!batch.isEmpty())
        script->batches.push_back(std::move(batch));
    script->events = events.size();
    return script;
}

// 40-character deltas (a line break after every fourth) until the reply
// holds `chars` characters or `utf8Bytes` bytes.
QList<Json> replyEvents(qsizetype chars, qsizetype utf8Bytes)
{
    const QString piece = QStringLiteral("扫描结果显示 22 端口开放 and the web server answers");   // 39
    QList<Json> out;
    qsizetype haveChars = 0;
    qsizetype haveBytes = 0;
    for (int i = 0; (chars == 0 || haveChars < chars) && (utf8Bytes == 0 || haveBytes < utf8Bytes); ++i) {
        const QString delta = piece + (i % 4 == 3 ? QStringLiteral("\n") : QStringLiteral(" "));
        haveChars += delta.size();
        haveBytes += delta.toUtf8().size();
        out.push_back(Json{{"event", "text_delta"}, {"delta", json::toStd(delta)}});
    }
    out.push_back(Json{{"event", "done"}, {"elapsed_ms", 42000}});
    return out;
}

QList<Json> toolLogEvents(int lines)
{
    const std::string command = "tail -n 16000 /var/log/app/access.log";
    QList<Json> out{Json{{"event", "tool_start"}, {"command", command}}};
    for (int i = 0; i < lines; ++i) {
        std::string line = "2026-12-16T10:" + std::to_string(10 + i % 50) + " GET /api/v1/items/" + std::to_string(i)
                           + " 200 0.0" + std::to_string(i % 97) + "s ua=bench ";
        line.resize(100, 'x');
        out.push_back(Json{{"event", "tool_log"}, {"command", command}, {"output", line}});
    }
    out.push_back(Json{{"event", "tool_end"}, {"command", command}, {"success", true}});
    out.push_back(Json{{"event", "text_delta"}, {"delta", "日志已读完，没有异常的请求。"}});
    out.push_back(Json{{"event", "done"}, {"elapsed_ms", 9000}});
    return out;
}

QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// One send of `script` into a new chat on the shown page, until the reply is
// written whole and the send has ended.
zl::bench::StallFigures streamOnce(ChatPage &page, const std::shared_ptr<const Script> &script, const char *prompt)
{
    ChatPageState &state = page.state();
    state._createNewChat();
    state.setStreamSource([script](Json, std::shared_ptr<CancelToken>) { return play(script); });
    state.setComposerText(QString::fromUtf8(prompt));
    QApplication::processEvents();
    zl::bench::StallMeter meter;
    meter.start();
    runDetached(state._send(), QStringLiteral("bench.send"));
    const bool ended = zl::bench::StallMeter::waitUntil(
            [&] { return !state.sending() && !state.typewriterRunning(); }, 300000);
    const zl::bench::StallFigures f = meter.stop();
    if (!ended)
        std::printf("  (the send did not end in time)\n");
    return f;
}

void streams(const QByteArray &only)
{
    const auto runs = [&](char c) { return only.isEmpty() || only.contains(c); };
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().trimmed() : QByteArray("?");
    std::printf("\nstreamed into the shown page (1440x900), drawing thread (1 ms ticks; a frame is 16 ms); load %s\n",
                load.constData());
    auto page = std::make_unique<ChatPage>(std::make_unique<ChatPageState>());
    page->resize(1440, 900);
    page->show();
    QApplication::processEvents();
    // Earlier history in the list, as in a used client.
    page->state()._ensureSession(QStringLiteral("history"), conversation(200), QStringLiteral("旧对话"));
    // The page's entrance has played out, as when a user starts to type.
    QElapsedTimer settle;
    settle.start();
    zl::bench::StallMeter::waitUntil([&] { return settle.elapsed() > 1500; }, 3000);

    zl::bench::StallFigures f;
    if (runs('a')) {
    const auto logs = batched(toolLogEvents(16000), 16 * 1024, 0, std::chrono::milliseconds(1));
    f = streamOnce(*page, logs, "读一下访问日志");
    std::printf("  (%lld events, %.1f MB, %lld batches of 16 KiB, 1 ms apart)\n", static_cast<long long>(logs->events),
                double(logs->bytes) / 1e6, static_cast<long long>(logs->batches.size()));
    zl::bench::StallMeter::print("a  16,000 tool log lines of 100 characters", f);
    {
        zl::bench::StallMeter meter;
        meter.start();
        if (!page->state().liveToolRuns().isEmpty())
            page->openToolRun(page->state().liveToolRuns().first());
        QElapsedTimer t;
        t.start();
        zl::bench::StallMeter::waitUntil([&] { return t.elapsed() > 300; }, 1000);
        zl::bench::StallMeter::print("a' its detail window opened (300 ms shown)", meter.stop());
        if (page->openDetail())
            page->openDetail()->dismiss();
        QApplication::processEvents();
    }
    }

    // Two deltas every 16 ms: the reveal keeps up until the reply outruns it.
    if (runs('b')) {
        const auto reply = batched(replyEvents(50000, 0), 0, 2, std::chrono::milliseconds(16));
        f = streamOnce(*page, reply, "写一份详细的复盘");
        std::printf("  (%lld events, 2 per 16 ms)\n", static_cast<long long>(reply->events));
        zl::bench::StallMeter::print("b  50,000-character reply revealed to the end", f);
    }
    if (!runs('c')) {
        page.reset();
        QApplication::processEvents();
        return;
    }

    const auto big = batched(replyEvents(0, 100 * 1024), 0, 2, std::chrono::milliseconds(16));
    f = streamOnce(*page, big, "再详细一些");
    std::printf("  (%lld events, 2 per 16 ms)\n", static_cast<long long>(big->events));
    zl::bench::StallMeter::print("c  100 KB reply revealed to the end", f);
    {
        // The debounced save after the reply, then one more asked for at once.
        zl::bench::StallMeter meter;
        meter.start();
        QElapsedTimer t;
        t.start();
        zl::bench::StallMeter::waitUntil([&] { return t.elapsed() > ChatPageState::kCachePersistDelayMs + 200; }, 5000);
        bool done = false;
        QCoro::Task<> saving = markDone(page->state()._persistSessionCacheNow(), &done);
        zl::bench::StallMeter::waitUntil([&] { return done; }, 60000);
        zl::bench::StallMeter::print("c' then the cache saves (debounced, then at once)", meter.stop());
    }
    page.reset();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    const zl::bench::Sandbox sandbox(true);
    QApplication app(argc, argv);
    // "--streams" runs only the streamed part; "--streams ab" only those scenarios.
    if (argc > 1 && QByteArray(argv[1]) == "--streams") {
        streams(argc > 2 ? QByteArray(argv[2]) : QByteArray());
        return 0;
    }
    constexpr int kMessages = 2000;
    const QList<ChatMessage> messages = conversation(kMessages);

    int lazyWidgets = 0;
    int lazyBubbles = 0;
    int eagerWidgets = 0;
    int round = 0;
    ManualTimeSource timers;
    std::unique_ptr<ChatPage> page;
    std::unique_ptr<QScrollArea> eager;

    const auto openLazy = [&] {
        // The page is made and shown before the clock starts; the session is
        // chosen, built and painted within it.
        const QString id = QStringLiteral("long-%1").arg(++round);
        page->state()._ensureSession(id, messages, QStringLiteral("长对话"));
        page->state()._onSessionChanged(id);
        page->repaint();
        QApplication::processEvents();
    };
    const auto openEager = [&] {
        auto *rows = new QWidget;
        auto *layout = new QVBoxLayout(rows);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(0);
        for (const ChatMessage &m : messages)
            layout->addWidget(new MessageBubble(m));
        layout->addStretch(1);
        eager->setWidget(rows);
        eager->repaint();
        QApplication::processEvents();
    };

    const int rounds = 5;
    std::vector<double> lazy;
    std::vector<double> eagerMs;
    for (int r = 0; r < rounds + 1; ++r) {
        QElapsedTimer t;
        page.reset();
        page = std::make_unique<ChatPage>(std::make_unique<ChatPageState>(timers));
        page->resize(1440, 900);
        page->show();
        QApplication::processEvents();
        const int pageBase = widgetsUnder(page.get());
        eager = std::make_unique<QScrollArea>();
        eager->setWidgetResizable(true);
        eager->resize(760, 680);
        eager->show();
        QApplication::processEvents();
        t.start();
        openLazy();
        const double a = double(t.nsecsElapsed()) / 1e6;
        t.start();
        openEager();
        const double b = double(t.nsecsElapsed()) / 1e6;
        if (r == 0)
            continue;   // warm-up
        lazy.push_back(a);
        eagerMs.push_back(b);
        lazyWidgets = widgetsUnder(page.get()) - pageBase;
        lazyBubbles = int(page->bubbles().size());
        eagerWidgets = widgetsUnder(eager->widget());
    }
    std::printf("open a %d-message session, to the first painted frame (median of %d)\n", kMessages, rounds);
    std::printf("  lazy list (now):           %8.1f ms, %d bubbles built, %d widgets\n", medianMs(lazy), lazyBubbles,
                lazyWidgets);
    std::printf("  one bubble per message:    %8.1f ms, %d bubbles built, %d widgets\n", medianMs(eagerMs), kMessages,
                eagerWidgets);
    std::printf("  ratio eager / lazy:        %8.1f\n", medianMs(eagerMs) / medianMs(lazy));
    page.reset();
    eager.reset();
    streams(QByteArray());
    return 0;
}
