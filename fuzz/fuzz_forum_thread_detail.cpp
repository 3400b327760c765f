// What the thread page reads from outside: the replies and attachments
// answers, the thread answer and the public profile answer of the avatar
// look-up, then the placement and download-link rules on what was read. Bad
// JSON and values of the wrong type fail by kind; the look-up never fails.

#include "api/pub/forum/forum_avatar_lookup.h"
#include "api/pub/forum/zelto_forum_attachment.h"
#include "api/pub/forum/zelto_forum_post_page.h"
#include "api/pub/forum/zelto_forum_thread.h"
#include "api/pub/zelto_pub_list.h"
#include "fuzz_support.h"
#include "services/community/forum_rules.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json body;
    try {
        body = json::asMap(json::parse(fuzz::bytesOf(data, size)));
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
        return 0;
    }
    (void)ForumAvatarLookup::avatarFrom(body, QStringLiteral("https://second.example"));
    try {
        const auto posts = ZeltoForumPostPage::fromJson(body);
        (void)posts;
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    try {
        (void)ZeltoForumThread::fromJson(json::asMap(json::member(body, "thread")));
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    try {
        const QList<ZeltoForumAttachment> items = modelList<ZeltoForumAttachment>(json::member(body, "items"));
        (void)forum::threadLevelAttachments(items);
        for (const ZeltoForumAttachment &a : items) {
            (void)forum::attachmentsForPost(items, a.postId);
            (void)forum::normalizeDownloadUrl(a.url);
            (void)forum::hasPreview(a);
        }
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
    }
    return 0;
}
