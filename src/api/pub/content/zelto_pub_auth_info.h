#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// The platform's answer on the sign-in token.
struct ZeltoPubAuthInfo {
    bool valid = false;
    QString userId;
    QString userName;
    bool isAdmin = false;

    static ZeltoPubAuthInfo fromJson(const Json &json);
};

} // namespace zl
