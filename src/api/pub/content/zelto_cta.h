#pragma once

#include "platform/json.h"

namespace zl {

// The hero's call to action; read only to check its types.
struct ZeltoCta {
    static ZeltoCta fromJson(const Json &json);
};

} // namespace zl
