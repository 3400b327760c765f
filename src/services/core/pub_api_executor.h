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
//
// The task must be a named callable (an lvalue); it is copied into the call.
// GCC 12 destroys a temporary built inside a co_await expression too early,
// so `co_await run([text](ZeltoPubApi &api) {...}, b)` reads freed memory once
// the lambda holds heap data. Write instead:
//     const auto task = [text](ZeltoPubApi &api) -> QCoro::Task<T> {...};
//     co_await PubApiExecutor::runWithOptionalLocalFallback(task, b);
// A temporary (or std::move of one) does not compile.
class PubApiExecutor {
public:
    PubApiExecutor() = delete;

    template<typename T, typename F>
    static QCoro::Task<T> runWithOptionalLocalFallback(F &&task, bool allowLocalFallback)
    {
        static_assert(std::is_lvalue_reference_v<F>,
                      "pass the task as a named variable: `const auto task = [..](ZeltoPubApi &api) {...};` "
                      "then `co_await PubApiExecutor::runWithOptionalLocalFallback(task, ...)`; a temporary "
                      "callable in a co_await is freed too early by GCC 12");
        return run<T>(PubApiTask<T>(task), allowLocalFallback);
    }

    // Same, with the result type taken from the callable.
    template<typename F,
             typename T = typename detail::PubApiTaskResult<std::invoke_result_t<F &, ZeltoPubApi &>>::type>
    static QCoro::Task<T> runWithOptionalLocalFallback(F &&task, bool allowLocalFallback)
    {
        return runWithOptionalLocalFallback<T, F>(std::forward<F>(task), allowLocalFallback);
    }

private:
    // A coroutine: its by-value task lives in its own frame for the whole run.
    template<typename T>
    static QCoro::Task<T> run(PubApiTask<T> task, bool allowLocalFallback);
};

template<typename T>
QCoro::Task<T> PubApiExecutor::run(PubApiTask<T> task, bool allowLocalFallback)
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
