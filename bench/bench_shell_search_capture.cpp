// One keystroke of the bar's search field over an index of 10000 entries
// (scoring and ranking the best 24) against one case-insensitive contains pass
// over the same titles; and one captured terminal line into a full HTML
// preview buffer against one indexOf pass over it. Interleaved pairs, so the
// ratios hold while the machine's speed drifts.

#include "bench_timing.h"

#include "services/search/search_index_entry.h"
#include "services/search/search_request_model.h"
#include "services/search/search_scorer.h"
#include "services/workspace/html_preview_capture.h"

#include <cstdio>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;
using zl::bench::Pair;

namespace {

volatile size_t g_sink = 0;

QList<SearchIndexEntry> makeIndex()
{
    const char *const words[] = {"登录绕过", "SQL 注入", "文件上传", "命令执行", "XSS 反射", "逆向分析",
                                 "weekly", "writeup", "kernel", "heap", "format string", "社区小组"};
    QList<SearchIndexEntry> index;
    for (int i = 0; i < 10000; ++i) {
        const SearchKind kind = i % 3 == 0 ? SearchKind::question : i % 3 == 1 ? SearchKind::article : SearchKind::topic;
        const QString title = QString::fromUtf8(words[i % 12]) + QLatin1Char(' ') + QString::fromUtf8(words[(i / 12) % 12])
                              + QStringLiteral(" #") + QString::number(i);
        SearchHit hit{QString::number(i), kind, title, QStringLiteral("subtitle ") + QString::number(i), 1, {}};
        index.append(SearchIndexEntry::make(hit, title + QStringLiteral(" subtitle")));
    }
    return index;
}

} // namespace

int main()
{
    const QList<SearchIndexEntry> index = makeIndex();
    const QString typed = SearchRequestModel::clipQuery(QStringLiteral("登录 web"));
    const Pair keystroke = interleave(
        31,
        [&] {
            const QString query = SearchScorer::_normalize(typed);
            const QStringList tokens = SearchScorer::_tokens(query);
            QList<std::pair<int, int>> scored;
            for (int i = 0; i < index.size(); ++i) {
                const int score = SearchScorer::_scoreEntry(index.at(i), query, tokens);
                if (score > 0)
                    scored.append({score, i});
            }
            std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            g_sink = g_sink + size_t(std::min<qsizetype>(24, scored.size()));
        },
        [&] {
            size_t n = 0;
            for (const SearchIndexEntry &e : index)
                n += e.hit.title.contains(typed, Qt::CaseInsensitive) ? 1 : 0;
            g_sink = g_sink + n;
        });
    std::printf("search field keystroke over 10000 entries: %.3f ms median (frame 16 ms)\n", medianMs(keystroke.a));
    std::printf("  one contains pass: %.3f ms median; keystroke/contains ratio %.1f (median of pairs)\n",
                medianMs(keystroke.b), medianMs(keystroke.ratio));

    HtmlPreviewCapture capture;
    const QString filler = QStringLiteral("drwxr-xr-x 2 root root 4096 Dec 15 10:00 folder-name-with-some-length");
    while (capture.buffer().size() < HtmlPreviewCapture::kBufferLimit)
        capture.capture(filler);
    capture.capture(QStringLiteral("<html><head></head><body><div id='a'>x</div></body></html>"));
    const QString line = QStringLiteral("\x1B[32mGET / 200\x1B[0m ") + filler;
    const Pair captured = interleave(
        201, [&] { g_sink = g_sink + size_t(capture.capture(line)); },
        [&] { g_sink = g_sink + size_t(capture.buffer().indexOf(QStringLiteral("</html>"))); });
    std::printf("captured line into a full %d buffer: %.3f ms median\n", HtmlPreviewCapture::kBufferLimit,
                medianMs(captured.a));
    std::printf("  one indexOf pass: %.3f ms median; capture/indexOf ratio %.1f (median of pairs)\n",
                medianMs(captured.b), medianMs(captured.ratio));
    return 0;
}
