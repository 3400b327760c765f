#include "api/pub/content/zelto_about.h"

#include "api/pub/content/zelto_stat.h"
#include "api/pub/content/zelto_timeline_item.h"
#include "api/pub/zelto_pub_list.h"

namespace zl {

ZeltoAbout ZeltoAbout::fromJson(const Json &json)
{
    ZeltoAbout m;
    m.mission = json::string(json, "mission");
    m.vision = json::string(json, "vision");
    m.values = json::stringList(json, "values");
    // Neither list is shown; they are read so that a wrong-typed element fails
    // the answer, while a non-list value simply reads as empty.
    (void)modelList<ZeltoTimelineItem>(json::member(json, "timeline"));
    (void)modelList<ZeltoStat>(json::member(json, "stats"));
    return m;
}

} // namespace zl
