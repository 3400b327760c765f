#include "api/pub/forum/zelto_forum_post_page.h"

#include "api/pub/zelto_pub_list.h"

namespace zl {

ZeltoForumPostPage ZeltoForumPostPage::fromJson(const Json &json)
{
    ZeltoForumPostPage m;
    m.items = modelList<ZeltoForumPost>(json::member(json, "items"));
    // Not kept; a wrong type still fails the answer.
    (void)json::optInteger(json, "total");
    (void)json::optInteger(json, "limit");
    (void)json::optInteger(json, "offset");
    return m;
}

} // namespace zl
