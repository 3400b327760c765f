#pragma once

#include "api/pub/zelto_pub_api.h"
#include "services/core/auth_store.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zl {

// A unit of work on one platform client: one or more operations whose
// results the caller gathers into a value of its own type.
template<typename T>
using PubApiTask = std::function<QCoro::Task<T>(ZeltoPubApi &)>;

namespace detail {

template<typename Awaitable>
struct PubApiTaskResult;

template<typename T>
struct PubApiTaskResult<QCoro::Task<T>> {
    using type = T;
};

// True when a failed first run may be answered from the packed data: a
// failure outside the program's control, but not a 404 (the platform said
// the thing is not there; packed data must not pretend otherwise).
bool mayRunOnPackedData(const std::exception_ptr &failure);

// Closes a client when the call that made it ends, however it ends.
class ClientDisposer {
public:
    explicit ClientDisposer(ZeltoPubApi *api) : m_api(api) {}
    ~ClientDisposer()
    {
        if (m_api)
            m_api->dispose();
    }
    ClientDisposer(const ClientDisposer &) = delete;
    ClientDisposer &operator=(const ClientDisposer &) = delete;

private:
    ZeltoPubApi *m_api;
};

} // namespace detail

// Runs a task on a fresh network client that carries the stored sign-in and,
// when the caller allows it, once more on a packed-data client after a
// failure outside the program's control. Stateless; no instances.
class PubApiExecutor {
public:
    PubApiExecutor() = delete;

    template<typename T>
    static QCoro::Task<T> runWithOptionalLocalFallback(PubApiTask<T> task, bool allowLocalFallback);

    // Same, with the result type taken from the callable.
    template<typename F,
             typename T = typename detail::PubApiTaskResult<std::invoke_result_t<F &, ZeltoPubApi &>>::type>
        requires(!std::is_same_v<std::decay_t<F>, PubApiTask<T>>)
    static QCoro::Task<T> runWithOptionalLocalFallback(F &&task, bool allowLocalFallback)
    {
        return runWithOptionalLocalFallback<T>(PubApiTask<T>(std::forward<F>(task)), allowLocalFallback);
    }
};

template<typename T>
QCoro::Task<T> PubApiExecutor::runWithOptionalLocalFallback(PubApiTask<T> task, bool allowLocalFallback)
{
    // The token is read once: a sign-in or sign-out during the task does not
    // reach this call.
    auto api = std::make_unique<ZeltoPubApi>(ZeltoPubMode::network);
    detail::ClientDisposer disposeApi(api.get());
    const AuthState auth = co_await AuthStore().load();
    api->setToken(auth.token);

    if (!allowLocalFallback) {
        if constexpr (std::is_void_v<T>) {
            co_await task(*api);
            co_return;
        } else {
            co_return co_await task(*api);
        }
    }

    std::exception_ptr failure;
    try {
        // Inside the try: a task that throws while starting counts like one
        // that fails later.
        if constexpr (std::is_void_v<T>) {
            co_await task(*api);
            co_return;
        } else {
            co_return co_await task(*api);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!detail::mayRunOnPackedData(failure))
        std::rethrow_exception(failure);

    // One second run at most; its failure reaches the caller as it is.
    auto packed = ZeltoPubApi::staticAssets();
    detail::ClientDisposer disposePacked(packed.get());
    if constexpr (std::is_void_v<T>) {
        co_await task(*packed);
    } else {
        co_return co_await task(*packed);
    }
}

} // namespace zl
