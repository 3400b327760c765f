#include "api/pub/content/zelto_stat.h"

namespace zl {

ZeltoStat ZeltoStat::fromJson(const Json &json)
{
    ZeltoStat m;
    // Keeps nothing; a wrong type still fails the answer.
    json::checkString(json, "label");
    json::checkString(json, "value");
    return m;
}

} // namespace zl
