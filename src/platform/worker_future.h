#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace zl {

// A pool of its own for one kind of work, so it waits for nothing else:
// `static SizedPool pool(2);` where it is used.
class SizedPool : public QThreadPool {
public:
    explicit SizedPool(int threads) { setMaxThreadCount(threads); }
};

// Runs `work` on `pool` and hands its value back through a future a coroutine
// can await on the drawing thread (QCoroFuture). `work` must not throw and
// must own everything it reads.
template <typename Work>
QFuture<std::invoke_result_t<Work>> runOnWorker(QThreadPool *pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace zl
