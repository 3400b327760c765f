#include "api/pub/content/zelto_cta.h"

namespace zl {

ZeltoCta ZeltoCta::fromJson(const Json &json)
{
    ZeltoCta m;
    // Keeps nothing; a wrong type still fails the answer.
    json::checkString(json, "label");
    json::checkString(json, "url");
    return m;
}

} // namespace zl
