/*
 * Maps one message record to the fields a chat row draws, leaving label and preview at their
 * defaults when there is no attachment URL.
 */
#include "services/social/social_message_row.h"

#include "api/social/social_http.h"
#include "platform/text.h"
#include "services/social/social_rules.h"

namespace zl {

SocialMessageRow SocialMessageRow::from(const Json &record, const QString &myUsername)
{
    SocialMessageRow row;
    row.sender = SocialHttp::text(record, "from_username");
    row.own = row.sender == myUsername;
    row.avatarLetter = social::avatarLetter(row.sender);
    row.content = SocialHttp::text(record, "content");
    row.showContent = !isBlank(row.content);
    row.attachmentUrl = trimText(SocialHttp::text(record, "attachment_url"));
    // hasAttachment() reads attachmentUrl, so the URL has to be set first.
    if (row.hasAttachment()) {
        const QString name = SocialHttp::text(record, "attachment_name");
        row.attachmentLabel = name.isEmpty() ? QStringLiteral("附件") : name;
        // Lower-cased first, so "IMAGE/PNG" also gets a preview.
        row.preview = SocialHttp::text(record, "attachment_mime").toLower().startsWith(QLatin1String("image/"));
    }
    return row;
}

} // namespace zl
