// Throughput of the terminal at 160x48 on 20 MB of output of two shapes (a
// generated mix of colours and wrapping lines; a listing and build log with
// long plain runs and a colour change every few words), each fed in 4 KiB and
// 64 KiB chunks: the model alone, the model with a pass of the event loop
// after each chunk, and model plus view with frames rendered
// offscreen at 60 per second (16 ms), either repainting the whole view into
// a QImage every frame or letting the view's own timer repaint only its
// damaged rows. libvterm's state layer with empty callbacks is the limit to
// compare with, measured in the same run; each line ends with its ratio.
// Then the memory that 5000 lines of scrollback hold. Prints figures;
// asserts nothing.
//
//   bench_ui_terminal [--input FILE]   (FILE: any captured output, measured too)
#include "platform/terminal/terminal_model.h"
#include "widgets/terminal/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWindow>

#include <malloc.h>

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace zl;

namespace {

constexpr int kRows = 48;
constexpr int kCols = 160;
constexpr qsizetype kSmallChunk = 4096;    // what a socket read typically hands over
constexpr qsizetype kLargeChunk = 65536;   // a busy pipe

// Lines of words in changing colours (16, 256 and true colour, bold, reset),
// one in four with Chinese words, some long enough to wrap.
QByteArray makeOutput(qsizetype bytes)
{
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const char *cjk[] = {"中文", "测试", "终端", "靶机", "提权", "漏洞", "日志", "命令"};
    QByteArray out;
    out.reserve(bytes + 512);
    while (out.size() < bytes) {
        const bool withCjk = pick(4) == 0;
        const int width = 40 + pick(150);
        int col = 0;
        while (col < width) {
            switch (pick(6)) {
            case 0: out += "\x1b[" + QByteArray::number(30 + pick(8)) + "m"; break;
            case 1: out += "\x1b[" + QByteArray::number(90 + pick(8)) + "m"; break;
            case 2: out += "\x1b[38;5;" + QByteArray::number(pick(256)) + "m"; break;
            case 3:
                out += "\x1b[38;2;" + QByteArray::number(pick(256)) + ";" + QByteArray::number(pick(256)) + ";"
                    + QByteArray::number(pick(256)) + "m";
                break;
            case 4: out += pick(2) ? "\x1b[1m" : "\x1b[0m"; break;
            default: break;
            }
            if (withCjk && pick(3) == 0) {
                out += cjk[pick(8)];
                col += 4;
            } else {
                const int len = 2 + pick(9);
                for (int i = 0; i < len; ++i)
                    out += char('a' + pick(26));
                col += len;
            }
            out += ' ';
            ++col;
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

// The shape of a recursive coloured directory listing and of a build log:
// long lines of plain words with a colour change every few words, CRLF line
// ends, one line in four with Chinese text.
QByteArray makeListing(qsizetype bytes)
{
    std::mt19937 rng(4321);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const char *words[] = {"src", "build", "include", "object", "linking", "target", "warning", "note",
                                  "libcore", "platform", "terminal", "session", "widgets", "services", "main",
                                  "config", "release", "debug", "unused", "variable", "function", "declared"};
    static const char *cjk[] = {"中文文件名", "测试用例", "终端输出", "靶机环境", "编译日志", "提权脚本"};
    static const char *colors[] = {"\x1b[01;34m", "\x1b[01;32m", "\x1b[00;36m", "\x1b[01;35m", "\x1b[33m",
                                   "\x1b[1;31m", "\x1b[32m"};
    auto word = [&] { return QByteArray(words[pick(22)]); };
    QByteArray out;
    out.reserve(bytes + 512);
    int lineNo = 0;
    while (out.size() < bytes) {
        const bool withCjk = lineNo++ % 4 == 3;
        if (pick(3) == 0) {
            // ls -l: mode, links, owner, size, date, coloured name
            out += pick(2) ? "drwxr-xr-x" : "-rw-r--r--";
            out += " 1 student student " + QByteArray::number(pick(200000)).rightJustified(7, ' ') + " Dec 15 "
                + QByteArray::number(10 + pick(14)) + ":" + QByteArray::number(10 + pick(50)) + " ";
            out += colors[pick(7)];
            out += withCjk ? QByteArray(cjk[pick(6)]) : QByteArray(word() + "_" + word() + "." + word());
            out += "\x1b[0m";
        } else {
            // a build log line: percentage, coloured verb, path, and words
            out += "[" + QByteArray::number(pick(100)).rightJustified(3, ' ') + "%] ";
            const int width = 60 + pick(90);
            qsizetype start = out.size();
            while (out.size() - start < width) {
                if (pick(4) == 0) {
                    out += colors[pick(7)];
                    out += word();
                    out += "\x1b[0m";
                } else if (withCjk && pick(3) == 0) {
                    out += cjk[pick(6)];
                } else {
                    out += word() + "/" + word();
                }
                out += ' ';
            }
        }
        out += "\r\n";
    }
    return out;
}

double mbPerSecond(qsizetype bytes, qint64 ns)
{
    return (double(bytes) / (1024.0 * 1024.0)) / (double(ns) / 1e9);
}

// Each variant returns the nanoseconds its timed part took. They run in
// turns, best of three each, so that a change in the machine's load between
// them moves the limit and the terminal alike.
std::vector<double> bestInTurns(qsizetype bytes, const std::vector<std::function<qint64()>> &variants)
{
    std::vector<double> top(variants.size(), 0.0);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < variants.size(); ++i)
            top[i] = std::max(top[i], mbPerSecond(bytes, variants[i]()));
    }
    return top;
}

template <typename F> void feed(const QByteArray &data, qsizetype chunk, F &&write)
{
    for (qsizetype at = 0; at < data.size(); at += chunk)
        write(QByteArrayView(data.constData() + at, std::min(chunk, data.size() - at)));
}

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

// Callbacks that accept everything and keep nothing (a null scrollrect would
// make libvterm fall back to moverect).
const VTermStateCallbacks kEmptyCallbacks = {
    [](VTermGlyphInfo *, VTermPos, void *) { return 1; },
    [](VTermPos, VTermPos, int, void *) { return 1; },
    [](VTermRect, int, int, void *) { return 1; },
    [](VTermRect, VTermRect, void *) { return 1; },
    [](VTermRect, int, void *) { return 1; },
    [](void *) { return 1; },
    [](VTermAttr, VTermValue *, void *) { return 1; },
    [](VTermProp, VTermValue *, void *) { return 1; },
    [](void *) { return 1; },
    [](int, int, VTermPos *, void *) { return 1; },
    [](int, const VTermLineInfo *, const VTermLineInfo *, void *) { return 1; },
};

void sizeViewToGrid(TerminalView &view)
{
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QSize cell = view.cellSize();
    view.resize(kCols * cell.width() + 2 * TerminalView::kPadding, kRows * cell.height() + 2 * TerminalView::kPadding);
}

// One input in one chunk size: the limit, the model, and model plus view.
void measure(const char *name, const QByteArray &data, qsizetype chunk)
{
    std::printf("terminal %dx%d, %.1f MB of %s in %lld-byte chunks\n", kCols, kRows, data.size() / (1024.0 * 1024.0),
                name, static_cast<long long>(chunk));

    const auto limit = [&] {
        VTerm *vt = vterm_new(kRows, kCols);
        vterm_set_utf8(vt, 1);
        vterm_state_set_callbacks(vterm_obtain_state(vt), &kEmptyCallbacks, nullptr);
        vterm_state_reset(vterm_obtain_state(vt), 1);
        QElapsedTimer t;
        t.start();
        feed(data, chunk, [&](QByteArrayView piece) { vterm_input_write(vt, piece.data(), size_t(piece.size())); });
        const qint64 ns = t.nsecsElapsed();
        vterm_free(vt);
        return ns;
    };

    // The model alone, or with one pass of the event loop after each chunk,
    // as a socket read costs, and no view: the floor under the view's own
    // timer below.
    const auto modelFed = [&](bool eventPass) {
        TerminalModel model(kRows, kCols);
        QElapsedTimer t;
        t.start();
        feed(data, chunk, [&](QByteArrayView piece) {
            model.write(piece);
            model.takeDamage();
            if (eventPass)
                QCoreApplication::processEvents();
        });
        return t.nsecsElapsed();
    };
    const auto modelOnly = [&] { return modelFed(false); };
    const auto modelEvents = [&] { return modelFed(true); };

    int frames = 0;
    const auto fullFrames = [&] {
        TerminalModel model(kRows, kCols);
        TerminalView view(&model);
        sizeViewToGrid(view);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        t.start();
        QElapsedTimer frame;
        frame.start();
        frames = 0;
        feed(data, chunk, [&](QByteArrayView piece) {
            model.write(piece);
            if (frame.elapsed() >= TerminalView::kFrameIntervalMs) {
                view.flushDamage();
                view.render(&image);
                ++frames;
                frame.restart();
            }
        });
        return t.nsecsElapsed();
    };

    int paints = 0;
    const auto damagedRows = [&] {
        TerminalModel model(kRows, kCols);
        TerminalView view(&model);
        sizeViewToGrid(view);
        view.show();
        QElapsedTimer wait;
        wait.start();
        while (!(view.windowHandle() && view.windowHandle()->isExposed()) && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        struct Counter : QObject {
            int *n;
            explicit Counter(int *count) : n(count) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } counter(&paints);
        paints = 0;
        view.viewport()->installEventFilter(&counter);
        QElapsedTimer t;
        t.start();
        feed(data, chunk, [&](QByteArrayView piece) {
            model.write(piece);
            QCoreApplication::processEvents();
        });
        view.flushDamage();
        QCoreApplication::processEvents();
        return t.nsecsElapsed();
    };

    const std::vector<double> mb = bestInTurns(data.size(), {limit, modelOnly, modelEvents, fullFrames, damagedRows});
    const auto ratio = [&](double v) { return mb[0] > 0 ? v / mb[0] : 0.0; };
    std::printf("  libvterm state layer, empty callbacks   %7.1f MB/s\n", mb[0]);
    std::printf("  model                                   %7.1f MB/s  %.2f of the limit\n", mb[1], ratio(mb[1]));
    std::printf("  model + event loop pass, no view        %7.1f MB/s  %.2f of the limit\n", mb[2], ratio(mb[2]));
    std::printf("  model + view, whole view per frame      %7.1f MB/s  %.2f of the limit  (%d frames in the last run)\n",
                mb[3], ratio(mb[3]), frames);
    std::printf("  model + view, own timer, damaged rows   %7.1f MB/s  %.2f of the limit  (%d paints in the last run)\n",
                mb[4], ratio(mb[4]), paints);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Scrollback: 5000 full lines of 160 columns (plus the screen).
    const long before = rssKb();
    const std::size_t heapBefore = mallinfo2().uordblks;
    {
        auto model = std::make_unique<TerminalModel>(kRows, kCols);
        QByteArray line;
        for (int i = 0; i < kCols; ++i)
            line += char('a' + i % 26);
        for (int i = 0; i < 5000 + kRows; ++i)
            model->write(QByteArrayView("\x1b[3" + QByteArray::number(i % 8) + "m" + line));
        const TerminalScreen &screen = model->screen();
        qsizetype cellBytes = 0;
        for (int i = -screen.historySize(); i < screen.rows(); ++i)
            cellBytes += qsizetype(screen.line(i).cells.capacity() * sizeof(TerminalCell) + sizeof(TerminalLine));
        const long after = rssKb();
        const std::size_t heapAfter = mallinfo2().uordblks;
        std::printf("scrollback of %d lines + %d on screen, %d columns: line storage %.2f MB (%zu bytes a cell), "
                    "heap in use grew %.2f MB, RSS grew %.2f MB\n",
                    screen.historySize(), screen.rows(), kCols, cellBytes / (1024.0 * 1024.0), sizeof(TerminalCell),
                    (heapAfter - heapBefore) / (1024.0 * 1024.0), (after - before) / 1024.0);
    }

    struct Input {
        const char *name;
        QByteArray data;
    };
    std::vector<Input> inputs;
    inputs.push_back({"generated mix", makeOutput(20 * 1024 * 1024)});
    inputs.push_back({"listing and build log", makeListing(20 * 1024 * 1024)});
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--input") == 0) {
            QFile f(QString::fromLocal8Bit(argv[i + 1]));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 1;
            }
            inputs.push_back({argv[i + 1], f.readAll()});
        }
    }
    for (const Input &input : inputs) {
        for (const qsizetype chunk : {kSmallChunk, kLargeChunk})
            measure(input.name, input.data, chunk);
    }

    return 0;
}
