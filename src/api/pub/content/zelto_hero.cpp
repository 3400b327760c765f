#include "api/pub/content/zelto_hero.h"

#include "api/pub/content/zelto_cta.h"
#include "api/pub/zelto_pub_list.h"

namespace zl {

ZeltoHero ZeltoHero::fromJson(const Json &json)
{
    ZeltoHero m;
    m.title = json::string(json, "title");
    m.subtitle = json::string(json, "subtitle");
    m.tagline = json::string(json, "tagline");
    m.backgroundImage = json::string(json, "background_image");
    m.highlights = modelList<ZeltoHighlight>(json::member(json, "highlights"));
    // Not kept; read so that a wrong type inside fails the answer.
    (void)ZeltoCta::fromJson(json::asMap(json::member(json, "cta")));
    json::checkString(json, "updated_at");
    return m;
}

} // namespace zl
