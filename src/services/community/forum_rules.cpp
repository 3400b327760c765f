/*
 * Holds the forum's rules without any page state: the texts for threads, pagers and authors, the
 * handling of links, the sorting of attachments and the checks on a new thread.
 * ForumDetailPageState relies on them for replies, avatars, downloads and picked files. Ids, links
 * and names are trimmed before they are judged, so blanks count as empty.
 */
#include "services/community/forum_rules.h"

#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"
#include "services/community/home_rules.h"

namespace zl::forum {

QString threadSubtitle(const ZeltoForumThread &thread, bool withTags)
{
    QString text = thread.authorName + QStringLiteral(" · ") + QString::number(thread.replyCount)
                   + QStringLiteral(" 回复 · ") + QString::number(thread.viewCount) + QStringLiteral(" 浏览");
    // At most three tags are shown: a, b, c, d gives " · a / b / c".
    if (withTags && !thread.tags.isEmpty())
        text += QStringLiteral(" · ") + thread.tags.mid(0, 3).join(QStringLiteral(" / "));
    return text;
}

// Drops blank pieces but keeps order and duplicates: " a, ,b,a" gives a, b, a.
QStringList splitTags(const QString &text)
{
    QStringList out;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString tag = trimText(piece);
        if (!tag.isEmpty())
            out << tag;
    }
    return out;
}

QString pagerText(qint64 page, qint64 pageSize, qint64 total)
{
    // pageCount takes the total first, the reverse of the order here.
    return QStringLiteral("第 %1 / %2 页").arg(page).arg(home::pageCount(total, pageSize));
}

QString morePagerText(qint64 page, qint64 pageSize, qint64 total)
{
    return pagerText(page, pageSize, total) + QStringLiteral(" · 共 %1 帖").arg(total);
}

bool canReply(const ZeltoForumThread &thread)
{
    return !thread.locked && thread.status == QLatin1String("published");
}

QString normalizeDownloadUrl(const QString &url)
{
    const QString link = trimText(url);
    if (link.isEmpty() || link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://")))
        return link;
    if (link.startsWith(QLatin1Char('/')))
        return QStringLiteral("https://") + hosts::apiHost() + link;
    // Other schemes come back unchanged; download() refuses them by name.
    return link;
}

bool hasPreview(const ZeltoForumAttachment &attachment)
{
    return attachment.mimeType.startsWith(QLatin1String("image/"));
}

QList<ZeltoForumAttachment> threadLevelAttachments(const QList<ZeltoForumAttachment> &all)
{
    QList<ZeltoForumAttachment> out;
    for (const ZeltoForumAttachment &a : all) {
        if (trimText(a.postId).isEmpty())
            out << a;
    }
    return out;
}

QList<ZeltoForumAttachment> attachmentsForPost(const QList<ZeltoForumAttachment> &all, const QString &postId)
{
    QList<ZeltoForumAttachment> out;
    const QString id = trimText(postId);
    // Without this, a blank id would match every attachment that belongs to the thread itself.
    if (id.isEmpty())
        return out;
    for (const ZeltoForumAttachment &a : all) {
        if (trimText(a.postId) == id)
            out << a;
    }
    return out;
}

QString resolveRecordAvatar(const QString &url)
{
    const QString link = trimText(url);
    // A link starting with "//" already names its own host, so the API host must not be put before
    // it.
    if (link.startsWith(QLatin1Char('/')) && !link.startsWith(QLatin1String("//")))
        return QStringLiteral("https://") + hosts::apiHost() + link;
    return link;
}

QString authorName(const QString &name)
{
    const QString trimmed = trimText(name);
    return trimmed.isEmpty() ? QStringLiteral("用户") : trimmed;
}

QString authorInitial(const QString &name)
{
    const QString shown = authorName(name);
    // A surrogate pair is one character.
    const int length = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
    return shown.left(length).toUpper();
}

// An empty text does not mean a file was taken: the empty outcome is silent too, and callers must
// still check it.
QString pickRefusal(const PickedFile &file)
{
    switch (file.outcome) {
    case PickedFile::Outcome::taken:
    case PickedFile::Outcome::empty:
        return QString();
    case PickedFile::Outcome::tooLarge:
        return QStringLiteral("附件超过 20 MB");
    case PickedFile::Outcome::notRegular:
        return QStringLiteral("附件不是普通文件");
    case PickedFile::Outcome::unreadable:
        break;
    }
    return QStringLiteral("附件读取失败: ") + file.error;
}

bool ThreadDraft::takeAttachment(QByteArray bytes, QString name)
{
    // Refusing empty bytes leaves an attachment taken earlier in place.
    if (bytes.isEmpty())
        return false;
    attachmentBytes = std::move(bytes);
    attachmentName = std::move(name);
    return true;
}

void ThreadDraft::removeAttachment()
{
    attachmentBytes.reset();
    attachmentName.clear();
}

// Throws at the first problem, the title before the content. An attachment makes up for blank
// content but not for a blank title.
void ThreadDraft::validate() const
{
    if (trimText(title).isEmpty())
        throw StateError(QStringLiteral("标题不能为空"));
    if (trimText(content).isEmpty() && !hasAttachment())
        throw StateError(QStringLiteral("内容和附件至少填写一个"));
}

} // namespace zl::forum
