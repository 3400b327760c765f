// Throughput of the terminal on 20 MB of coloured output at 160x48: the model
// alone, and model plus view with frames rendered offscreen at 60 per second
// (16 ms), either repainting the whole view into a QImage every frame or
// letting the view's own timer repaint only its damaged rows. libvterm's
// state layer with empty callbacks is the floor for comparison. Then the
// memory that 5000 lines of scrollback hold. Prints figures; asserts nothing.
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
constexpr qsizetype kChunk = 4096;   // what a socket read typically hands over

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

double mbPerSecond(qsizetype bytes, qint64 ns)
{
    return (double(bytes) / (1024.0 * 1024.0)) / (double(ns) / 1e9);
}

// Best of three runs, in MB/s.
double best(const QByteArray &data, const std::function<void()> &run)
{
    double top = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        top = std::max(top, mbPerSecond(data.size(), t.nsecsElapsed()));
    }
    return top;
}

template <typename F> void feed(const QByteArray &data, F &&write)
{
    for (qsizetype at = 0; at < data.size(); at += kChunk)
        write(QByteArrayView(data.constData() + at, std::min(kChunk, data.size() - at)));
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

    const QByteArray data = makeOutput(20 * 1024 * 1024);
    std::printf("terminal %dx%d, %.1f MB of coloured output in %lld-byte chunks\n", kCols, kRows,
                data.size() / (1024.0 * 1024.0), static_cast<long long>(kChunk));

    const double floor = best(data, [&] {
        VTerm *vt = vterm_new(kRows, kCols);
        vterm_set_utf8(vt, 1);
        vterm_state_set_callbacks(vterm_obtain_state(vt), &kEmptyCallbacks, nullptr);
        vterm_state_reset(vterm_obtain_state(vt), 1);
        feed(data, [&](QByteArrayView chunk) { vterm_input_write(vt, chunk.data(), size_t(chunk.size())); });
        vterm_free(vt);
    });
    std::printf("  libvterm state layer, empty callbacks   %7.1f MB/s\n", floor);

    const double modelOnly = best(data, [&] {
        TerminalModel model(kRows, kCols);
        feed(data, [&](QByteArrayView chunk) {
            model.write(chunk);
            model.takeDamage();
        });
    });
    std::printf("  model                                   %7.1f MB/s\n", modelOnly);

    int frames = 0;
    const double fullFrames = best(data, [&] {
        TerminalModel model(kRows, kCols);
        TerminalView view(&model);
        sizeViewToGrid(view);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer frame;
        frame.start();
        frames = 0;
        feed(data, [&](QByteArrayView chunk) {
            model.write(chunk);
            if (frame.elapsed() >= TerminalView::kFrameIntervalMs) {
                view.flushDamage();
                view.render(&image);
                ++frames;
                frame.restart();
            }
        });
    });
    std::printf("  model + view, whole view per frame      %7.1f MB/s  (%d frames in the last run)\n", fullFrames,
                frames);

    int paints = 0;
    const double damagedRows = best(data, [&] {
        TerminalModel model(kRows, kCols);
        TerminalView view(&model);
        sizeViewToGrid(view);
        view.show();
        QElapsedTimer wait;
        wait.start();
        while (!(view.windowHandle() && view.windowHandle()->isExposed()) && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
        feed(data, [&](QByteArrayView chunk) {
            model.write(chunk);
            QCoreApplication::processEvents();
        });
        view.flushDamage();
        QCoreApplication::processEvents();
    });
    std::printf("  model + view, own timer, damaged rows   %7.1f MB/s  (%d paints in the last run)\n", damagedRows,
                paints);

    return 0;
}
