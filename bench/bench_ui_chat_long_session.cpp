// Opening a conversation of 2,000 messages on the chat page, shown
// offscreen at 1440x900: the time from choosing the session to its first
// painted frame, and the widgets built for it. Against it, in the same run,
// the list as it was built before: one bubble per message in a box layout
// inside a scroll area. Prints figures; asserts nothing.
#include "bench_timing.h"
#include "pages/chat/chat_page.h"
#include "pages/chat/message_bubble.h"
#include "services/chat/chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/lazy_column.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    return 0;
}
