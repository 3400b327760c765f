/*
 * Reads one forum post, its author and its place in the thread from JSON. The avatar goes through
 * forumAvatarUrl, which threads use too, so both records choose between the two avatar keys by one
 * rule.
 */
#include "api/pub/forum/zelto_forum_post.h"

#include "api/pub/forum/zelto_forum_thread.h"

namespace zl {

ZeltoForumPost ZeltoForumPost::fromJson(const Json &json)
{
    ZeltoForumPost m;
    m.id = json::string(json, "id");
    m.parentPostId = json::string(json, "parent_post_id");
    m.floorNo = json::integer(json, "floor_no");
    m.contentMd = json::string(json, "content_md");
    m.authorUserId = json::string(json, "author_user_id");
    m.authorName = json::string(json, "author_name");
    m.authorAvatarUrl = forumAvatarUrl(json);
    m.createdAt = json::string(json, "created_at");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "thread_id");
    (void)json::optInteger(json, "like_count");
    return m;
}

} // namespace zl
