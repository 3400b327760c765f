#include "platform/heap_trim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

using namespace zl;

class HeapTrimTest : public QObject {
    Q_OBJECT
private slots:
    // A trim waits while frames come in quick succession, starts once they
    // stop or come only now and then, folds the calls made meanwhile into
    // one, and a window that never rests gets it after the longest wait.
    void trimWaitsForAQuietWindow()
    {
        _setHeapTrimWaits(600, 60000);
        QObject window;
        QTimer frames;
        connect(&frames, &QTimer::timeout, &window,
                [&window] { QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest)); });
        frames.start(16);

        const int before = _heapTrimsStarted();
        for (int i = 0; i < 3; ++i)
            releaseFreedHeap();
        QTest::qWait(1500);
        QCOMPARE(_heapTrimsStarted(), before);
        frames.stop();
        QTRY_COMPARE_WITH_TIMEOUT(_heapTrimsStarted(), before + 1, 5000);
        QTest::qWait(500);
        QCOMPARE(_heapTrimsStarted(), before + 1);

        // A frame now and then (a cursor's blink) is no reason to wait.
        frames.start(400);
        releaseFreedHeap();
        QTRY_COMPARE_WITH_TIMEOUT(_heapTrimsStarted(), before + 2, 5000);
        frames.stop();

        _setHeapTrimWaits(600, 900);
        frames.start(16);
        releaseFreedHeap();
        QTRY_COMPARE_WITH_TIMEOUT(_heapTrimsStarted(), before + 3, 5000);
        frames.stop();
    }
};

QTEST_GUILESS_MAIN(HeapTrimTest)
#include "test_heap_trim.moc"
