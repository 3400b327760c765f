#include "services/chat/chat_cache_queue.h"

#include "platform/clock.h"
#include "platform/heap_trim.h"
#include "services/chat/chat_cache_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace zl {

namespace {

struct Queue {
    QThreadPool pool;
    QMutex mutex;
    quint64 asked = 0;
    QHash<QString, quint64> newestSave;   // per scope, under `mutex`

    Queue()
    {
        // One thread: the jobs run in the order they were started.
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
};

Queue &queue()
{
    static Queue *made = [] {
        auto *q = new Queue;
        // The write asked for by the page's end lands before the process goes.
        qAddPostRoutine([] { ChatCacheQueue::drain(); });
        return q;
    }();
    return *made;
}

// Runs `job` on the queue's thread; the future ends with its value.
template<typename T>
QFuture<T> enqueue(std::function<T()> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    queue().pool.start([promise, job = std::move(job)] {
        try {
            promise->addResult(job());
        } catch (...) {
            promise->addResult(T{});
        }
        // A file of megabytes, parsed or encoded, leaves many times its size
        // of freed pages behind.
        releaseFreedHeap();
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<QList<ChatSession>> ChatCacheQueue::load(QString scope)
{
    QFuture<QList<ChatSession>> reading = enqueue<QList<ChatSession>>([scope, file = ChatCacheStore::_cacheFile()] {
        const ChatCacheStore store(Clock::system(), {}, file);   // reading needs no clock
        return store.readRecords(scope);
    });
    co_return co_await reading;
}

QCoro::Task<bool> ChatCacheQueue::save(QString scope, QList<ChatSession> sessions, QDateTime now,
                                       QString signedInScope)
{
    Queue &q = queue();
    quint64 mine = 0;
    {
        const QMutexLocker lock(&q.mutex);
        mine = ++q.asked;
        q.newestSave[scope] = mine;
    }
    // The snapshot shares its data with the page's list; the page's next
    // change copies, so both threads read what they hold undisturbed.
    QFuture<bool> writing = enqueue<bool>([scope, sessions = std::move(sessions), now, signedInScope, mine,
                                           file = ChatCacheStore::_cacheFile()] {
        {
            Queue &q = queue();
            const QMutexLocker lock(&q.mutex);
            if (q.newestSave.value(scope) != mine)
                return false;   // a newer snapshot of the scope waits behind this one
        }
        const ManualClock clock(now);
        const ChatCacheStore store(clock, {}, file);
        return store.writeRecords(scope, sessions, signedInScope);
    });
    co_return co_await writing;
}

QCoro::Task<bool> ChatCacheQueue::remove(QString scope, QString id, QDateTime now)
{
    QFuture<bool> removing = enqueue<bool>([scope, id, now, file = ChatCacheStore::_cacheFile()] {
        const ManualClock clock(now);
        const ChatCacheStore store(clock, {}, file);
        return store.removeRecord(scope, id);
    });
    co_return co_await removing;
}

void ChatCacheQueue::drain()
{
    queue().pool.waitForDone();
}

} // namespace zl
