#include "api/pub/content/zelto_timeline_item.h"

namespace zl {

ZeltoTimelineItem ZeltoTimelineItem::fromJson(const Json &json)
{
    ZeltoTimelineItem m;
    // Keeps nothing; a wrong type still fails the answer.
    json::checkString(json, "year");
    json::checkString(json, "title");
    json::checkString(json, "detail");
    return m;
}

} // namespace zl
