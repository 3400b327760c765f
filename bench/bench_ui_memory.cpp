// Resident memory of the client in use: the real window (splash, shell and
// pages) signed in against the stand-in platform, with a chat cache of 200
// sessions x 200 messages, every tab visited, a workspace opened from the
// question bank's route with 5000 lines of terminal scrollback, and its
// browser mode on. Prints the process's resident memory after each step,
// the allocator's figures at the end, and the web engine's helper processes
// apart. Asserts nothing. Run it through bench/bench_memory.sh, which starts
// the stand-in and points the client at it.
#include "chat_sessions_fixture.h"
#include "workspace_question.h"

#include "pages/question_bank/question_sheet.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"
#include "services/core/pub_api_executor.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "shell/bottom_nav_item.h"
#include "shell/main_shell.h"
#include "startup/app_root.h"
#include "startup/my_app.h"
#include "widgets/terminal/terminal_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace zl;

namespace {

// Keeps the event loop turning until `done` holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is tested before the clock, so a `done` that already holds returns true
        // without turning the loop. The clock is read only between rounds, so a slow event handler
        // can stretch the wait past `timeoutMs`.
        if (t.elapsed() > timeoutMs)
            return false;
        // 20 ms is an upper bound: with no events pending the call returns at once, so `done` is
        // polled without sleeping.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms)
{
    // The condition never holds, so running out of time is the normal end and the false result is
    // dropped.
    waitUntil([] { return false; }, ms);
}

// Fields of /proc/<pid>/smaps_rollup (or status), in kB.
std::map<QString, long long> procFields(qint64 pid, const char *file)
{
    std::map<QString, long long> out;
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    // A process that has gone, or a file that may not be read, gives an empty map, which `field()`
    // turns into zeros.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Read whole because files under /proc report a size of 0, so their size can't tell where they
    // end.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // For "Rss:     1234 kB" the part after the colon simplifies to "1234 kB" and its first
        // word gives 1234. Values that don't start with a number fail the conversion and are left
        // out.
        const QList<QByteArray> value = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const long long kb = value.value(0).toLongLong(&ok);
        if (ok)
            out[QString::fromLatin1(line.left(colon))] = kb;
    }
    return out;
}

double mb(long long kb)
{
    // Kilobytes of 1024 bytes to units of 1024 of those, so 153600 gives 150.0. The heap figures
    // divide bytes by 1048576 and come out in the same unit.
    return double(kb) / 1024.0;
}

long long field(const std::map<QString, long long> &fields, const char *name)
{
    const auto it = fields.find(QLatin1String(name));
    return it == fields.end() ? 0 : it->second;
}

// Highest resident figure of the steps reported so far.
double peakRssMb = 0;

// Besides printing, each call raises `peakRssMb`, so the peak covers only the moments at which a
// step is reported; a rise and fall between two reports is not seen.
void report(const char *step)
{
    const auto r = procFields(getpid(), "smaps_rollup");
    const long long rss = field(r, "Rss"), anonymous = field(r, "Anonymous");
    peakRssMb = std::max(peakRssMb, mb(rss));
    const struct mallinfo2 mi = mallinfo2();
    // "file" is whatever is resident and not anonymous, taken by subtraction. "heap in use" adds
    // the blocks malloc mapped one by one (`hblkhd`) to those in its arenas (`uordblks`).
    std::printf("%-44s RSS %7.1f MB  (anonymous %6.1f, file %6.1f; heap in use %6.1f)\n", step, mb(rss),
                mb(anonymous), mb(rss - anonymous), double(mi.uordblks + mi.hblkhd) / 1048576.0);
    // A piped stdout is buffered in blocks; flushing keeps the finished steps if a later one
    // crashes.
    std::fflush(stdout);
}

// Every process below this one: the web engine's helpers.
void reportHelpers()
{
    // The whole table is filled before any ancestry is followed, since a child may be listed
    // before its parent.
    std::map<qint64, qint64> parentOf;
    std::map<qint64, QString> nameOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name stands in parentheses and may itself hold spaces or parentheses, hence the last
        // ')'. From "4321 (a (b) c) S 4300 ..." the name is "a (b) c", and the rest starts "S",
        // "4300", so index 1 is the parent.
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        parentOf[pid] = rest.value(1).toLongLong();
        nameOf[pid] = QString::fromLocal8Bit(text.mid(open + 1, close - open - 1));
    }
    const qint64 self = getpid();
    long long total = 0;
    int count = 0;
    for (const auto &[pid, parent] : parentOf) {
        qint64 up = parent;
        // Climbs until it meets this process, so helpers of helpers count too. A parent not in the
        // table gives 0 and ends the climb; the `count` test also keeps `operator[]` from adding
        // entries to the map being looped over.
        while (up > 1 && up != self)
            up = parentOf.count(up) ? parentOf[up] : 0;
        if (up != self)
            continue;
        const auto r = procFields(pid, "smaps_rollup");
        const long long rss = field(r, "Rss"), pss = field(r, "Pss");
        std::printf("  helper %-8lld %-18s RSS %7.1f MB  PSS %7.1f MB\n", static_cast<long long>(pid),
                    qPrintable(nameOf[pid]), mb(rss), mb(pss));
        total += rss;
        ++count;
    }
    std::printf("web engine helpers: %d processes, RSS %.1f MB together (shared pages counted in each)\n", count,
                mb(total));
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_ui_memory: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Tested before anything is stored, because the steps below save a bench sign-in and a
    // generated chat cache.
    if (qEnvironmentVariableIsEmpty("ZLDK_DATA_DIR") || qEnvironmentVariableIsEmpty("ZLDK_API_HOST"))
        return fail("run me through bench/bench_memory.sh (needs the stand-in and a scratch data folder)");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZeltoLab"));
    QCoreApplication::setApplicationName(QStringLiteral("ZeltoLabDesk"));
    report("application object");

    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("bench-memory-token"), QStringLiteral("demo")}));
    {
        // ZLDK_BENCH_SESSIONS=0 leaves the cache empty, to see what it costs.
        const int count = qEnvironmentVariableIsSet("ZLDK_BENCH_SESSIONS") ? qEnvironmentVariableIntValue("ZLDK_BENCH_SESSIONS") : 200;
        // The generated sessions live only in this block, so they are freed before the next report
        // and don't count as the client's memory.
        const Json sessions = ChatRecordReader::sessionsToCache(bench::makeSessions(count, 200));
        QCoro::waitFor(ChatCacheStore().saveSessions(sessions));
    }
    std::printf("chat cache: %.1f MB on disk\n",
                double(QFile(ChatCacheStore::_cacheFile()).size()) / (1024.0 * 1024.0));
    // Hands the pages freed with the generated sessions back to the system; otherwise they could
    // stay resident and raise the figures that follow.
    malloc_trim(0);
    report("signed in, cache written");

    MyApp window;
    window.resize(1440, 900);
    window.show();
    auto *root = window.findChild<AppRoot *>();
    if (!root || !waitUntil([root] { return root->splash() == nullptr; }, 60000))
        return fail("the splash did not leave");
    // The cast gives null for a shell of any other class, so a start that ended elsewhere stops
    // here.
    auto *shell = qobject_cast<MainShell *>(root->shell());
    if (!shell)
        return fail("no main shell");
    settle(2000);
    report("shell shown (launch tab)");
    // Optional because a trim changes the later steps as well. The untrimmed figure has already
    // been reported, so the peak still includes it.
    if (qEnvironmentVariableIsSet("ZLDK_BENCH_TRIM")) {
        malloc_trim(0);
        report("  (malloc_trim)");
    }

    const char *const names[] = {"home", "question bank", "AI chat", "profile"};
    // Labels are matched to tabs by position alone; the names play no part in the clicks, and a
    // fifth tab would print "?".
    const QList<BottomNavItem *> tabs = shell->findChildren<BottomNavItem *>();
    for (int i = 0; i < tabs.size(); ++i) {
        tabs[i]->click();
        settle(2500);
        report(qPrintable(QStringLiteral("tab %1 (%2)").arg(i).arg(QLatin1String(i < 4 ? names[i] : "?"))));
        if (qEnvironmentVariableIsSet("ZLDK_BENCH_TRIM")) {
            malloc_trim(0);
            report("  (malloc_trim)");
        }
    }

    bench::Question q;
    try {
        // `waitFor` rethrows what the coroutine threw; uncaught, it would end the program without
        // the message.
        q = QCoro::waitFor(bench::readQuestion(QStringLiteral("web-01")));
    } catch (...) {
        return fail("could not read the question from the stand-in");
    }
    const QuestionSheetHooks hooks = QuestionSheet::hooks();
    if (!hooks.startTraining)
        return fail("no route to the workspace");
    hooks.startTraining(shell, q.question, q.runtime);
    QuestionSolvingWorkspacePage *page = nullptr;
    // The condition also stores the page it finds, so `page` is set once the wait succeeds.
    if (!waitUntil([&] { return (page = shell->findChild<QuestionSolvingWorkspacePage *>()) != nullptr; }, 5000))
        return fail("the workspace did not open");
    auto state = page->state();
    if (!waitUntil([&] { return state->_ptyConnected(); }, 30000))
        return fail("the workspace's terminal did not connect");
    settle(1000);
    report("workspace open, terminal connected");

    // The trailing \r is what the Enter key sends. Counting to 5200 leaves 200 lines over the 5000
    // waited for below, as rows still on the screen are not yet scrollback.
    state->_onShellTerminalOutput(QStringLiteral(
        "seq -f 'line %05g of the scrollback: \\033[32mok\\033[0m building module, some eighty columns of output' "
        "1 5200\r"));
    TerminalView *terminal = page->findChild<TerminalView *>();
    if (!terminal || !waitUntil([terminal] { return terminal->model()->screen().historySize() >= 5000; }, 60000))
        return fail("the terminal did not fill its scrollback");
    settle(1500);
    std::printf("terminal scrollback: %d lines\n", terminal->model()->screen().historySize());
    report("5000 lines of scrollback");
    // The target's scenario ends here: every tab and the workspace, no web view yet.
    const double scenarioEndMb = mb(field(procFields(getpid(), "smaps_rollup"), "Rss"));
    // Copied now because the reports after this point go on raising `peakRssMb`.
    const double scenarioPeakMb = peakRssMb;

    // The result is not used: if the session is still opening after 20 seconds, the run goes on to
    // browser mode anyway.
    waitUntil([&] { return !state->_sessionOpening; }, 20000);
    state->_handleBrowserModeSelected(true);
    settle(6000);
    report("workspace browser mode");

    malloc_trim(0);
    report("after malloc_trim(0)");
    const struct mallinfo2 mi = mallinfo2();
    // The arena is the sum of "in use" and "free"; "mmapped" stands apart from it. So "in use"
    // here is smaller than the "heap in use" of `report()` by the mapped part.
    std::printf("malloc: arena %.1f MB, mmapped %.1f MB, in use %.1f MB, free %.1f MB\n", double(mi.arena) / 1048576.0,
                double(mi.hblkhd) / 1048576.0, double(mi.uordblks) / 1048576.0, double(mi.fordblks) / 1048576.0);
    // Read again after the trim, whereas the scenario's figures were taken before it.
    const auto r = procFields(getpid(), "smaps_rollup");
    std::printf("client process, every tab and 5000 lines of scrollback, no web view: RSS %.1f MB at the end, "
                "%.1f MB at the highest step (target <= 150 MB RSS)\n",
                scenarioEndMb, scenarioPeakMb);
    std::printf("client process with the browser mode's web view: RSS %.1f MB, PSS %.1f MB\n", mb(field(r, "Rss")),
                mb(field(r, "Pss")));
    // Called while the window still exists, so that the helpers are still running.
    reportHelpers();
    return 0;
}
