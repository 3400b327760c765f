#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace zl {

// An operation that staticAssets mode refuses.
struct StaticRefusal {
    const char *operation;
    // StateError "<operation> is unavailable in static assets mode".
    [[noreturn]] void raise() const;
};

// An operation that staticAssets mode answers with an empty value (for an
// operation without a result: completes and sends nothing).
struct StaticEmpty {};

// What an operation gives in staticAssets mode, made when it is asked for:
// before any argument is looked at, and without a request.
template <typename T>
class StaticAnswer {
public:
    StaticAnswer(StaticRefusal refusal)
        : m_make([refusal]() -> T { refusal.raise(); })
    {
    }
    StaticAnswer(StaticEmpty)
        : m_make([]() -> T {
            if constexpr (!std::is_void_v<T>)
                return T{};
        })
    {
    }
    template <typename F>
        requires(!std::same_as<F, StaticAnswer> && std::is_invocable_r_v<T, F>)
    StaticAnswer(F make)
        : m_make(std::move(make))
    {
    }

    T operator()() const { return m_make(); }

private:
    std::function<T()> m_make;
};

} // namespace zl
