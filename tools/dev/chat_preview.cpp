// Shows the shell on its AI tab in a window of its own, for looking at the
// chat page while developing. Point the hosts and ZLDK_EXTRA_CA_FILE at a
// running stand-in platform and ZLDK_DATA_DIR at a scratch folder.
//
//   chat_preview [--sign-in TOKEN] [--width W] [--height H] [--dark]
//                [--send TEXT] [--open-run] [--picker] [--composer TEXT]
//                [--long N] [--timeline] [--screenshot FILE --after MS]
//
// --long fills a local conversation of N messages (replies with thinking and
// tool runs among them), opens it and scrolls its list to the middle.

#include "dev_support.h"
#include "pages/chat/chat_composer.h"
#include "pages/chat/chat_manager_panel.h"
#include "pages/chat/chat_page.h"
#include "platform/detached_task.h"
#include "services/chat/chat_page_state.h"
#include "widgets/common/lazy_column.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "shell/main_shell.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QScrollBar>
#include <QTimer>

using namespace zl;

// Everything the shell reads at start is stored first, then the shell is built, and a timer waits
// for the models before the options are acted on. The work after that happens inside app.exec().
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chat_preview"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const dev::PreviewOptions common(3000);
    const QCommandLineOption send(QStringLiteral("send"), QStringLiteral("Send this text once the models are in."),
                                  QStringLiteral("text"));
    const QCommandLineOption composer(QStringLiteral("composer"), QStringLiteral("Type this text into the composer."),
                                      QStringLiteral("text"));
    const QCommandLineOption openRun(QStringLiteral("open-run"), QStringLiteral("Open the first live tool run."));
    const QCommandLineOption picker(QStringLiteral("picker"), QStringLiteral("Open the model pop-up."));
    const QCommandLineOption longSession(QStringLiteral("long"), QStringLiteral("Open a conversation of N messages."),
                                         QStringLiteral("n"));
    const QCommandLineOption timeline(QStringLiteral("timeline"), QStringLiteral("Show the timeline tab."));
    parser.addOptions({common.signIn, common.width, common.height, common.dark, send, composer, openRun, picker,
                       longSession, timeline, common.screenshot, common.after});
    // Prints the help or a parse error and exits by itself, so the code below only sees valid
    // options.
    parser.process(app);
    // Has to come before the auth store is read, since this is where the --sign-in token is
    // stored.
    common.prepare(parser);

    // Built from defaults and not from the saved settings, so earlier choices in the data folder
    // do not carry over into the preview.
    AppConfig config;
    config.defaultLaunchPage = QStringLiteral("chat");
    config.themeMode = parser.isSet(common.dark) ? QStringLiteral("dark") : QStringLiteral("light");
    QCoro::waitFor(AppConfigStore().save(config));

    MainShell::Fields fields;
    // Without --sign-in this picks up whatever sign-in an earlier run left in the data folder.
    fields.auth = QCoro::waitFor(AuthStore().load());
    MainShell shell(fields);
    common.show(shell, QStringLiteral("AI 对话"), parser);

    // Means that the one-time setup has run, whether or not --send was given. The timer's lambda
    // refers to both flags by reference, which works because main() stays in app.exec() while the
    // timer ticks.
    bool sent = false;
    bool opened = false;
    auto *poll = new QTimer(&shell);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, &shell, [&, poll] {
        ChatPage *chat = shell.chatPage();
        ChatPageState &state = chat->state();
        // Nothing is done until the models are loaded; the next tick tries again.
        if (state.models().isEmpty())
            return;
        if (!sent) {
            sent = true;
            if (parser.isSet(composer))
                chat->composer()->setPlainText(parser.value(composer));
            if (parser.isSet(picker))
                chat->managerPanel()->openModelPicker();
            if (parser.isSet(longSession)) {
                QList<ChatMessage> messages;
                // Text that is not a number becomes 0 and gives an empty conversation.
                const int n = parser.value(longSession).toInt();
                for (int i = 0; i < n; ++i) {
                    // Even indexes are questions, odd ones replies, and a pair shares its round
                    // number: 6 and 7 both belong to round 4.
                    if (i % 2 == 0) {
                        messages.push_back({Role::user, QStringLiteral("第 %1 轮：检查目标主机的开放端口并解释结果。").arg(i / 2 + 1),
                                            QString(), {}});
                        continue;
                    }
                    // The length varies so that the rows differ in height: the sentence is
                    // repeated twice for i = 1, four times for 3 and once for 5. Thinking is added
                    // where i divides by 3, so for replies 3, 9 and 15.
                    ChatMessage reply{Role::assistant,
                                      QStringLiteral("第 %1 轮回复。").arg(i / 2 + 1)
                                          + QStringLiteral("我们先确认目标范围，再逐步验证每个假设。").repeated(1 + i % 5),
                                      i % 3 == 0 ? QStringLiteral("先列出端口，再看服务版本。") : QString(), {}};
                    // Only odd indexes get this far, so the tool runs land on 1, 15 and 29; 8 and
                    // 22 are questions. One run succeeds and one fails, to show both forms.
                    if (i % 7 == 1) {
                        reply.toolRuns.push_back({QStringLiteral("nmap -sV 10.0.0.5"), QStringLiteral("done"),
                                                  QStringLiteral("22/tcp open ssh"), QString(), true});
                        reply.toolRuns.push_back({QStringLiteral("cat /root/flag.txt"), QStringLiteral("done"),
                                                  QStringLiteral("Permission denied"), QString(), false});
                    }
                    messages.push_back(reply);
                }
                // The session has to exist under this id before the next call switches to it.
                state._ensureSession(QStringLiteral("preview-long"), messages, QStringLiteral("长对话预览"));
                state._onSessionChanged(QStringLiteral("preview-long"));
                QScrollBar *bar = chat->messageList()->verticalScrollBar();
                // For 200 messages this brings row 100 to the top, with rows to scroll to on both
                // sides.
                bar->setValue(chat->messageList()->rowTop(n / 2));
                // Takes effect only together with --long, whose messages fill the timeline.
                if (parser.isSet(timeline)) {
                    state.setInsightTab(ChatPageState::InsightTab::timeline);
                    LazyColumn *list = chat->managerPanel()->timelineList();
                    list->verticalScrollBar()->setValue(list->rowTop(n / 2));
                }
            }
            // Comes last in the setup: it leaves the --long conversation for a new one and
            // replaces any --composer text.
            if (parser.isSet(send)) {
                state._createNewChat();
                chat->composer()->setPlainText(parser.value(send));
                runDetached(state._send(), QStringLiteral("chat_preview.send"));
            }
        }
        // Tool runs appear some time after sending, so the timer goes on ticking until the first
        // one is there. The flag keeps it from being opened twice.
        if (parser.isSet(openRun) && !opened && !state.liveToolRuns().isEmpty()) {
            opened = true;
            chat->openToolRun(state.liveToolRuns().first());
        }
        // Without --open-run the first tick that finds models is also the last. With it, polling
        // lasts until a run has been opened.
        if ((!parser.isSet(openRun) || opened) && sent)
            poll->stop();
    });
    poll->start();
    // The delay counts from here, not from the arrival of the models, so --after must leave time
    // for loading and for the actions above.
    common.scheduleScreenshot(shell, parser);
    return app.exec();
}
