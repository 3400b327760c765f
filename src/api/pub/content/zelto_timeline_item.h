#pragma once

#include "platform/json.h"

namespace zl {

// An element of the about block's timeline; read only to check its types.
struct ZeltoTimelineItem {
    static ZeltoTimelineItem fromJson(const Json &json);
};

} // namespace zl
