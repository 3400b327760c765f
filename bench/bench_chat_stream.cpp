// A streamed chat reply: chat events (thinking, 40-character deltas, a tool
// run every 200 deltas, flags) in 4 KiB chunks through the chat reader, the
// send's event handling and one reveal tick per chunk, then the flush;
// against the chat reader alone over the same bytes, interleaved in one run.
// At 1 MB and at 100 KB: work per event and per tick should not grow with
// the reply, so the two ratios stay close.
#include "api/chat/chat_http_service.h"
#include "platform/sse_reader.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_send_reducer.h"
#include "services/core/manual_time_source.h"

#include "bench_timing.h"

#include <QCoreApplication>

#include <cstdio>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;

namespace {

QByteArray sse(const char *event, const Json &data)
{
    return QByteArray("event: ") + event + "\ndata: " + json::dump(data) + "\n\n";
}

QByteArray makeStream(qsizetype bytes)
{
    QByteArray out = sse("thinking", Json{{"content", "先确认范围，再选择只读命令。"}, {"session_id", "s-bench"}});
    const std::string delta = "扫描结果显示 22 端口开放 and the web server answers."; // 40 characters
    int n = 0;
    while (out.size() < bytes) {
        out += sse("text_delta", Json{{"delta", delta}});
        if (++n % 200 == 0) {
            const std::string command = "nmap -sV 10.0.0." + std::to_string(n / 200);
            out += sse("tool_start", Json{{"command", command}});
            out += sse("tool_end", Json{{"command", command}, {"output", "22/tcp open ssh"}, {"success", true}});
            out += sse("flag", Json{{"flag", "flag{bench-" + std::to_string(n / 200) + "}"}});
        }
    }
    return out + sse("done", Json{{"elapsed_ms", 900}});
}

template<typename OnEvents>
void readChunks(const QByteArray &stream, OnEvents &&onEvents)
{
    SseReader reader(SseReader::Tail::ParseRest, &ChatHttpService::_parseSseBlock);
    for (qsizetype at = 0; at < stream.size(); at += 4096)
        onEvents(reader.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(4096, stream.size() - at))), true);
    onEvents(reader.finish(), false);
}

void run(qsizetype bytes, int rounds)
{
    const QByteArray stream = makeStream(bytes);
    qsizetype events = 0;
    const auto readerOnly = [&] {
        events = 0;
        readChunks(stream, [&](const QList<Json> &got, bool) { events += got.size(); });
    };
    const auto withSend = [&] {
        ManualTimeSource timers;
        ChatPageState state(timers);
        ChatSendReducer reducer;
        QList<LiveToolRun> runs;
        readChunks(stream, [&](const QList<Json> &got, bool tick) {
            for (const Json &event : got)
                reducer.apply(event, runs);
            if (!tick)
                return;
            // One reveal step per chunk: the target composed once, one prefix written.
            state._typewriterFeed(QStringLiteral("s-bench"), reducer.composed(), reducer.thinking());
            state._typewriterTick();
        });
        state._typewriterFeed(QStringLiteral("s-bench"), reducer.composed(), reducer.thinking());
        state._typewriterFlush();
    };
    const bench::Pair p = interleave(rounds, withSend, readerOnly);
    std::printf("%8lld bytes, %6lld events: reader+send+reveal %8.2f ms, reader alone %8.2f ms, ratio %.2f\n",
                static_cast<long long>(stream.size()), static_cast<long long>(events), medianMs(p.a), medianMs(p.b),
                medianMs(p.ratio));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    run(100 * 1024, 9);
    run(1024 * 1024, 5);
    return 0;
}
