#pragma once

#include "api/pub/forum/zelto_forum_attachment.h"
#include "api/pub/forum/zelto_forum_post.h"
#include "api/pub/forum/zelto_forum_thread.h"
#include "services/community/home_navigator.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zl {

class ForumAvatarLookup;

// The state behind one thread page: the thread, its replies and
// attachments (three loads, each at most once at a time; one asked for while
// it runs runs again after it), the posters' avatars, the reply with its
// optional file, the thread upload and downloads. The launcher, the
// clipboard, the file picker and the notice are installed by the page (or a
// test). "Still shown" is this object existing.
class ForumDetailPageState : public QObject {
    Q_OBJECT
public:
    using Launcher = std::function<bool(const QUrl &)>;
    using Clipboard = std::function<void(const QString &)>;
    using Picker = std::function<QCoro::Task<QString>()>;   // a path; empty when cancelled
    using Notice = std::function<void(const QString &)>;

    explicit ForumDetailPageState(ForumThreadRequest request, QObject *parent = nullptr);
    ~ForumDetailPageState() override;

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setClipboard(Clipboard clipboard) { m_clipboard = std::move(clipboard); }
    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }

    const ForumThreadRequest &request() const { return m_request; }
    const ZeltoForumThread &thread() const { return m_thread; }
    const QList<ZeltoForumPost> &replies() const { return m_replies; }
    const QList<ZeltoForumAttachment> &attachments() const { return m_attachments; }
    const QHash<QString, QString> &avatarCache() const { return m_avatarCache; }
    bool refreshingThread() const { return m_refreshingThread; }
    bool loadingReplies() const { return m_loadingReplies; }
    bool loadingAttachments() const { return m_loadingAttachments; }
    bool uploading() const { return m_uploading; }
    bool submitting() const { return m_submitting; }
    bool hasReplyFile() const { return m_replyBytes.has_value(); }
    const QString &replyFileName() const { return m_replyFileName; }
    bool canReply() const;
    // Raised whenever the thread, the replies or the attachments are replaced.
    quint64 contentVersion() const { return m_contentVersion; }
    // Raised whenever the thread or the replies are replaced (not the attachments).
    quint64 postsVersion() const { return m_postsVersion; }
    // Raised whenever the thread is replaced.
    quint64 threadVersion() const { return m_threadVersion; }
    // Raised whenever the replies are replaced.
    quint64 repliesVersion() const { return m_repliesVersion; }
    // The record's own avatar (a "/" path on the API host), else the looked-up one.
    QString avatarFor(const QString &authorUserId, const QString &recordAvatar) const;

    // Shows the given content as if it had been loaded (previews and
    // benchmarks).
    void showContent(ZeltoForumThread thread, QList<ZeltoForumPost> replies, QList<ZeltoForumAttachment> attachments);
    // Starts the three loads without waiting for them.
    void start();
    QCoro::Task<> _refreshThread();
    QCoro::Task<> _loadReplies();
    QCoro::Task<> _loadAttachments();
    QCoro::Task<> _warmupAvatarUrls();
    QCoro::Task<QString> _fetchAvatarUrlByUserId(QString id);
    // Sends the trimmed text with the picked file; blanks without a file send nothing.
    QCoro::Task<> _submitReply(QString text);
    QCoro::Task<> _pickReplyAttachment();
    void removeReplyAttachment();
    QCoro::Task<> _uploadAttachment();
    // Hands the link of an attachment to the launcher; only http and https.
    void download(const QString &url);

signals:
    void changed();
    // A reply was accepted: the field is cleared.
    void replyPosted();

private:
    void notify(const QString &text) const;

    ForumThreadRequest m_request;
    ZeltoForumThread m_thread;
    ForumAvatarLookup *m_avatarClient;
    QList<ZeltoForumPost> m_replies;
    QList<ZeltoForumAttachment> m_attachments;
    QHash<QString, QString> m_avatarCache;
    quint64 m_contentVersion = 0;
    quint64 m_postsVersion = 0;
    quint64 m_threadVersion = 0;
    quint64 m_repliesVersion = 0;
    bool m_refreshingThread = false;
    bool m_loadingReplies = false;
    bool m_loadingAttachments = false;
    bool m_threadAgain = false;
    bool m_repliesAgain = false;
    bool m_attachmentsAgain = false;
    bool m_uploading = false;
    bool m_submitting = false;
    std::optional<QByteArray> m_replyBytes;
    QString m_replyFileName;
    Launcher m_launcher;
    Clipboard m_clipboard;
    Picker m_picker;
    Notice m_notice;
};

} // namespace zl
