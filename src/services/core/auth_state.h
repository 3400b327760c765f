#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>

namespace zl {

// The remembered sign-in. AuthState{} is signed out.
struct AuthState {
    std::optional<QString> token{};    // as the platform gave it, untrimmed
    std::optional<QString> username{};

    // A blank token counts as signed out.
    bool isLoggedIn() const;

    // The plain object form {"token", "username"}; toJson always writes both
    // keys. Only earlier versions kept this form on disk.
    static AuthState fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const AuthState &) const = default;
};

} // namespace zl
