// How long the drawing thread stalls in the client's own window (splash,
// shell and pages) signed in against the stand-in platform, scenario by
// scenario: start-up with a chat cache of 200 sessions x 200 messages, long
// streamed replies and a long tool log in the AI tab, long forum threads and
// a long blog post, a 20 MB picture picked for a blog post, a query typed
// into the bar's search over 10 000 entries, 20 MB of terminal output, and
// the four tabs. Each scenario waits until its work is visibly done and is
// measured apart with a StallMeter; a summary table ends the run. Asserts
// nothing. Run it through bench/bench_stalls.sh, which starts the stand-in.
//
// ZLDK_STALL_SCENARIOS=forum,blog runs only those (names in the table at the
// foot of main; "tabspaced", the tabs at a user's pace, runs only when
// named); the window is made and signed in either way.
#include "chat_sessions_fixture.h"
#include "stall_meter.h"
#include "workspace_question.h"

#include "api/pub/content/zelto_article.h"
#include "pages/chat/chat_composer.h"
#include "pages/chat/chat_page.h"
#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_post_dialog.h"
#include "pages/community/forum/forum_detail_page.h"
#include "pages/community/home/home_page.h"
#include "pages/community/home/home_page_navigator.h"
#include "pages/question_bank/question_sheet.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "platform/detached_task.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_record_reader.h"
#include "services/community/blog_post_dialog_state.h"
#include "services/community/forum_detail_page_state.h"
#include "services/core/auth_store.h"
#include "services/core/pub_api_executor.h"
#include "services/search/global_search_service.h"
#include "services/shell/main_shell_controller.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "shell/bottom_nav_item.h"
#include "shell/desktop_global_search_field.h"
#include "shell/main_shell.h"
#include "startup/app_root.h"
#include "startup/my_app.h"
#include "widgets/common/file_picker.h"
#include "widgets/common/markdown_view.h"
#include "widgets/terminal/terminal_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace zl;
using zl::bench::StallFigures;
using zl::bench::StallMeter;

namespace {

// --- the watchdog: a scenario whose drawing thread never comes back ends the run

std::atomic<qint64> g_deadline{0};   // steady-clock ms; 0 while idle
// The watchdog thread reads this while the drawing thread sets it, hence the atomic. It holds a
// name from main's scenario table, whose names are string literals, so the pointer stays valid.
// Main stores it before the deadline, so a watchdog that sees a new deadline also sees the
// matching name.
std::atomic<const char *> g_running{""};

// Milliseconds on the steady clock, which a change of the wall clock does not move. Deadlines are
// set and compared through this one function, so the two sides share an epoch.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs on a thread of its own because the drawing thread is the one that may be stuck. It looks
// once a second, so a hang is reported up to about a second after the limit, and it is detached
// because it lasts as long as the process.
void startWatchdog()
{
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Loaded once into a local so that the test for 0 and the comparison see the same
            // value; main may clear the deadline between two loads.
            const qint64 deadline = g_deadline.load();
            if (deadline != 0 && steadyMs() > deadline) {
                std::printf("HUNG %s: the drawing thread did not come back before the scenario's hard limit\n",
                            g_running.load());
                // _exit does not flush stdio buffers, so without this the HUNG line and the
                // figures before it could be lost when the output goes to a pipe or a file.
                std::fflush(stdout);
                std::fprintf(stderr, "bench_ui_stalls: scenario %s hung\n", g_running.load());
                // Leaves without running static destructors or exit handlers, which could block on
                // or race with the stuck drawing thread. Status 3 tells a hang from the 1 that
                // fail() returns.
                _exit(3);
            }
        }
    }).detach();
}

// --- waiting

// Runs the event loop until `done` holds, checking it at most every 20 ms
// (a check walks widgets, and the meter counts what the drawing thread does).
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Starts below zero so that the first pass checks at once: 0 - (-100) is 100, which is at
    // least 20.
    qint64 lastCheck = -100;
    // WaitForMoreEvents sleeps until something arrives. On an idle window that could be never, so
    // this timer wakes the loop about every 10 ms to look at the condition and the timeout again.
    QTimer poll;
    poll.start(10);
    for (;;) {
        if (t.elapsed() - lastCheck >= 20) {
            lastCheck = t.elapsed();
            if (done())
                return true;
        }
        // Tested after the condition, so work that finished during one long stall still counts.
        // With a timeout of 10000 ms and a single event that takes 12000 ms, the condition is
        // checked first and can return true before this line gives up.
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Keeps the event loop turning for at least `ms`, so timers, animations and repaints go on, which
// a plain sleep would prevent. It can overrun by the timer's 10 ms or by a long event, and with 0
// it returns without handling any event.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer poll;
    poll.start(10);
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A scenario's failure: what it waited for and did not see.
struct Failure {
    QString text;
};

// Turns an unmet condition into a Failure, which main catches to mark the scenario as failed and
// go on with the next. Failure does not derive from std::exception, so it needs a catch clause of
// its own wherever it is handled.
void need(bool ok, const QString &what)
{
    if (!ok)
        throw Failure{what};
}

// --- the stand-in's control port

QNetworkAccessManager *g_net = nullptr;

QByteArray control(const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    const QString port = qEnvironmentVariable("ZLDK_STAND_IN_CONTROL");
    need(!port.isEmpty(), QStringLiteral("no control port (run me through bench/bench_stalls.sh)"));
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port, path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = g_net->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so when the reply comes first and the function
    // returns, the pending timer goes with the loop and cannot call into a dead object.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // Status and body are taken before abort(), which closes the reply and would set an error on
    // an unfinished one. The reply is released before need(), because need() may throw and would
    // skip the release.
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    const QByteArray answer = reply->readAll();
    reply->abort();
    reply->deleteLater();
    need(ok, QStringLiteral("the stand-in's control port did not answer %1 %2").arg(QString::fromLatin1(method), path));
    return answer;
}

// Each call names just the settings it is about. A scenario sets them before measuring and puts
// them back with a second call afterwards; if it throws in between, cleanUp() restores them.
void setStandIn(const QByteArray &json)
{
    control("POST", QStringLiteral("/state"), json);
}

// --- the window

struct Client {
    MyApp *window = nullptr;
    AppRoot *root = nullptr;
    MainShell *shell = nullptr;
};

// Shared by all scenarios. The window is made once, by startUp() or by main when that scenario is
// not selected, and waitForShell() fills in the other two. A shell that is still null after
// start-up tells main that nothing else can run.
Client g_client;

// Until the splash has gone and the first turn of the event loop after that
// has run: the shell takes keys from then on.
void waitForShell(int timeoutMs)
{
    Client &c = g_client;
    c.root = c.window->findChild<AppRoot *>();
    need(c.root != nullptr, QStringLiteral("no start-up root"));
    // Both halves are needed: the splash must be gone and the shell must exist. c.shell is
    // assigned only after this holds, so a start-up that fails here leaves it null.
    need(waitFor([&] { return c.root->splash() == nullptr && c.root->shell() != nullptr; }, timeoutMs),
         QStringLiteral("the splash did not leave"));
    c.shell = qobject_cast<MainShell *>(c.root->shell());
    need(c.shell != nullptr, QStringLiteral("no main shell"));
    bool turned = false;
    // A zero timer fires only when control returns to the event loop, so seeing the flag set
    // proves that the loop has turned since the splash went.
    QTimer::singleShot(0, c.shell, [&turned] { turned = true; });
    need(waitFor([&] { return turned; }, 5000), QStringLiteral("the event loop did not turn after the splash"));
}

// Shows tab `index` and waits until its page is there and the cross-fade has ended.
void showTab(int index)
{
    MainShell *shell = g_client.shell;
    BottomNavItem *item = shell->navItem(index);
    need(item != nullptr, QStringLiteral("no bottom tab %1").arg(index));
    item->click();
    need(waitFor(
             [&] {
                 if (shell->shownTab() != index)
                     return false;
                 // The chat page is asked for through its own accessor and the other tabs through
                 // currentPage(). The cast gives both branches of the conditional the common type
                 // QWidget.
                 QWidget *page = index == MainShellController::kChatTab ? static_cast<QWidget *>(shell->chatPage())
                                                                       : shell->currentPage();
                 return page && page->isVisible();
             },
             20000),
         QStringLiteral("tab %1 did not show").arg(index));
    // The page is already visible while it fades in, so visibility alone would end the wait too
    // early. The loop runs for the length of the transition and 40 ms more, which lets the fade's
    // frames be drawn before the caller goes on.
    settle(MainShell::kTransitionMs + 40);
}

// Switches to the home tab and hands back a page whose navigator is not null, so callers can use
// both unchecked. They call it before starting the meter, which keeps the tab switch out of their
// figures.
MyHomePage *homePage()
{
    showTab(MainShellController::kHomeTab);
    MyHomePage *home = g_client.shell->homePage();
    need(home && home->navigator(), QStringLiteral("no home page"));
    return home;
}

// Finishes a page pushed over the tabs and waits until it is gone.
template <typename Page> void closeRoute()
{
    // Does nothing when no such page is open, so a scenario can close its page itself and
    // cleanUp() can call this again for the same type.
    if (Page *page = g_client.shell->findChild<Page *>()) {
        // finish() may lead to the page being deleted while the loop runs; the QPointer then turns
        // null instead of dangling. The result of the wait is ignored, so a page that lingers does
        // not fail a scenario that has already been measured.
        QPointer<Page> guard(page);
        page->finish();
        waitFor([&] { return guard.isNull() || !guard->isVisible(); }, 10000);
        settle(400);
    }
}

// --- reading what the pages show

// The text of the last few blocks of `document`, however long it is.
QString documentTail(const QTextDocument *document, int blocks = 6)
{
    // Walks back from the last block and stops after `blocks` of them, so a check repeated every
    // 20 ms costs the same on a huge document. Prepending restores the reading order: for blocks
    // a, b, c and a limit of 2 the result is "b\nc\n".
    QString out;
    for (QTextBlock b = document->lastBlock(); b.isValid() && blocks-- > 0; b = b.previous())
        out.prepend(b.text() + QLatin1Char('\n'));
    return out;
}

// The Markdown view lowest on the scrolled page, if any.
MarkdownView *lowestView(QScrollArea *scroll)
{
    QWidget *content = scroll->widget();
    if (!content)
        return nullptr;
    MarkdownView *lowest = nullptr;
    // Below any view at the very top, so a view at y = 0 is still picked. Of two views at the same
    // height the first one found is kept.
    int lowestY = -1;
    for (MarkdownView *view : content->findChildren<MarkdownView *>()) {
        // Asks whether the view would show if the content did, so views that are merely scrolled
        // out of sight still count and explicitly hidden ones do not.
        if (!view->isVisibleTo(content))
            continue;
        // Measured against the content widget, not the viewport, so the answer does not depend on
        // how far the page is scrolled.
        const int y = view->mapTo(content, QPoint(0, 0)).y();
        if (y > lowestY) {
            lowestY = y;
            lowest = view;
        }
    }
    return lowest;
}

// The widget's rectangle is moved into the viewport's coordinates first. Any overlap is enough; a
// tall reply need not fit whole.
bool inViewport(QScrollArea *scroll, QWidget *widget)
{
    const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return shown.intersects(scroll->viewport()->rect());
}

// Scrolls `scroll` to its end a page a frame, as a held Page Down does,
// until the end stays put and `shown` holds.
void scrollToEnd(QScrollArea *scroll, const std::function<bool()> &shown, int timeoutMs, const QString &what)
{
    QScrollBar *bar = scroll->verticalScrollBar();
    // Counts rounds in a row spent at the end. Content laid out late can push the maximum down the
    // page: two rounds at 5000 and then a maximum of 5600 set the count back to 0, and scrolling
    // goes on. Three rounds and `shown` are both required to finish.
    int stillAtEnd = 0;
    QElapsedTimer t;
    t.start();
    while (stillAtEnd < 3 || !shown()) {
        need(t.elapsed() < timeoutMs, QStringLiteral("%1: not at the end after %2 ms (at %3 of %4)")
                                          .arg(what)
                                          .arg(timeoutMs)
                                          .arg(bar->value())
                                          .arg(bar->maximum()));
        const bool atEnd = bar->value() >= bar->maximum();
        stillAtEnd = atEnd ? stillAtEnd + 1 : 0;
        // The floor of 200 pixels keeps the page moving when the page step is very small. Going
        // past the end does no harm, since the scroll bar clamps the value to its maximum.
        if (!atEnd)
            bar->setValue(bar->value() + std::max(bar->pageStep(), 200));
        settle(16);
    }
}

// --- the chat

ChatPage *chatPage()
{
    showTab(MainShellController::kChatTab);
    ChatPage *page = g_client.shell->chatPage();
    need(page != nullptr, QStringLiteral("no chat page"));
    return page;
}

// Empty when the active session has no messages. The chat scenarios dereference the result without
// a check after sendAndReveal(), because its success has already shown that a last message exists.
std::optional<ChatMessage> lastMessage(const ChatPageState &state)
{
    const ChatSession session = state._activeSession();
    if (session.messages.isEmpty())
        return std::nullopt;
    return session.messages.last();
}

// Types `text` into the composer and presses send, as a user would; waits
// until the streamed reply is fully revealed.
void sendAndReveal(ChatPage *page, const QString &text, const std::function<bool(const ChatMessage &)> &complete,
                   int timeoutMs)
{
    ChatPageState &state = page->state();
    page->composer()->setFocus();
    page->composer()->setPlainText(text);
    need(page->sendButton()->isEnabled(), QStringLiteral("the send button is disabled"));
    // Taken before the click because a very short send could begin and end between two checks.
    // sending() would then read false each time, while the changed generation still shows that the
    // send took place.
    const quint64 generation = state.sendGeneration();
    page->sendButton()->click();
    need(waitFor([&] { return state.sending() || state.sendGeneration() != generation; }, 10000),
         QStringLiteral("the send did not start"));
    need(waitFor(
             [&] {
                 // A reply can have arrived in full while the typewriter is still revealing it, so
                 // both must be at rest before the message itself is looked at.
                 if (state.sending() || state.typewriterRunning())
                     return false;
                 const std::optional<ChatMessage> last = lastMessage(state);
                 if (!last || last->role != Role::assistant || !complete(*last))
                     return false;
                 // Drawn too: the page's newest bubble holds the whole reply.
                 const QList<MessageBubble *> shown = page->bubbles();
                 // The state may be complete before the page has caught up, so the newest bubble
                 // must be visible and hold a message equal to the last one in the state.
                 return !shown.isEmpty() && shown.last()->isVisible() && shown.last()->message() == *last;
             },
             timeoutMs),
         [&] {
             const std::optional<ChatMessage> last = lastMessage(state);
             return QStringLiteral("the reply was not revealed in %1 s (sending %2, revealing %3, shown %4 characters)")
                 .arg(timeoutMs / 1000)
                 .arg(state.sending())
                 .arg(state.typewriterRunning())
                 .arg(last ? last->text.size() : -1);
         }());
}

void waitForChatReady(ChatPage *page)
{
    ChatPageState &state = page->state();
    // Main writes a cache of 200 sessions before the window is made, and this number follows from
    // that one. It is a lower bound because earlier chat scenarios may have added sessions of
    // their own.
    need(waitFor([&] { return state.sessions().size() >= 200 && !state.loadingSessions(); }, 60000),
         QStringLiteral("the chat cache's sessions did not load (%1 sessions)").arg(state.sessions().size()));
    need(waitFor([&] { return !state.sending() && !state.typewriterRunning(); }, 60000),
         QStringLiteral("an earlier reply was still running"));
    // Starts each chat scenario in a fresh chat, so its reply does not pile onto the one an
    // earlier scenario streamed.
    state._createNewChat();
    settle(300);
}

QDateTime cacheWritten()
{
    return QFileInfo(ChatCacheStore::_cacheFile()).lastModified();
}

// --- the scenarios

struct Outcome {
    StallFigures figures;
    QString note;
};

// The meter starts before the window is constructed, so the cost of building it counts as well as
// the time under the splash.
Outcome startUp(StallMeter &meter)
{
    meter.start();
    g_client.window = new MyApp;
    g_client.window->resize(1440, 900);
    g_client.window->show();
    waitForShell(120000);
    // Stopping the meter is the first thing done once the wait ends, here and in the other
    // scenarios, so building the note and closing pages stay out of the figures.
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("shell takes input");
    return out;
}

Outcome chatStream(StallMeter &meter)
{
    // 100 * 1024 is 102400, the number written out in the JSON below; the two must change
    // together. The reply passes as complete from 102384 characters on, 16 fewer than asked for.
    constexpr int kChars = 100 * 1024;
    ChatPage *page = chatPage();
    waitForChatReady(page);
    setStandIn(QByteArrayLiteral(R"({"chat_reply_chars": 102400, "chat_delta_chars": 32, "chat_delay_ms": 1})"));
    meter.start();
    sendAndReveal(page, QStringLiteral("请给出完整的排查记录"),
                  [](const ChatMessage &m) { return m.text.size() >= kChars - 16; }, 240000);
    const QDateTime revealed = QDateTime::currentDateTime();
    // Still inside the measured span, so the save of the whole cache is part of this scenario.
    // Only a file time later than the end of the reveal counts, which rules out a save made while
    // the reply was still streaming.
    need(waitFor([&] { return cacheWritten() > revealed; }, 30000),
         QStringLiteral("the chat cache was not written after the reply"));
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("%1 characters revealed, cache %2 MB written")
                   .arg(lastMessage(page->state())->text.size())
                   .arg(double(QFileInfo(ChatCacheStore::_cacheFile()).size()) / 1048576.0, 0, 'f', 1);
    setStandIn(QByteArrayLiteral(R"({"chat_reply_chars": 0, "chat_delta_chars": 8, "chat_delay_ms": 40})"));
    return out;
}

Outcome chatReveal(StallMeter &meter)
{
    // The same number as in the JSON below, accepted from 49984 characters on. Unlike
    // chatStream(), this stops the meter as soon as the reply is revealed and does not wait for
    // the cache to be written.
    constexpr int kChars = 50000;
    ChatPage *page = chatPage();
    waitForChatReady(page);
    setStandIn(QByteArrayLiteral(R"({"chat_reply_chars": 50000, "chat_delta_chars": 32, "chat_delay_ms": 1})"));
    meter.start();
    sendAndReveal(page, QStringLiteral("请给出完整的排查记录"),
                  [](const ChatMessage &m) { return m.text.size() >= kChars - 16; }, 240000);
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("%1 characters revealed").arg(lastMessage(page->state())->text.size());
    setStandIn(QByteArrayLiteral(R"({"chat_reply_chars": 0, "chat_delta_chars": 8, "chat_delay_ms": 40})"));
    return out;
}

Outcome chatToolLog(StallMeter &meter)
{
    constexpr int kLines = 16000;
    ChatPage *page = chatPage();
    waitForChatReady(page);
    setStandIn(QByteArrayLiteral(R"({"chat_tool_log_lines": 16000, "chat_delay_ms": 1})"));
    int lines = 0;
    const auto logLines = [](const ChatMessage &m) {
        // Finds the longest text, in lines, among the logs and outputs of all the message's tool
        // runs; a message with no runs gives 0.
        int most = 0;
        const auto count = [](const QString &text) {
            // A last line without a newline counts too: "a\nb" gives 1 + 1 = 2, "a\nb\n" gives 2
            // and an empty text gives 0.
            return int(text.count(QLatin1Char('\n'))) + (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) ? 1 : 0);
        };
        for (const LiveToolRun &run : m.toolRuns)
            most = std::max({most, count(run.log), count(run.output)});
        return most;
    };
    meter.start();
    // Complete here means only that the reply carries at least one tool run. How many lines were
    // kept is reported in the note and is not a condition, so a shortened log does not fail the
    // scenario.
    sendAndReveal(page, QStringLiteral("编译一下项目"), [](const ChatMessage &m) { return !m.toolRuns.isEmpty(); },
                  240000);
    Outcome out{meter.stop(), {}};
    lines = logLines(*lastMessage(page->state()));
    out.note = QStringLiteral("tool log of %1 lines kept (%2 sent)").arg(lines).arg(kLines);
    setStandIn(QByteArrayLiteral(R"({"chat_tool_log_lines": 0, "chat_delay_ms": 40})"));
    return out;
}

// The thread as the forum list hands it to its page on a click.
ZeltoForumThread listedThread(const QString &id)
{
    PubApiTask<ZeltoForumThreadPage> read = [](ZeltoPubApi &api) { return api.listForumThreads(1, 100); };
    ZeltoForumThreadPage listed;
    try {
        listed = QCoro::waitFor(PubApiExecutor::runWithOptionalLocalFallback(read, false));
    } catch (...) {
        throw Failure{QStringLiteral("could not read the forum list from the stand-in")};
    }
    for (const ZeltoForumThread &thread : std::as_const(listed.items))
        if (thread.id == id)
            return thread;
    throw Failure{QStringLiteral("the forum list lacks %1").arg(id)};
}

Outcome forumThread(StallMeter &meter)
{
    setStandIn(QByteArrayLiteral(R"({"forum_seeded_thread": {"replies": 200, "attachments": 20}})"));
    MyHomePage *home = homePage();
    ForumThreadRequest request;
    request.thread = listedThread(QStringLiteral("t-1100"));
    meter.start();
    // The task is kept but not awaited: waiting for it here would block the steps below. The event
    // loop run by waitFor() carries the opening forward.
    QCoro::Task<> opening = home->navigator()->openForumThread(request);
    ForumDetailPage *page = nullptr;
    // The search assigns as it tests, so once the wait succeeds `page` points at the page that was
    // found.
    need(waitFor([&] { return (page = g_client.shell->findChild<ForumDetailPage *>()) != nullptr; }, 10000),
         QStringLiteral("the thread page did not open"));
    ForumDetailPageState *state = page->state();
    need(waitFor(
             [&] {
                 // Idle flags alone could hold before loading has begun, so the counts are checked
                 // too. They must equal the 200 and 20 in the JSON at the top of the function.
                 return !state->loadingReplies() && !state->loadingAttachments() && !state->refreshingThread()
                        && state->replies().size() == 200 && state->attachments().size() == 20;
             },
             60000),
         QStringLiteral("the thread did not load (%1 replies, %2 attachments)")
             .arg(state->replies().size())
             .arg(state->attachments().size()));
    // The number in the mark is one more than the 200 replies requested above, so a change to that
    // count concerns this text as well. Finding it in the lowest visible view shows that the last
    // reply has been filled in, not just given a place on the page.
    const QString marker = QStringLiteral("第 201 楼，完");
    scrollToEnd(
        page->scrollArea(),
        [&] {
            MarkdownView *last = lowestView(page->scrollArea());
            return last && inViewport(page->scrollArea(), last) && documentTail(last->document()).contains(marker);
        },
        120000, QStringLiteral("the thread's last reply"));
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("%1 replies, %2 attachments, last reply shown")
                   .arg(state->replies().size())
                   .arg(state->attachments().size());
    closeRoute<ForumDetailPage>();
    setStandIn(QByteArrayLiteral(R"({"forum_seeded_thread": null})"));
    return out;
}

Outcome markdownShapes(StallMeter &meter)
{
    setStandIn(QByteArrayLiteral(R"({"forum_markdown_shapes": true})"));
    MyHomePage *home = homePage();
    ForumThreadRequest request;
    request.thread = listedThread(QStringLiteral("t-1101"));
    meter.start();
    QCoro::Task<> opening = home->navigator()->openForumThread(request);
    ForumDetailPage *page = nullptr;
    need(waitFor([&] { return (page = g_client.shell->findChild<ForumDetailPage *>()) != nullptr; }, 10000),
         QStringLiteral("the thread page did not open"));
    ForumDetailPageState *state = page->state();
    need(waitFor([&] { return !state->loadingReplies() && !state->refreshingThread() && state->replies().size() == 4; },
                 120000),
         QStringLiteral("the shapes thread did not load (%1 replies)").arg(state->replies().size()));
    scrollToEnd(
        page->scrollArea(),
        [&] {
            MarkdownView *last = lowestView(page->scrollArea());
            // This thread's last reply is recognised by its size instead of an end mark. An empty
            // QTextDocument already counts one character, so a threshold of 1000 tells real
            // content from a view that has not been filled yet.
            return last && inViewport(page->scrollArea(), last) && last->document()->characterCount() > 1000;
        },
        180000, QStringLiteral("the shapes thread's last reply"));
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("4 shapes, last reply shown");
    closeRoute<ForumDetailPage>();
    setStandIn(QByteArrayLiteral(R"({"forum_markdown_shapes": false})"));
    return out;
}

Outcome blogPost(StallMeter &meter)
{
    setStandIn(QByteArrayLiteral(R"({"blog_heavy_post": true})"));
    MyHomePage *home = homePage();
    // The post as the blog list hands it to its page on a click.
    PubApiTask<ZeltoArticle> read = [](ZeltoPubApi &api) { return api.getBlogPostById(QStringLiteral("post-heavy-tables")); };
    ZeltoArticle article;
    try {
        // Runs a nested event loop until the article has been read. This happens before the meter
        // starts, so fetching the article here is not part of the figures; opening and showing it
        // is.
        article = QCoro::waitFor(PubApiExecutor::runWithOptionalLocalFallback(read, false));
    } catch (...) {
        throw Failure{QStringLiteral("could not read the long post from the stand-in")};
    }
    const int pictures = 40;
    meter.start();
    QCoro::Task<std::optional<bool>> opening = home->navigator()->openArticleDetail(article, true, false);
    BlogDetailPage *page = nullptr;
    need(waitFor([&] { return (page = g_client.shell->findChild<BlogDetailPage *>()) != nullptr; }, 10000),
         QStringLiteral("the post's page did not open"));
    need(waitFor(
             [&] {
                 MarkdownView *view = page->markdownView();
                 // The end of the text and the pictures can arrive in either order, so both are
                 // required. The view may not exist yet on early checks, hence the null test
                 // first.
                 return view && documentTail(view->document()).contains(QStringLiteral("全文完"))
                        && view->loadedImageCount() >= pictures;
             },
             180000),
         [&] {
             MarkdownView *view = page->markdownView();
             return QStringLiteral("the post was not shown whole in 180 s (end shown %1, pictures %2 of %3)")
                 .arg(view && documentTail(view->document()).contains(QStringLiteral("全文完")))
                 .arg(view ? view->loadedImageCount() : -1)
                 .arg(view ? view->imageAddresses().size() : -1);
         }());
    Outcome out{meter.stop(), {}};
    // Measured in UTF-8 bytes, not characters, and rounded down to whole KB; a Chinese character
    // takes three bytes.
    out.note = QStringLiteral("%1 KB of Markdown, %2 pictures shown")
                   .arg(article.contentMd.toUtf8().size() / 1024)
                   .arg(page->markdownView()->loadedImageCount());
    closeRoute<BlogDetailPage>();
    setStandIn(QByteArrayLiteral(R"({"blog_heavy_post": false})"));
    return out;
}

// A real picture of just under 20 MB (noise does not compress).
QString makePicture()
{
    const QString path = QDir(qEnvironmentVariable("ZLDK_DATA_DIR")).filePath(QStringLiteral("bench-picture-20mb.png"));
    // An earlier run's file is used again when it is larger than 19922944 bytes. A missing file
    // has size 0 and a cut-off one falls short, so either is written anew.
    if (QFileInfo(path).size() > 19 * 1024 * 1024)
        return path;
    // Three bytes a pixel make 2560 * 3 = 7680 bytes a line and 7680 * 2600 = 19968000 bytes of
    // noise. That is under 20 MB yet above the limit for reuse, so a smaller image would be
    // written again on every run.
    QImage image(2560, 2600, QImage::Format_RGB888);
    QRandomGenerator random(7);
    // The fixed seed gives the same picture each time. QImage aligns scan lines to 32 bits, so
    // each can be filled as words, 7680 / 4 = 1920 of them here.
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
    need(image.save(path, "PNG", 0), QStringLiteral("could not write the picture"));
    return path;
}

Outcome pickPicture(StallMeter &meter)
{
    const QString path = makePicture();
    const qint64 bytes = QFileInfo(path).size();
    // 26214400 is 25 * 1024 * 1024, more than the picture's size of about 20 MB; the 10485760 put
    // back at the end is less than it.
    setStandIn(QByteArrayLiteral(R"({"blog_asset_max_bytes": 26214400})"));
    MyHomePage *home = homePage();
    QList<ZeltoTopic> topics = QCoro::waitFor(BlogPostDialogState::loadTopics(true));
    auto *state = new BlogPostDialogState(topics, BlogPostDialogState::preselect(QString(), topics));
    // Answers the file picker with the prepared path so that no dialog waits for a user. The
    // override is global, so it is cleared below, and again in cleanUp() in case this scenario
    // throws first.
    FilePicker::setOverride([path] { return path; });
    bool uploadSeen = false;
    // Remembers that an upload was seen at all. Just after the click uploading() may still be
    // false, and a wait for "not uploading" alone would end before the work had begun.
    QObject::connect(state, &BlogPostDialogState::changed, state, [&uploadSeen, state] {
        uploadSeen = uploadSeen || state->uploading();
    });
    QCoro::Task<bool> dialogRun = BlogPostDialog::run(home, state);
    QPushButton *upload = nullptr;
    need(waitFor(
             [&] {
                 for (QWidget *w : QApplication::topLevelWidgets()) {
                     // The dialog is a window of its own, so the button is looked for under each
                     // top-level widget. `upload` is overwritten on every turn and is right only
                     // because the search returns at the first visible match.
                     if ((upload = w->findChild<QPushButton *>(QStringLiteral("blogPostUpload"))) && upload->isVisible())
                         return true;
                 }
                 return false;
             },
             10000),
         QStringLiteral("the blog post dialog did not open"));
    settle(300);
    meter.start();
    upload->click();
    need(waitFor([&] { return uploadSeen && !state->uploading(); }, 120000),
         QStringLiteral("the picture's upload did not end (seen %1)").arg(uploadSeen));
    Outcome out{meter.stop(), {}};
    const QString content = state->field(BlogPostDialogState::Field::content);
    out.note = QStringLiteral("%1 MB picture, %2")
                   .arg(double(bytes) / 1e6, 0, 'f', 1)
                   .arg(content.contains(QStringLiteral("![")) ? QStringLiteral("inserted") : QStringLiteral("not inserted"));
    FilePicker::setOverride({});
    // Closes the dialog through its reject slot. The comparison with the main window makes sure
    // that slot is not invoked on the client's own window.
    if (QWidget *dialog = upload->window(); dialog && dialog != g_client.window)
        QMetaObject::invokeMethod(dialog, "reject");
    // The dialog works on `state`, which was made here without a parent, so its run is given time
    // to end before the state is deleted.
    waitFor([&] { return dialogRun.isReady(); }, 10000);
    state->deleteLater();
    setStandIn(QByteArrayLiteral(R"({"blog_asset_max_bytes": 10485760})"));
    return out;
}

void typeKey(QWidget *target, QChar ch)
{
    // Qt's codes for letter keys are the upper-case character codes, so 'h' becomes 'H', which is
    // Qt::Key_H. The text handed to the event keeps the character as typed.
    const int key = ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(ch.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    // sendEvent() delivers at once and does not take ownership, so the events can live on the
    // stack and the widget has handled both when the function returns.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

Outcome searchTyping(StallMeter &meter)
{
    // Topics are the one list read without a page size: 9 000 generated ones
    // and the packed lists (questions, posts, articles, projects) make about
    // 10 000 entries with the pages.
    setStandIn(QByteArrayLiteral(R"({"content_generated": {"topics.json": 9000}, "content_default_page_size": 20000})"));
    showTab(MainShellController::kHomeTab);
    MainShell *shell = g_client.shell;
    DesktopGlobalSearchField *field = shell->searchField();
    need(field != nullptr, QStringLiteral("no search field in the bar"));
    GlobalSearchService *service = shell->controller()->searchService();
    need(service != nullptr, QStringLiteral("no search service"));
    try {
        // The index is built with the generated topics before the meter starts, so the figures
        // cover typing and listing, not building.
        QCoro::waitFor(service->warmup(true));
    } catch (...) {
        throw Failure{QStringLiteral("the search index was not built")};
    }
    PubApiTask<ZeltoPubList<ZeltoTopic>> read = [](ZeltoPubApi &api) { return api.listTopics(); };
    const int topics = int(QCoro::waitFor(PubApiExecutor::runWithOptionalLocalFallback(read, false)).items.size());
    g_client.window->activateWindow();
    QApplication::setActiveWindow(g_client.window);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    edit->clear();
    settle(500);
    const QString query = QStringLiteral("heap overf");
    meter.start();
    QElapsedTimer pace;
    for (const QChar ch : query) {
        pace.start();
        // Read before the key is sent, since the key may change it at once. The wait then accepts
        // only results that belong to this key and not those still listed from the one before.
        const int serial = field->model()->serial();
        typeKey(edit, ch);
        // Every beginning of the query, from "h" to "heap overf" and including the one that ends
        // in a space, must change the serial and list at least one hit. Another query has to meet
        // the same condition or this step fails.
        need(waitFor(
                 [&] {
                     return field->model()->serial() != serial && !field->model()->loading()
                            && !field->hits().isEmpty() && field->listOpen();
                 },
                 20000),
             QStringLiteral("no results listed after typing \"%1\"").arg(edit->text()));
        // A brisk typist: ten keys a second.
        while (pace.elapsed() < 100)
            settle(int(100 - pace.elapsed()));
    }
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("\"%1\" typed, %2 hits listed, %3 topics read").arg(edit->text()).arg(field->hits().size()).arg(topics);
    edit->clear();
    edit->clearFocus();
    setStandIn(QByteArrayLiteral(R"({"content_generated": {}, "content_default_page_size": 20})"));
    service->invalidate();
    settle(500);
    return out;
}

// Looks at each row separately, so the text has to fit on one row: a mark wrapped over two would
// not be found.
bool screenShows(TerminalView *terminal, const QString &text)
{
    const TerminalModel *model = terminal->model();
    for (int row = 0; row < model->rows(); ++row) {
        if (model->rowText(row).contains(text))
            return true;
    }
    return false;
}

Outcome terminalFlood(StallMeter &meter)
{
    showTab(MainShellController::kQuestionBankTab);
    bench::Question q;
    try {
        q = QCoro::waitFor(bench::readQuestion(QStringLiteral("web-01")));
    } catch (...) {
        throw Failure{QStringLiteral("could not read the question from the stand-in")};
    }
    // Opens the workspace through the hook the question sheet provides, so the scenario takes the
    // application's own route. The hook can be unset, and calling an empty one would throw, hence
    // the check.
    const QuestionSheetHooks hooks = QuestionSheet::hooks();
    need(bool(hooks.startTraining), QStringLiteral("no route to the workspace"));
    hooks.startTraining(g_client.shell, q.question, q.runtime);
    QuestionSolvingWorkspacePage *page = nullptr;
    need(waitFor([&] { return (page = g_client.shell->findChild<QuestionSolvingWorkspacePage *>()) != nullptr; }, 10000),
         QStringLiteral("the workspace did not open"));
    auto state = page->state();
    need(waitFor([&] { return state->_ptyConnected(); }, 60000), QStringLiteral("the workspace's terminal did not connect"));
    TerminalView *terminal = page->findChild<TerminalView *>();
    need(terminal != nullptr, QStringLiteral("no terminal view"));
    settle(1500);
    // 20 000 000 bytes of coloured lines, then a mark the echoed command
    // itself cannot show (the shell works out 6*7).
    const QString command = QStringLiteral(
        "yes \"$(printf 'line of output \\033[32mok\\033[0m building module, some eighty columns of coloured text')\""
        " | head -c 20000000; echo; echo FLOOD-$((6*7))-DONE\r");
    meter.start();
    // The closing \r acts as the Enter key. head cuts the stream at a byte count, usually in the
    // middle of a line, so the bare echo ends that line and the mark starts on a row of its own.
    state->_onShellTerminalOutput(command);
    need(waitFor([&] { return screenShows(terminal, QStringLiteral("FLOOD-42-DONE")); }, 300000),
         QStringLiteral("the terminal did not show the end of the output in 300 s"));
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("20 MB consumed, %1 lines of scrollback").arg(terminal->model()->screen().historySize());
    g_client.shell->popRoute(page);
    settle(1000);
    return out;
}

Outcome switchTabs(StallMeter &meter)
{
    showTab(MainShellController::kHomeTab);
    settle(1500);
    meter.start();
    // Six switches that begin and end at tab 0, so tabs 1 and 2 are each entered twice, once from
    // either side.
    const int order[] = {1, 2, 3, 2, 1, 0};
    for (const int tab : order)
        showTab(tab);
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("home, bank, chat, profile and back, each shown");
    return out;
}

// The same tabs at a user's pace: far enough apart that what a switch left
// (spare copies, freed heap) has been handed back before the next, so each
// switch is a first one. Run only when named.
Outcome switchTabsSpaced(StallMeter &meter)
{
    constexpr int kApartMs = 2500;
    showTab(MainShellController::kHomeTab);
    settle(kApartMs);
    meter.start();
    const int order[] = {1, 2, 3, 2, 1, 0};
    for (const int tab : order) {
        showTab(tab);
        // The pause falls inside the measured span, so what runs after a switch is measured too.
        // Six pauses of 2500 ms add 15 s to the whole time.
        settle(kApartMs);
    }
    Outcome out{meter.stop(), {}};
    out.note = QStringLiteral("home, bank, chat, profile and back, %1 ms apart").arg(kApartMs);
    return out;
}

// Whatever a scenario left open (also after a failure) goes, and the
// stand-in's tunables are back at their defaults, outside every meter.
void cleanUp()
{
    FilePicker::setOverride({});
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("blogPostDialog") && w->isVisible())
            QMetaObject::invokeMethod(w, "reject");
    }
    closeRoute<ForumDetailPage>();
    closeRoute<BlogDetailPage>();
    if (auto *workspace = g_client.shell ? g_client.shell->findChild<QuestionSolvingWorkspacePage *>() : nullptr) {
        g_client.shell->popRoute(workspace);
        settle(500);
    }
    // Main calls this outside its own try block, so a Failure thrown here would end the program.
    // It is printed instead, and the remaining scenarios still run.
    try {
        setStandIn(QByteArrayLiteral(
            R"({"chat_reply_chars": 0, "chat_delta_chars": 8, "chat_delay_ms": 40, "chat_tool_log_lines": 0,)"
            R"( "forum_seeded_thread": null, "forum_markdown_shapes": false, "blog_heavy_post": false,)"
            R"( "blog_asset_max_bytes": 10485760, "content_generated": {}, "content_default_page_size": 20})"));
    } catch (const Failure &f) {
        std::printf("    (clean-up: %s)\n", qPrintable(f.text));
    }
}

struct Scenario {
    const char *name;
    const char *title;
    int hardLimitS;   // the watchdog's limit
    std::function<Outcome(StallMeter &)> run;
};

// One line of the summary. Figures stay empty when the scenario threw, and the note then holds the
// reason in place of the scenario's remark.
struct Row {
    QString name;
    QString title;
    std::optional<StallFigures> figures;
    QString note;
};

int fail(const char *what)
{
    std::fprintf(stderr, "bench_ui_stalls: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("ZLDK_DATA_DIR") || qEnvironmentVariableIsEmpty("ZLDK_API_HOST"))
        return fail("run me through bench/bench_stalls.sh (needs the stand-in and a scratch data folder)");
    QApplication app(argc, argv);
    // Qt builds its default settings and data paths from these two names, so they are set before
    // the first store is touched.
    QCoreApplication::setOrganizationName(QStringLiteral("ZeltoLab"));
    QCoreApplication::setApplicationName(QStringLiteral("ZeltoLabDesk"));
    QNetworkAccessManager net;
    g_net = &net;
    startWatchdog();

    const std::vector<Scenario> scenarios = {
        {"startup", "1 start-up to the shell taking input", 240, startUp},
        {"chat", "2 streamed reply of 100 KB and the cache save", 400, chatStream},
        {"forum", "3 thread of 200 replies, 20 attachments, scrolled", 400, forumThread},
        {"blog", "4a blog post of 300 KB, 600 tables, 40 pictures", 400, blogPost},
        {"shapes", "4b thread of four hard Markdown shapes, scrolled", 400, markdownShapes},
        {"reveal", "5a streamed reply of 50 000 characters revealed", 400, chatReveal},
        {"toollog", "5b tool run of 16 000 log lines", 400, chatToolLog},
        {"picture", "6 a 20 MB picture picked in the blog post dialog", 300, pickPicture},
        {"search", "7 10 keys typed in the bar's search, 10 000 entries", 300, searchTyping},
        {"terminal", "8 20 MB of terminal output in a workspace", 500, terminalFlood},
        {"tabs", "9 the four bottom tabs and back", 200, switchTabs},
        {"tabspaced", "9b the four bottom tabs and back, a user's pace", 200, switchTabsSpaced},
    };
    // Not part of a full run.
    const char *onlyWhenNamed = "tabspaced";
    // An unset variable gives an empty list, which selects everything but "tabspaced". Empty parts
    // are dropped, so "forum,,blog" names two scenarios, but spaces are kept and would make a name
    // unknown.
    const QStringList wanted =
        qEnvironmentVariable("ZLDK_STALL_SCENARIOS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto selected = [&](const char *name) {
        if (wanted.isEmpty())
            return qstrcmp(name, onlyWhenNamed) != 0;
        return wanted.contains(QLatin1String(name));
    };
    for (const QString &name : wanted) {
        bool known = false;
        for (const Scenario &s : scenarios)
            known = known || name == QLatin1String(s.name);
        if (!known)
            std::printf("unknown scenario \"%s\" (left out)\n", qPrintable(name));
    }

    try {
        // The sign-in and the chat cache must be on disk before any window is made, because
        // start-up is measured as that of a signed-in client with a full cache.
        QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("bench-stalls-token"), QStringLiteral("demo")}));
        // 200 sessions of 200 messages are 40000 messages. waitForChatReady() waits for this
        // number of sessions, so a smaller cache would make the chat scenarios time out.
        const Json sessions = ChatRecordReader::sessionsToCache(bench::makeSessions(200, 200));
        QCoro::waitFor(ChatCacheStore().saveSessions(sessions));
        control("POST", QStringLiteral("/reset"));
    } catch (const Failure &f) {
        return fail(qPrintable(f.text));
    } catch (...) {
        return fail("could not sign in or write the chat cache");
    }
    std::printf("chat cache: %.1f MB on disk; window 1440x900 on the %s platform\n",
                double(QFileInfo(ChatCacheStore::_cacheFile()).size()) / 1048576.0,
                qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    StallMeter meter;
    std::vector<Row> rows;
    for (const Scenario &s : scenarios) {
        const bool isStartup = QLatin1String(s.name) == QLatin1String("startup");
        if (!selected(s.name)) {
            if (!isStartup)
                continue;
            // The window is needed by every other scenario: made, not measured.
            g_client.window = new MyApp;
            g_client.window->resize(1440, 900);
            g_client.window->show();
            try {
                waitForShell(120000);
            } catch (const Failure &f) {
                return fail(qPrintable(QStringLiteral("start-up: ") + f.text));
            }
            settle(3000);
            continue;
        }
        // Begins without figures, so whichever way the scenario fails the summary shows it as
        // failed.
        Row row{QString::fromLatin1(s.name), QString::fromLatin1(s.title), std::nullopt, {}};
        g_running = s.name;
        // ZLDK_STALL_HARD_LIMIT_S replaces every scenario's own limit (a slow profiler run).
        const int limitS = qEnvironmentVariableIntValue("ZLDK_STALL_HARD_LIMIT_S");
        // The waits inside a scenario can give up only while the event loop still turns; this
        // limit covers a thread that never returns to it. Start-up's own waits end after 120 s and
        // 5 s, well inside its 240 s. An unset, unreadable or non-positive variable leaves the
        // scenario's own limit in force.
        g_deadline = steadyMs() + qint64(limitS > 0 ? limitS : s.hardLimitS) * 1000;
        try {
            const Outcome out = s.run(meter);
            row.figures = out.figures;
            row.note = out.note;
            StallMeter::print(s.title, out.figures);
            std::printf("    %s: %s\n", s.name, qPrintable(out.note));
        } catch (const Failure &f) {
            row.note = f.text;
            std::printf("%-58s FAILED: %s\n", s.title, qPrintable(f.text));
        } catch (const std::exception &e) {
            row.note = QString::fromUtf8(e.what());
            std::printf("%-58s FAILED: %s\n", s.title, e.what());
        }
        // Brings each result out at once, so it is not held in a buffer while the next scenario
        // runs for minutes.
        std::fflush(stdout);
        rows.push_back(row);
        if (isStartup && !g_client.shell)
            return fail("the window did not start; nothing else can run");
        cleanUp();
        // Cleared only after cleanUp(), so a hang while closing pages is caught as well. From here
        // to the next scenario the watchdog is idle.
        g_deadline = 0;
        // What the scenario left running settles outside every meter.
        settle(isStartup ? 3000 : 1500);
    }

    std::printf("\nsummary (target: longest <= 50 ms, p99 < 16 ms; start-up: longest only)\n");
    std::printf("%-10s %10s %8s %7s %7s %11s  %s\n", "scenario", "longest", "p99", ">16ms", ">50ms", "whole", "verdict");
    for (const Row &r : rows) {
        if (!r.figures) {
            std::printf("%-10s %10s %8s %7s %7s %11s  FAILED: %s\n", qPrintable(r.name), "-", "-", "-", "-", "-",
                        qPrintable(r.note));
            continue;
        }
        const StallFigures &f = *r.figures;
        QStringList misses;
        // Follows the limits in the heading: a longest gap of exactly 50 ms meets the target,
        // while a p99 of exactly 16 ms misses it. A longest gap of 62.5 ms is reported as "longest
        // +12.5 ms".
        if (f.longestMs > 50)
            misses << QStringLiteral("longest +%1 ms").arg(f.longestMs - 50, 0, 'f', 1);
        // Start-up is held to the longest gap only.
        if (f.p99Ms >= 16 && r.name != QLatin1String("startup"))
            misses << QStringLiteral("p99 +%1 ms").arg(f.p99Ms - 16, 0, 'f', 1);
        std::printf("%-10s %7.1f ms %5.1f ms %7d %7d %8.1f ms  %s\n", qPrintable(r.name), f.longestMs, f.p99Ms,
                    f.over16, f.over50, f.wholeMs,
                    misses.isEmpty() ? "meets" : qPrintable(QStringLiteral("misses: ") + misses.join(QStringLiteral(", "))));
    }
    std::fflush(stdout);
    // Failed scenarios and missed targets appear only in the table and leave the status at 0. A
    // non-zero status means that the run could not be set up or started (1) or that the watchdog
    // ended it (3).
    return 0;
}
