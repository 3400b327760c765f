/*
 * Turns one attachment's JSON into a record of the file, its uploader's name and its post. The
 * attachment, thread and uploader ids and the creation time are type-checked but dropped.
 */
#include "api/pub/forum/zelto_forum_attachment.h"

namespace zl {

ZeltoForumAttachment ZeltoForumAttachment::fromJson(const Json &json)
{
    ZeltoForumAttachment m;
    m.postId = json::string(json, "post_id");
    m.uploaderName = json::string(json, "uploader_name");
    m.filename = json::string(json, "filename");
    m.url = json::string(json, "url");
    m.mimeType = json::string(json, "mime_type");
    m.sizeBytes = json::integer(json, "size_bytes");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "id");
    json::checkString(json, "thread_id");
    json::checkString(json, "uploader_user_id");
    json::checkString(json, "created_at");
    return m;
}

} // namespace zl
