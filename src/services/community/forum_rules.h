#pragma once

#include "api/pub/forum/zelto_forum_attachment.h"
#include "api/pub/forum/zelto_forum_thread.h"
#include "platform/picked_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The forum's pure rules, shared by the home section, the full list and the
// thread page, so their tables of cases run without a screen.
namespace zl::forum {

inline constexpr int kSectionPageSize = 6;
inline constexpr int kMorePageSize = 20;
inline constexpr int kModerationPageSize = 40;
inline constexpr int kMaxReplies = 200;
inline constexpr qint64 kMaxAttachmentBytes = 20LL * 1024 * 1024;
inline const QString kSort = QStringLiteral("latest_reply");

// "作者 · 3 回复 · 10 浏览", in the full list followed by " · " and the first
// three tags joined with " / ".
QString threadSubtitle(const ZeltoForumThread &thread, bool withTags);
// Split at the ASCII comma only, each piece trimmed, empty pieces dropped.
QStringList splitTags(const QString &text);
// "第 2 / 3 页 · 共 41 帖"
QString morePagerText(qint64 page, qint64 pageSize, qint64 total);
QString pagerText(qint64 page, qint64 pageSize, qint64 total);

// The thread page's compact form: a window narrower than 760.
inline bool compactThreadPage(int windowWidth) { return windowWidth < 760; }
// Not locked and "published".
bool canReply(const ZeltoForumThread &thread);
// Trimmed; empty stays empty; http(s) unchanged; "/" gets the API host; the rest unchanged.
QString normalizeDownloadUrl(const QString &url);
// Only "image/" exactly, as the platform writes it.
bool hasPreview(const ZeltoForumAttachment &attachment);
QList<ZeltoForumAttachment> threadLevelAttachments(const QList<ZeltoForumAttachment> &all);
QList<ZeltoForumAttachment> attachmentsForPost(const QList<ZeltoForumAttachment> &all, const QString &postId);
// A record's avatar: a "/" path is resolved against the API host.
QString resolveRecordAvatar(const QString &url);
// The trimmed name, else "用户"; its first character upper-cased.
QString authorName(const QString &name);
QString authorInitial(const QString &name);

// The notice for a pick that is not taken ("附件超过 20 MB", ...); empty when
// it is taken or silently left (an empty file).
QString pickRefusal(const PickedFile &file);

// What the new-thread dialog holds for one opening.
struct ThreadDraft {
    QString title;
    QString tags;
    QString content;
    std::optional<QByteArray> attachmentBytes;
    QString attachmentName;

    bool hasAttachment() const { return attachmentBytes && !attachmentBytes->isEmpty(); }
    // An empty file is not taken; the earlier attachment stays.
    bool takeAttachment(QByteArray bytes, QString name);
    void removeAttachment();
    // The two checks after "发布": StateError "标题不能为空" or
    // "内容和附件至少填写一个".
    void validate() const;
};

} // namespace zl::forum
