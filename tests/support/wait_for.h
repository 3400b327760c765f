#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zl::test {

namespace detail {

template<typename T>
struct WaitState {
    QEventLoop loop;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->result.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

// Runs the event loop until `task` ends and gives its result or rethrows its
// failure. QCoro::waitFor of QCoro 0.8 never returns when the task throws, so
// tests use this one. A task still running after `limitMs` fails the test
// with std::runtime_error instead of hanging it.
template<typename T>
T waitFor(QCoro::Task<T> task, int limitMs = 120000)
{
    auto state = std::make_shared<detail::WaitState<T>>();
    detail::runToEnd(std::move(task), state);
    if (!state->done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        limit.start(limitMs);
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("task still running after the wait limit");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

} // namespace zl::test
