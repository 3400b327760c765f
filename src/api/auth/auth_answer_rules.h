#pragma once

#include "platform/json.h"

#include <QString>

#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace zl {

// Small rules applied to the answers of the sign-in service, shared by the
// start-up root, the first-launch gate and the profile page.

// The first of `keys` whose member is a string with non-blank content,
// trimmed. Members of other JSON types are passed over, never converted.
std::optional<QString> pickString(const Json &map, std::initializer_list<std::string_view> keys);

// The token of a sign-in answer: "token" or "access_token" (pickString), at
// the top level first, then under "data".
std::optional<QString> signInToken(const Json &answer);

// An avatar address as the platform gives it, made absolute: trimmed; full
// http(s) and data: addresses stay as they are, "//host/..." gets "https:",
// anything else is a path on the second API host.
QString resolveAvatarUrl(const QString &raw);

// The text a sign-in or registration failure shows:
// "<word>(<status>): <detail>" for failures of the HTTP client (status 0
// without an answer; the detail is the body's "message", "error" or
// "detail", else the failure's own text, else `fallback`), and
// "<word>: " + the failure's text for any other failure. The gate says
// "请求失败" / "unknown_error", the profile "登录失败" or "注册失败" / "unknown".
// Secrets are redacted and an overlong detail is cut.
QString authFailureMessage(const std::exception_ptr &failure, const QString &word = QStringLiteral("请求失败"),
                           const QString &fallback = QStringLiteral("unknown_error"));

} // namespace zl
