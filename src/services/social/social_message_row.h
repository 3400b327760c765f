#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// One message as the chat pages draw it, read from a social message record.
struct SocialMessageRow {
    QString sender;          // "from_username" ("" when missing)
    QString content;         // shown untrimmed, only when showContent
    bool showContent = false;
    bool own = false;        // the sender is exactly the signed-in user's name
    QString avatarLetter;
    QString attachmentUrl;   // trimmed; empty: neither preview nor button
    QString attachmentLabel; // "attachment_name", else "附件"
    bool preview = false;    // an "image/..." attachment

    bool hasAttachment() const { return !attachmentUrl.isEmpty(); }
    bool operator==(const SocialMessageRow &) const = default;

    static SocialMessageRow from(const Json &record, const QString &myUsername);
};

} // namespace zl
