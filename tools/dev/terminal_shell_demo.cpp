// A local shell in the terminal view, to look at it by eye:
//
//   terminal_shell_demo [--grab PREFIX] [--step MS TEXT]... [--quit-after MS]
//
// Runs bash in a pseudo-terminal inside a TerminalView laid out like the
// workspace's command area (dark box, view background not drawn). Each
// --step waits MS milliseconds, then types TEXT (C escapes \r \n \e \t);
// with --grab the window is saved as PREFIX<n>.png after each step.
#include "platform/terminal/terminal_model.h"
#include "widgets/terminal/terminal_view.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <csignal>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zl;

namespace {

// Walks the UTF-8 bytes once, so a typed backslash pair such as \r becomes one byte. A doubled
// backslash gives a single one, an unknown escape loses its backslash, and a lone backslash at the
// end is kept because nothing follows it to decode.
QByteArray unescape(const QString &text)
{
    const QByteArray s = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        default: out += s[i]; break;
        }
    }
    return out;
}

// A write may take only part of the buffer, so this loops from the first unsent byte. An
// interrupted call is retried; on other errors the rest is dropped silently.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

struct Step {
    int delayMs;
    QByteArray text;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString grabPrefix;
    QList<Step> steps;
    int quitAfter = -1;
    const QStringList args = app.arguments();
    // A flag counts only when its values follow it, so a trailing "--step 500" without text is
    // ignored instead of reading past the list.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--grab" && i + 1 < args.size())
            grabPrefix = args[++i];
        else if (args[i] == "--step" && i + 2 < args.size()) {
            steps.append({args[i + 1].toInt(), unescape(args[i + 2])});
            i += 2;
        } else if (args[i] == "--quit-after" && i + 1 < args.size())
            quitAfter = args[++i].toInt();
    }

    TerminalModel model(24, 80);
    QWidget window;
    window.setWindowTitle(QStringLiteral("terminal"));
    window.setStyleSheet(QStringLiteral("QWidget#box { background: #0B1215; border-radius: 8px; }"));
    auto *outer = new QVBoxLayout(&window);
    auto *box = new QWidget(&window);
    // The window's style sheet selects by this name, so renaming it loses the dark background.
    box->setObjectName("box");
    box->setAttribute(Qt::WA_StyledBackground);
    auto *inner = new QVBoxLayout(box);
    auto *view = new TerminalView(&model, box);
    view->setDrawsBackground(false);
    inner->addWidget(view);
    outer->addWidget(box);
    window.resize(1100, 640);

    // Same 24 by 80 as the model, so shell and view agree on line wrapping before the first
    // resize.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        perror("forkpty");
        return 1;
    }
    // The child must end in exec or _exit: returning from here would run a second copy of the GUI
    // code. _exit also skips the exit handlers inherited from the parent.
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        // The \[ and \] pairs mark the colour codes as zero width, so bash counts the prompt's
        // columns correctly.
        setenv("PS1", "\\[\\e[32m\\]demo\\[\\e[0m\\]:\\[\\e[34m\\]\\w\\[\\e[0m\\]$ ", 1);
        execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char *>(nullptr));
        _exit(127);
    }

    model.setOutputCallback([master](const QString &data) { writeAll(master, data.toUtf8()); });
    // Setting the size on the master makes the kernel signal the foreground programs, which then
    // redraw for the new grid.
    QObject::connect(view, &TerminalView::terminalResized, [master](int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master, TIOCSWINSZ, &ws);
    });
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[65536];
        const ssize_t n = ::read(master, buf, sizeof buf);
        // Once the shell has gone, reading the master fails or returns nothing. The descriptor may
        // stay readable, so the notifier is turned off to keep it from firing again.
        if (n <= 0) {
            notifier.setEnabled(false);
            app.quit();
            return;
        }
        model.write(QByteArrayView(buf, n));
    });

    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    view->setFocus();

    // Delays add up: steps of 500 and 1000 ms are typed at 500 and 1500 ms.
    int elapsed = 0;
    for (int s = 0; s < steps.size(); ++s) {
        elapsed += steps[s].delayMs;
        QTimer::singleShot(elapsed, [&, s] {
            writeAll(master, steps[s].text);
            if (!grabPrefix.isEmpty()) {
                // Gives the shell time to answer before the grab. With a next delay of 1000 ms the
                // picture is taken 900 ms after typing, 100 ms ahead of the next step; the last
                // step waits 600 ms.
                QTimer::singleShot(std::max(300, s + 1 < steps.size() ? steps[s + 1].delayMs - 100 : 600), [&, s] {
                    window.grab().save(grabPrefix + QString::number(s + 1) + ".png");
                });
            }
        });
    }
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);

    const int rc = app.exec();
    ::close(master);
    ::kill(child, SIGHUP);
    ::usleep(100 * 1000);
    // Zero means the shell is still running after the hangup and the 100 ms grace, so it is killed
    // and then reaped with a blocking wait.
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return rc;
}
