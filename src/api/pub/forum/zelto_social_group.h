#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// One of the signed-in user's social groups.
struct ZeltoSocialGroup {
    QString id;
    QString name;
    QString ownerUsername;

    static ZeltoSocialGroup fromJson(const Json &json);
};

} // namespace zl
