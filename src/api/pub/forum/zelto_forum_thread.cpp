/*
 * Reads a forum thread from JSON and holds the avatar rule that threads and posts share. A change
 * to forumAvatarUrl therefore affects both records.
 */
#include "api/pub/forum/zelto_forum_thread.h"

namespace zl {

QString forumAvatarUrl(const Json &json)
{
    // Presence decides, not content: with "avatar_url" set to "x", an "author_avatar_url" of ""
    // gives "", while null gives "x".
    if (auto url = json::optString(json, "author_avatar_url"))
        return *url;   // an empty value stays empty
    return json::string(json, "avatar_url");
}

ZeltoForumThread ZeltoForumThread::fromJson(const Json &json)
{
    ZeltoForumThread m;
    m.id = json::string(json, "id");
    m.title = json::string(json, "title");
    m.contentMd = json::string(json, "content_md");
    m.authorUserId = json::string(json, "author_user_id");
    m.authorName = json::string(json, "author_name");
    m.authorAvatarUrl = forumAvatarUrl(json);
    m.status = json::string(json, "status");
    m.pinned = json::boolean(json, "pinned");
    m.locked = json::boolean(json, "locked");
    m.replyCount = json::integer(json, "reply_count");
    m.viewCount = json::integer(json, "view_count");
    m.tags = json::stringList(json, "tags");
    m.createdAt = json::string(json, "created_at");
    // Not kept; a wrong type still fails the answer.
    (void)json::optInteger(json, "category_id");
    json::checkString(json, "updated_at");
    return m;
}

} // namespace zl
