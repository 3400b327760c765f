#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// One highlight of the hero block.
struct ZeltoHighlight {
    QString label;
    QString value;

    static ZeltoHighlight fromJson(const Json &json);
};

} // namespace zl
