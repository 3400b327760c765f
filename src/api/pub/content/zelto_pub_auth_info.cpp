/*
 * Reads the answer of the token check from JSON: two flags, valid and admin, plus the user's id
 * and name.
 */
#include "api/pub/content/zelto_pub_auth_info.h"

namespace zl {

ZeltoPubAuthInfo ZeltoPubAuthInfo::fromJson(const Json &json)
{
    ZeltoPubAuthInfo m;
    m.valid = json::boolean(json, "valid");
    m.userId = json::string(json, "user_id");
    m.userName = json::string(json, "user_name");
    m.isAdmin = json::boolean(json, "is_admin");
    return m;
}

} // namespace zl
