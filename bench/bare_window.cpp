// The floor for start-up: a plain Qt Widgets window of the client's size
// that paints once and quits. With ZLDK_STARTUP_TRACE=1 it writes
// "first-paint <ms since begin> <µs since the epoch>" to stderr, as the
// client writes its own moments, so bench_startup.sh can put the two side by
// side from the moment each process was spawned.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

long long epochMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Window : public QWidget {
public:
    explicit Window(long long begin) : m_begin(begin) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1f, 0x20, 0x24));
        if (m_painted)
            return;
        m_painted = true;
        const long long now = epochMicros();
        std::fprintf(stderr, "first-paint %lld %lld\n", (now - m_begin) / 1000, now);
        std::fflush(stderr);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    long long m_begin;
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    const long long begin = epochMicros();
    QApplication app(argc, argv);
    Window window(begin);
    // The client's own first size.
    QSize size(1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableSize();
        size = size.boundedTo(QSize(avail.width() * 9 / 10, avail.height() * 9 / 10));
    }
    window.resize(size);
    window.show();
    return app.exec();
}
