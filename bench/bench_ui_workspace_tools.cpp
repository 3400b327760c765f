// The workspace's tools on large inputs, each against a plain baseline run
// interleaved with it, so that the ratios hold while the machine's speed
// drifts: the flag scan of coloured shell output (1 and 4 MiB) against
// QString::toLower of the same text, and replies of 20 and 200 KB streamed
// in 6-character "text_delta" events through the reducer into the state and
// the page shown offscreen, against appending the pieces to a string.
// Prints figures; asserts nothing.
#include "bench_timing.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "platform/json.h"
#include "services/core/manual_time_source.h"
#include "services/workspace/workspace_assistant_reducer.h"
#include "services/workspace/workspace_flag_scanner.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;
using zl::bench::Pair;

namespace {

// Lines of a coloured `grep -r` over a web root, one in fifty with a flag.
QString colouredOutput(qsizetype units)
{
    std::mt19937 rng(7);
    QString out;
    out.reserve(units + 256);
    int n = 0;
    while (out.size() < units) {
        out += QStringLiteral("\x1b[35m\x1b[Kwww/static/app.%1.js\x1b[m\x1b[K\x1b[36m\x1b[K:\x1b[m\x1b[K").arg(n);
        if (++n % 50 == 0)
            out += QStringLiteral("const k=\"\x1b[01;31m\x1b[Kflag{bench_%1}\x1b[m\x1b[K\";\r\n").arg(rng() % 1000);
        else
            out += QStringLiteral("function f%1(a,b){return a+b;} // 页面逻辑 %2\r\n").arg(n).arg(rng() % 100);
    }
    return out;
}

class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    void closeSending() override { deleteLater(); }
};

volatile size_t g_sink = 0;

// 4 KB of such event blocks.
constexpr int kEventsPerRead = 60;

void benchFlagScan(qsizetype units)
{
    const QString text = colouredOutput(units);
    const double mb = double(text.size()) * 2 / (1024.0 * 1024.0);
    const Pair p = interleave(
        9, [&] { g_sink = g_sink + size_t(WorkspaceFlagScanner::extractFlagCandidates(text).size()); },
        [&] { g_sink = g_sink + size_t(text.toLower().size()); });
    std::printf("flag scan of %.1f MiB (UTF-16) coloured output: %.1f ms median -> %.1f MB/s\n", mb,
                medianMs(p.a), mb / (medianMs(p.a) / 1000.0));
    std::printf("  QString::toLower of the same text: %.2f ms median; scan/toLower ratio %.1f (median of pairs)\n",
                medianMs(p.b), medianMs(p.ratio));
}

void benchReply(QuestionSolvingWorkspacePage &page, qsizetype units)
{
    QuestionSolvingWorkspaceState &state = *page.state();
    QStringList pieces;
    const QString word = QStringLiteral("分析目标服务的");
    for (qsizetype n = 0; n < units; n += 6)
        pieces << (word + word).mid(int(n % 7), 6);
    QList<Json> events;
    for (const QString &piece : pieces)
        events.push_back(Json{{"event", "text_delta"}, {"delta", json::toStd(piece)}});

    const Pair p = interleave(
        3,
        [&] {
            state._aiReplyText.clear();
            state._aiMessages.clear();
            int n = 0;
            for (const Json &event : events) {
                // As the workspace applies each event: one change, one view
                // refresh and one save of the cache entry.
                state._updateBackgroundAwareState([&] {
                    WorkspaceAssistantReducer::handle(
                        event, AssistantTranscript{state._aiStatus, state._aiReplyText, state._aiMessages});
                });
                // A network read of a few KB hands over dozens of such
                // events; the page paints between reads.
                if (++n % kEventsPerRead == 0)
                    QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            g_sink = g_sink + size_t(state._aiReplyText.size());
        },
        [&] {
            QString reply;
            for (const QString &piece : pieces)
                reply += piece;
            g_sink = g_sink + size_t(reply.size());
        });
    std::printf("%lld KB reply in %lld events through reducer, state and page (painted every %d): %.1f ms median (%.2f us per event)\n",
                static_cast<long long>(units * 2 / 1000), static_cast<long long>(events.size()), kEventsPerRead, medianMs(p.a),
                medianMs(p.a) * 1000.0 / double(events.size()));
    std::printf("  appending the pieces to a string: %.3f ms median; ratio %.0f (median of pairs)\n", medianMs(p.b),
                medianMs(p.ratio));
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing answers here: the page's session open fails at once.
    qputenv("ZLDK_API_HOST", "127.0.0.1:9");
    QApplication app(argc, argv);

    benchFlagScan(qsizetype(1) << 19);   // 1 MiB of UTF-16
    benchFlagScan(qsizetype(1) << 21);   // 4 MiB

    ManualTimeSource timers;
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &timers;
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    QuestionSolvingWorkspacePage page(question, {}, options);
    page.resize(1440, 900);
    page.show();
    page.state()->setAiAssistEnabled(true);
    QCoreApplication::processEvents();
    benchReply(page, 10'000);    // 20 KB
    benchReply(page, 100'000);   // 200 KB
    return 0;
}
