// Load and save of the chat session cache: 200 sessions of 200 messages
// (Chinese and ASCII, replies with tools sections), each against nlohmann's
// parse or dump of the same bytes, interleaved in one run so that the ratios
// hold while the machine's speed drifts. A save is split into its steps:
// building the list, reading the file's root, dumping and writing.
#include "platform/atomic_file.h"
#include "platform/json.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_record_reader.h"

#include "bench_timing.h"
#include "chat_sessions_fixture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

} // namespace

int main()
{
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
    return 0;
}
