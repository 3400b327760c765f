#pragma once

#include "platform/json.h"

namespace zl {

// An element of the about block's stats; read only to check its types.
struct ZeltoStat {
    static ZeltoStat fromJson(const Json &json);
};

} // namespace zl
