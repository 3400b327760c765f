/*
 * Converts the sign-in to and from a JSON object, writing null for an absent token or user name,
 * and judges being signed in by the token alone.
 */
#include "services/core/auth_state.h"

#include "platform/text.h"

namespace zl {

bool AuthState::isLoggedIn() const
{
    return token && !isBlank(*token);
}

AuthState AuthState::fromJson(const Json &json)
{
    AuthState s;
    s.token = json::optString(json, "token");
    s.username = json::optString(json, "username");
    return s;
}

Json AuthState::toJson() const
{
    Json o = Json::object();
    o["token"] = token ? Json(json::toStd(*token)) : Json(nullptr);
    o["username"] = username ? Json(json::toStd(*username)) : Json(nullptr);
    return o;
}

} // namespace zl
