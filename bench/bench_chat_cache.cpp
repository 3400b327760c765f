// Load and save of the chat session cache: 200 sessions of 200 messages
// (Chinese and ASCII, replies with tools sections), each against nlohmann's
// parse or dump of the same bytes, interleaved in one run so that the ratios
// hold while the machine's speed drifts. A save is split into its steps:
// building the list, reading the file's root, dumping and writing. Last,
// what the drawing thread feels: the longest gap between the ticks of a 1 ms
// timer while the page state loads and saves that cache (a frame is 16 ms).
#include "platform/atomic_file.h"
#include "platform/json.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_record_reader.h"

#include "bench_timing.h"
#include "chat_sessions_fixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;
using zl::bench::Pair;

namespace {

double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

volatile size_t g_sink = 0;

QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// The longest gap between two ticks of a 1 ms timer while `operation` runs
// to its end, the call itself included.
double longestStallMs(const std::function<QCoro::Task<>()> &operation)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool done = false;
    worst = 0;
    last = clock.nsecsElapsed();
    QCoro::Task<> running = markDone(operation(), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The tick after the end closes the last gap.
    const qint64 ended = clock.nsecsElapsed();
    while (last < ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(worst) / 1e6;
}

void stallSection(const QList<ChatSession> &sessions)
{
    // Signed out: the page's scope is "guest".
    Json root = Json::object();
    root["guest"] = Json{{"updated_at", "2026-12-15T06:00:00.000"},
                         {"sessions", ChatRecordReader::sessionsToCache(sessions)}};
    files::writeAtomic(ChatCacheStore::_cacheFile(), ChatCacheStore::encodeRoot(root));

    std::vector<double> idle, load, save;
    for (int r = 0; r < 6; ++r) {
        idle.push_back(longestStallMs([]() -> QCoro::Task<> {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(150);
            co_await qCoro(&wait, &QTimer::timeout);
        }));
        auto state = std::make_unique<ChatPageState>();
        ChatPageState *s = state.get();
        load.push_back(longestStallMs([s] { return s->_loadCachedSessions(); }));
        if (s->sessions().size() != sessions.size())
            std::printf("  (load gave %lld sessions)\n", static_cast<long long>(s->sessions().size()));
        save.push_back(longestStallMs([s] { return s->_persistSessionCacheNow(); }));
        state->dispose();
        state.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    idle.erase(idle.begin());
    load.erase(load.begin());
    save.erase(save.begin());
    std::printf("drawing thread, longest gap between 1 ms ticks (median / worst of 5 after a warm-up; frame 16 ms): "
                "idle %.1f / %.1f ms; cache load %.1f / %.1f ms; cache save %.1f / %.1f ms\n",
                medianMs(idle), *std::max_element(idle.begin(), idle.end()), medianMs(load),
                *std::max_element(load.begin(), load.end()), medianMs(save),
                *std::max_element(save.begin(), save.end()));
}

} // namespace

int main(int argc, char **argv)
{
    const zl::bench::Sandbox sandbox(true);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chat_sessions_cache.json"));
    const QString scope = QStringLiteral("u:-18e05de6fabea8b5");

    const QList<ChatSession> sessions = bench::makeSessions(200, 200);
    Json root = Json::object();
    root["n:508b2abb65a03907"] = Json{{"updated_at", "2026-12-15T06:00:00.000"}, {"sessions", Json::array()}};
    root[json::toStd(scope)] = Json{{"updated_at", "2026-12-15T06:00:00.000"},
                                    {"sessions", ChatRecordReader::sessionsToCache(sessions)}};
    const QByteArray bytes = ChatCacheStore::encodeRoot(root);
    files::writeAtomic(file, bytes);
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    std::printf("cache file: %lld bytes (%.1f MB), 200 sessions x 200 messages\n",
                static_cast<long long>(bytes.size()), mb);

    // Load: read the file, decode the root, take the scope, build the records.
    const Pair load = interleave(
            9,
            [&] {
                const std::optional<QByteArray> read = files::readAllStrict(file);
                Json decoded = ChatCacheStore::decodeRoot(*read);
                const QList<ChatSession> back =
                        ChatRecordReader::sessionsFromCache(ChatCacheStore::sessionsOfScope(std::move(decoded), scope));
                g_sink = g_sink + size_t(back.size());
            },
            [&] { g_sink = g_sink + json::parse(bytes).size(); });
    std::printf("load (read + decode + records): %.1f ms median; nlohmann parse of the bytes %.1f ms; "
                "ratio %.2f (median of pairs)\n",
                medianMs(load.a), medianMs(load.b), medianMs(load.ratio));

    // Save: the list, the root read again, the compact dump and the atomic write.
    std::vector<double> build, readRoot, replace, dump, write;
    const Pair save = interleave(
            9,
            [&] {
                Json list;
                build.push_back(timeMs([&] { list = ChatRecordReader::sessionsToCache(sessions); }));
                Json current;
                readRoot.push_back(timeMs([&] { current = ChatCacheStore::decodeRoot(*files::readAllStrict(file)); }));
                // Replacing the entry frees the old sessions.
                replace.push_back(timeMs([&] {
                    current[json::toStd(scope)] =
                            Json{{"updated_at", "2026-12-15T06:00:01.000"}, {"sessions", std::move(list)}};
                }));
                QByteArray out;
                dump.push_back(timeMs([&] { out = ChatCacheStore::encodeRoot(current); }));
                write.push_back(timeMs([&] { files::writeAtomic(file, out); }));
            },
            [&] { g_sink = g_sink + json::dump(root).size(); });
    const double total = medianMs(save.a);
    std::printf("save (list + read root + dump + write): %.1f ms median; nlohmann dump of the same root %.1f ms; "
                "ratio %.2f (median of pairs)\n",
                total, medianMs(save.b), medianMs(save.ratio));
    const auto share = [&](const std::vector<double> &v) { return 100 * medianMs(v) / total; };
    std::printf("  shares of a save (medians): list %.1f ms (%.0f%%), read root %.1f ms (%.0f%%), replace entry "
                "%.1f ms (%.0f%%), dump %.1f ms (%.0f%%), write %.1f ms (%.0f%%)\n",
                medianMs(build), share(build), medianMs(readRoot), share(readRoot), medianMs(replace), share(replace),
                medianMs(dump), share(dump), medianMs(write), share(write));

    stallSection(sessions);
    return 0;
}
