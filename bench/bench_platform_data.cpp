// Throughput of the event-stream reader and of decoding a 200-question answer,
// each against nlohmann parsing the same bytes, interleaved in one run so that
// the ratios hold while the machine's speed drifts.
#include "api/pub/content/zelto_question.h"
#include "api/pub/zelto_pub_list.h"
#include "platform/json.h"
#include "platform/sse_reader.h"

#include "bench_timing.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;
using zl::bench::Pair;

namespace {

std::string numbered(const char *prefix, int i)
{
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

Json availabilityItem(int i)
{
    Json item = Json::object();
    item["question_id"] = numbered("web-", i);
    item["resource_kind"] = "container";
    item["resource_id"] = numbered("c", i);
    item["resource_name"] = numbered("靶机 ", i);
    item["status"] = i % 3 ? "running" : "stopped";
    item["health"] = i % 2 ? "healthy" : "unknown";
    item["intro"] = "一个用于练习的 Web 靶机，开放 80 端口。";
    return item;
}

// ~8 MB of "event: availability" blocks, each with a data line of JSON.
std::pair<QByteArray, QByteArray> makeStream()
{
    QByteArray stream;
    QByteArray payloads = "[";
    int n = 0;
    while (stream.size() < 8 * 1024 * 1024) {
        Json data = Json::object();
        data["refreshed_at"] = "2026-12-15T06:00:00.000Z";
        data["summary"] = {{"total", 12}, {"running", 8}, {"healthy", 6}};
        Json items = Json::array();
        for (int i = 0; i < 12; ++i)
            items.push_back(availabilityItem(n * 12 + i));
        data["items"] = items;
        const QByteArray line = json::dump(data);
        stream += ": keep-alive\r\nevent: availability\r\ndata: " + line + "\r\n\r\n";
        if (n)
            payloads += ',';
        payloads += line;
        ++n;
    }
    payloads += ']';
    return {stream, payloads};
}

QByteArray makeQuestions(int count)
{
    Json data = Json::array();
    for (int i = 0; i < count; ++i) {
        Json q = Json::object();
        q["id"] = numbered("web-", i);
        q["title"] = numbered("SQL 注入入门 第 ", i) + " 关";
        q["track"] = "Web";
        q["difficulty"] = i % 3 == 0 ? "easy" : (i % 3 == 1 ? "medium" : "hard");
        q["status"] = "open";
        q["points"] = 100 + i;
        q["flag_format"] = "flag{...}";
        q["tags"] = {"sqli", "mysql", "union"};
        q["description"] = "登录页存在注入点，请读取数据库中的 flag。提示：注意过滤规则与回显位置。";
        q["steps"] = {"观察登录请求", "确认注入点", "构造 UNION 查询", "读取 flag 表"};
        data.push_back(q);
    }
    Json body = Json::object();
    body["data"] = data;
    body["meta"] = {{"page", 1}, {"page_size", count}, {"total", count}, {"has_next", false}};
    return json::dump(body);
}

volatile size_t g_sink = 0;

} // namespace

int main()
{
    const auto [stream, payloads] = makeStream();
    const double mb = double(stream.size()) / (1024.0 * 1024.0);
    const Pair sse = interleave(
        9,
        [&] {
            SseReader reader(SseReader::Tail::Drop);
            size_t events = 0;
            for (qsizetype off = 0; off < stream.size(); off += 4096)
                events += size_t(reader.feed(QByteArrayView(stream.constData() + off, std::min<qsizetype>(4096, stream.size() - off))).size());
            events += size_t(reader.finish().size());
            g_sink = g_sink + events;
        },
        [&] { g_sink = g_sink + json::parse(payloads).size(); });
    std::printf("event-stream reader: %.1f MB in %.1f ms median -> %.1f MB/s\n", mb, medianMs(sse.a),
                mb / (medianMs(sse.a) / 1000.0));
    std::printf("  nlohmann parse of the same JSON data: %.1f ms median; reader/parse ratio %.2f (median of pairs)\n",
                medianMs(sse.b), medianMs(sse.ratio));

    const QByteArray questions = makeQuestions(200);
    const Pair q = interleave(
        41,
        [&] {
            for (int i = 0; i < 20; ++i) {
                const auto list = ZeltoPubList<ZeltoQuestion>::fromJson(json::asMap(json::parse(questions)));
                g_sink = g_sink + size_t(list.items.size());
            }
        },
        [&] {
            for (int i = 0; i < 20; ++i)
                g_sink = g_sink + json::parse(questions).size();
        });
    std::printf("200-question answer (%lld bytes): decode + model %.3f ms median per answer\n",
                static_cast<long long>(questions.size()), medianMs(q.a) / 20.0);
    std::printf("  nlohmann parse alone: %.3f ms median; decode+model/parse ratio %.2f (median of pairs)\n",
                medianMs(q.b) / 20.0, medianMs(q.ratio));
    return 0;
}
