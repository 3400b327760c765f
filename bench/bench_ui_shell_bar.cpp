// A scroll step of a long page under the shell's bottom bar, frosted (the
// page behind it blurred into the bar) against a plain bar of the same size,
// run in interleaved pairs so the ratio holds while the machine's speed
// drifts. Each step moves the page by 40 pixels and repaints the window
// synchronously, as a frame would. Prints figures; asserts nothing.
#include "bench_timing.h"
#include "shell/frosted_bar.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>

using namespace zl;
using zl::bench::interleave;
using zl::bench::medianMs;

namespace {

// A window like the shell's body: a long page of cards, the bar over its foot.
struct Scene {
    QWidget window;
    QWidget *pageArea;
    QScrollArea *scroll;
    FrostedBar *bar;

    explicit Scene(bool frosted)
    {
        window.resize(1440, 900);
        pageArea = new QWidget(&window);
        pageArea->setGeometry(window.rect());
        scroll = new QScrollArea(pageArea);
        scroll->setGeometry(pageArea->rect());
        scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < 300; ++i) {
            auto *card = new QFrame;
            card->setFrameShape(QFrame::StyledPanel);
            auto *row = new QVBoxLayout(card);
            row->addWidget(new QLabel(QStringLiteral("第 %1 题 · SQL 注入与登录绕过 · web-%1").arg(i)));
            row->addWidget(new QLabel(QStringLiteral("A longer line of description text that wraps the card %1").arg(i)));
            column->addWidget(card);
        }
        scroll->setWidget(content);
        bar = new FrostedBar(&window);
        bar->setFrosted(frosted);
        bar->setRestGeometry(QRect(30, 900 - 58 - 14, 1380, 58));
        window.show();
        QApplication::processEvents();
    }

    void step()
    {
        QScrollBar *v = scroll->verticalScrollBar();
        v->setValue(v->value() + 40 > v->maximum() ? 0 : v->value() + 40);
        window.repaint();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Scene frosted(true);
    Scene plain(false);
    const int rounds = 400;
    const zl::bench::Pair p = interleave(rounds, [&] { frosted.step(); }, [&] { plain.step(); });
    std::printf("scroll step under the bottom bar, 1440x900 window, %d interleaved pairs\n", rounds);
    std::printf("  frosted bar: %.3f ms median\n", medianMs(p.a));
    std::printf("  plain bar:   %.3f ms median\n", medianMs(p.b));
    std::printf("  frosted/plain ratio %.2f (median of pairs)\n", medianMs(p.ratio));
    return 0;
}
