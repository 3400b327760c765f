#include "platform/heap_trim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdlib>   // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zl {

namespace {

std::atomic_int g_started{0};
int g_quietMs = 1000;
int g_longestMs = 8000;
constexpr int kCheckMs = 200;
constexpr int kBusyFramesMs = 100;

void trimOnWorker(std::atomic_bool &pending)
{
    QThreadPool::globalInstance()->start([&pending] {
        pending = false;   // what is freed from here on waits for the next call
        ++g_started;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

// The trim walks every free block of every arena, holding each arena's lock
// while it walks it: on a fragmented heap that is tens to a hundred
// milliseconds, and the drawing thread, which allocates from the main
// arena, waits for that lock. So the trim waits, on the application's
// thread, until no frames came in quick succession and no input came for
// a moment; a window that never rests (a spinner, a flood of output) gets
// it anyway after the longest wait.
class QuietWatch : public QObject {
public:
    explicit QuietWatch(std::atomic_bool &pending) : m_pending(pending)
    {
        m_check.setInterval(kCheckMs);
        connect(&m_check, &QTimer::timeout, this, &QuietWatch::check);
    }

    void ask()
    {
        if (m_check.isActive())
            return;
        m_sinceActive.start();
        m_sinceAsked.start();
        QCoreApplication::instance()->installEventFilter(this);
        m_check.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            // Frames in quick succession are an animation, a stream or a
            // scroll; one now and then (a text cursor's blink) is not.
            if (m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kBusyFramesMs)
                m_sinceActive.start();
            m_sinceFrame.start();
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            m_sinceActive.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void check()
    {
        if (m_sinceActive.elapsed() < g_quietMs && m_sinceAsked.elapsed() < g_longestMs)
            return;
        m_check.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        trimOnWorker(m_pending);
    }

    std::atomic_bool &m_pending;
    QTimer m_check;
    QElapsedTimer m_sinceActive;
    QElapsedTimer m_sinceAsked;
    QElapsedTimer m_sinceFrame;
};

} // namespace

void releaseFreedHeap()
{
    // Calls while one waits to start fold into it.
    static std::atomic_bool pending{false};
    if (pending.exchange(true))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        trimOnWorker(pending);
        return;
    }
    QMetaObject::invokeMethod(app, [] {
        // Made on first use, on the application's thread; it lives as long as
        // the application object.
        static QPointer<QuietWatch> watch;
        if (!watch) {
            watch = new QuietWatch(pending);
            watch->setParent(QCoreApplication::instance());
        }
        watch->ask();
    }, Qt::QueuedConnection);
}

int _heapTrimsStarted()
{
    return g_started;
}

void _setHeapTrimWaits(int quietMs, int longestMs)
{
    g_quietMs = quietMs;
    g_longestMs = longestMs;
}

} // namespace zl
