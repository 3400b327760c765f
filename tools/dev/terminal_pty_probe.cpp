// Runs a program in a pseudo-terminal against TerminalModel and prints the
// screen text after each step, to compare with what a real terminal shows.
//
//   terminal_pty_probe [--size ROWSxCOLS] [--quiet MS] [--log FILE] -- PROGRAM [ARGS...] ; STEP...
//
// Each STEP is written to the program (C escapes \r \n \e \t understood)
// once its output has been quiet for --quiet milliseconds; the screen is
// dumped before the first step and after every step. The terminal's answers
// (cursor position, device attributes) go back to the program as a real
// terminal's would. --log keeps the program's raw output.
#include "platform/terminal/terminal_model.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pty.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zl;

namespace {

QByteArray unescape(const char *s)
{
    QByteArray out;
    for (; *s; ++s) {
        if (*s != '\\' || !s[1]) {
            out += *s;
            continue;
        }
        ++s;
        switch (*s) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        default: out += *s; break;
        }
    }
    return out;
}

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

// Reads until the program has been silent for quietMs (or 5 s in all).
std::FILE *g_log = nullptr;

bool pump(int fd, TerminalModel &model, int quietMs)
{
    QElapsedTimer total;
    total.start();
    char buf[65536];
    while (total.elapsed() < 5000) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, quietMs);
        if (r == 0)
            return true;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        if (g_log)
            std::fwrite(buf, 1, size_t(n), g_log);
        model.write(QByteArrayView(buf, n));
    }
    return true;
}

void dump(const TerminalModel &model, const std::string &title)
{
    std::printf("==== %s (cursor %d,%d)\n", title.c_str(), model.cursor().row, model.cursor().col);
    for (int r = 0; r < model.rows(); ++r)
        std::printf("%s\n", model.rowText(r).toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 24;
    int cols = 80;
    int quietMs = 400;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &rows, &cols);
        else if (!std::strcmp(argv[i], "--quiet") && i + 1 < argc)
            quietMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--log") && i + 1 < argc)
            g_log = std::fopen(argv[++i], "wb");
    }
    std::vector<char *> program;
    for (++i; i < argc && std::strcmp(argv[i], ";") != 0; ++i)
        program.push_back(argv[i]);
    program.push_back(nullptr);
    std::vector<const char *> steps;
    for (++i; i < argc; ++i)
        steps.push_back(argv[i]);
    if (program.size() < 2) {
        std::fprintf(stderr, "usage: %s [--size RxC] [--quiet MS] -- PROGRAM [ARGS...] \\; STEP...\n", argv[0]);
        return 2;
    }

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        execvp(program[0], program.data());
        std::perror("execvp");
        _exit(127);
    }

    TerminalModel model(rows, cols);
    model.setOutputCallback([master](const QString &data) { writeAll(master, data.toUtf8()); });

    pump(master, model, quietMs);
    dump(model, "start");
    for (std::size_t s = 0; s < steps.size(); ++s) {
        writeAll(master, unescape(steps[s]));
        const bool alive = pump(master, model, quietMs);
        dump(model, "after step " + std::to_string(s + 1) + ": " + steps[s]);
        if (!alive)
            break;
    }
    if (g_log)
        std::fclose(g_log);
    // Some programs (vttest) ignore SIGTERM; the hang-up of the closed
    // terminal and then SIGKILL end them.
    ::close(master);
    ::kill(child, SIGHUP);
    for (int tries = 0; tries < 20 && ::waitpid(child, nullptr, WNOHANG) == 0; ++tries)
        ::usleep(50 * 1000);
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return 0;
}
