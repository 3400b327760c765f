#include "api/pub/forum/zelto_social_group.h"

namespace zl {

ZeltoSocialGroup ZeltoSocialGroup::fromJson(const Json &json)
{
    ZeltoSocialGroup m;
    m.id = json::string(json, "id");
    m.name = json::string(json, "name");
    m.ownerUsername = json::string(json, "owner_username");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "owner_user_id");
    json::checkString(json, "created_at");
    json::checkString(json, "updated_at");
    return m;
}

} // namespace zl
