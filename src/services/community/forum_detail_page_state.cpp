/*
 * Keeps one thread page current: it reads the thread, its replies and its attachments, fills in
 * missing avatars, and sends replies and uploads. The three reads share one pattern, a running
 * flag plus an "again" flag, so a request made during a read causes another round instead of a
 * parallel one. Reads follow the request's fallback setting, while both writes pass false for it.
 * Coroutines that touch members after a wait hold a QPointer to the page and stop once it is gone.
 * Views learn of new data through changed() and the version counters raised with each replacement.
 */
#include "services/community/forum_detail_page_state.h"

#include "api/pub/forum/forum_avatar_lookup.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/picked_file.h"
#include "platform/text.h"
#include "services/community/forum_rules.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

namespace zl {

namespace {

// An already finished task, so that _submitReply can await the same type whether or not it has
// attachments to read again.
QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

// m_thread is copied from m_request, not from the parameter, which has been moved from by then.
// This relies on m_request being declared first. The page thus has a thread to show before the
// first read ends.
ForumDetailPageState::ForumDetailPageState(ForumThreadRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_thread(m_request.thread)
    , m_avatarClient(new ForumAvatarLookup(this))
{
}

// The client is a child of this object and is deleted only after this body has run, so the pointer
// is still valid here.
ForumDetailPageState::~ForumDetailPageState()
{
    // Cuts every look-up still running.
    m_avatarClient->close();
}

bool ForumDetailPageState::canReply() const
{
    return forum::canReply(m_thread);
}

// The cache is asked with the trimmed id because _warmupAvatarUrls stores it in that form. An
// author not looked up yet, or without an avatar, gives an empty string.
QString ForumDetailPageState::avatarFor(const QString &authorUserId, const QString &recordAvatar) const
{
    const QString own = forum::resolveRecordAvatar(recordAvatar);
    if (!own.isEmpty())
        return own;
    return m_avatarCache.value(trimText(authorUserId));
}

void ForumDetailPageState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

void ForumDetailPageState::showContent(ZeltoForumThread thread, QList<ZeltoForumPost> replies,
                                       QList<ZeltoForumAttachment> attachments)
{
    m_thread = std::move(thread);
    // The same cap as in _loadReplies; a shorter list passes unchanged.
    m_replies = replies.mid(0, forum::kMaxReplies);
    m_attachments = std::move(attachments);
    ++m_contentVersion;
    ++m_postsVersion;
    ++m_threadVersion;
    ++m_repliesVersion;
    emit changed();
}

// Each load is detached by itself, so a slow or failed one does not hold back the other two.
void ForumDetailPageState::start()
{
    runDetached(_refreshThread(), QStringLiteral("ForumDetail.refreshThread"));
    runDetached(_loadReplies(), QStringLiteral("ForumDetail.loadReplies"));
    runDetached(_loadAttachments(), QStringLiteral("ForumDetail.loadAttachments"));
}

// A call made while a read is running only sets m_threadAgain and returns at once; its caller does
// not wait for the extra round. Three such calls during one read still add just one round.
QCoro::Task<> ForumDetailPageState::_refreshThread()
{
    if (m_refreshingThread) {
        m_threadAgain = true;
        co_return;
    }
    QPointer<ForumDetailPageState> self(this);
    m_refreshingThread = true;
    emit changed();
    // Stays true once any round has brought a thread, even if a later round fails.
    bool refreshed = false;
    do {
        // Cleared before the request goes out: a call arriving during the wait sets it again, and
        // the loop condition sees that. Clearing it after the wait would lose the call.
        m_threadAgain = false;
        // Taken anew in each round, since the previous one may have replaced m_thread. The request
        // works on its own copy and does not reach into the page.
        const QString id = m_thread.id;
        const bool fallback = m_request.allowLocalFallback;
        // Remains empty when the read throws, which leaves the shown thread and all version
        // counters as they are.
        std::optional<ZeltoForumThread> fresh;
        try {
            PubApiTask<ZeltoForumThread> read = [id](ZeltoPubApi &api) { return api.getForumThreadById(id); };
            QCoro::Task<ZeltoForumThread> pending = PubApiExecutor::runWithOptionalLocalFallback(read, fallback);
            fresh = co_await std::move(pending);
        } catch (...) {
        }
        if (!self)
            co_return;
        // An answer without a thread would replace the one shown with an
        // empty record, and every later request would lack its id.
        if (fresh && !isBlank(fresh->id)) {
            m_thread = std::move(*fresh);
            ++m_contentVersion;
            ++m_postsVersion;
            ++m_threadVersion;
            refreshed = true;
        }
    } while (m_threadAgain);
    m_refreshingThread = false;
    emit changed();
    // Detached after the flag is down, so the page stops showing a refresh while avatars are still
    // being looked up.
    if (refreshed)
        runDetached(_warmupAvatarUrls(), QStringLiteral("ForumDetail.avatars"));
}

// Works like _refreshThread, with its own pair of flags, so both may run at the same time. An
// empty page that was read successfully does replace the replies; only a failed read keeps them.
QCoro::Task<> ForumDetailPageState::_loadReplies()
{
    if (m_loadingReplies) {
        m_repliesAgain = true;
        co_return;
    }
    QPointer<ForumDetailPageState> self(this);
    m_loadingReplies = true;
    emit changed();
    bool loaded = false;
    do {
        m_repliesAgain = false;
        const QString id = m_thread.id;
        const bool fallback = m_request.allowLocalFallback;
        std::optional<ZeltoForumPostPage> page;
        try {
            PubApiTask<ZeltoForumPostPage> read = [id](ZeltoPubApi &api) { return api.listForumPosts(id); };
            QCoro::Task<ZeltoForumPostPage> pending = PubApiExecutor::runWithOptionalLocalFallback(read, fallback);
            page = co_await std::move(pending);
        } catch (...) {
        }
        if (!self)
            co_return;
        // A failed reload keeps what is shown.
        if (page) {
            m_replies = page->items.mid(0, forum::kMaxReplies);
            ++m_contentVersion;
            ++m_postsVersion;
            ++m_repliesVersion;
            loaded = true;
        }
    } while (m_repliesAgain);
    m_loadingReplies = false;
    emit changed();
    if (loaded)
        runDetached(_warmupAvatarUrls(), QStringLiteral("ForumDetail.avatars"));
}

// The same loop again, but no avatar look-up follows, because the ids to look up come only from
// the thread and its replies.
QCoro::Task<> ForumDetailPageState::_loadAttachments()
{
    if (m_loadingAttachments) {
        m_attachmentsAgain = true;
        co_return;
    }
    QPointer<ForumDetailPageState> self(this);
    m_loadingAttachments = true;
    emit changed();
    do {
        m_attachmentsAgain = false;
        const QString id = m_thread.id;
        const bool fallback = m_request.allowLocalFallback;
        // The optional tells a failed read, which keeps the old list, from a successful empty one,
        // which clears it.
        std::optional<QList<ZeltoForumAttachment>> list;
        try {
            PubApiTask<QList<ZeltoForumAttachment>> read = [id](ZeltoPubApi &api) {
                return api.listForumAttachments(id);
            };
            QCoro::Task<QList<ZeltoForumAttachment>> pending =
                PubApiExecutor::runWithOptionalLocalFallback(read, fallback);
            list = co_await std::move(pending);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (list) {
            m_attachments = std::move(*list);
            ++m_contentVersion;
        }
    } while (m_attachmentsAgain);
    m_loadingAttachments = false;
    emit changed();
}

// Gathers all ids before the first wait, because m_replies may be replaced during a wait and must
// not be iterated across one. The look-ups then run one after another. With thread author "7" and
// replies by " 7 ", "9" and "", the ids are "7" and "9".
QCoro::Task<> ForumDetailPageState::_warmupAvatarUrls()
{
    QPointer<ForumDetailPageState> self(this);
    QStringList ids;
    const auto add = [&ids, this](const QString &raw) {
        const QString id = trimText(raw);
        // "." and ".." would name another path, not a user.
        if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || ids.contains(id)
            || m_avatarCache.contains(id))
            return;
        ids << id;
    };
    add(m_thread.authorUserId);
    for (const ZeltoForumPost &reply : m_replies)
        add(reply.authorUserId);
    for (const QString &id : ids) {
        QCoro::Task<QString> lookup = _fetchAvatarUrlByUserId(id);
        const QString avatar = co_await std::move(lookup);
        if (!self)
            co_return;
        // A miss is not cached, so the next warm-up asks for this id again.
        if (avatar.isEmpty())
            continue;
        m_avatarCache.insert(id, avatar);
        // Raised per avatar, so each appears as soon as it is found and not after the last
        // look-up.
        emit changed();
    }
}

// Uses no member after the wait, so it needs no check of the page itself; the caller makes that
// check before it stores the result.
QCoro::Task<QString> ForumDetailPageState::_fetchAvatarUrlByUserId(QString id)
{
    QPointer<ForumAvatarLookup> client(m_avatarClient);
    QCoro::Task<QString> lookup = client->fetch(std::move(id));
    const QString avatar = co_await std::move(lookup);
    co_return avatar;
}

// Posts the reply, then reloads what it changed. m_submitting stays set through the reloads, so a
// second reply, a new pick or the removal of the file is refused until they end.
QCoro::Task<> ForumDetailPageState::_submitReply(QString text)
{
    const QString content = trimText(text);
    if (!canReply() || m_submitting || (content.isEmpty() && !m_replyBytes))
        co_return;
    QPointer<ForumDetailPageState> self(this);
    m_submitting = true;
    emit changed();
    const QString id = m_thread.id;
    // A copy for the request, and also the later record of whether a file was sent, since
    // m_replyBytes is reset before that question comes up.
    const std::optional<QByteArray> bytes = m_replyBytes;
    const std::optional<QString> name =
        m_replyBytes ? std::optional<QString>(m_replyFileName) : std::optional<QString>();
    bool posted = false;
    QString failure;
    try {
        PubApiTask<ZeltoForumPost> write = [bytes, name, content, id](ZeltoPubApi &api) {
            return api.createForumReply(bytes, name, content, id);
        };
        QCoro::Task<ZeltoForumPost> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        posted = true;
    } catch (...) {
        // Must be read inside the handler: outside it there is no current exception to describe.
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // The picked file is kept on failure, so the reply can be sent again without picking it anew.
    if (!posted) {
        notify(QStringLiteral("回复失败: ") + failure);
        m_submitting = false;
        emit changed();
        co_return;
    }
    // Accepted: whatever the reads below do, the reply is not offered again.
    m_replyBytes.reset();
    m_replyFileName.clear();
    emit replyPosted();
    notify(QStringLiteral("回复已发送"));
    if (m_request.onReplied)
        m_request.onReplied();
    // The callback belongs to the page's owner and may have destroyed this object.
    if (!self)
        co_return;
    // QCoro tasks start when they are created, so the reads run side by side; the awaits below
    // only wait for each to end.
    QCoro::Task<> thread = _refreshThread();
    QCoro::Task<> replies = _loadReplies();
    // A reply with a file added an attachment: without this read its file
    // would stay unseen until the page is opened again.
    QCoro::Task<> files = bytes ? _loadAttachments() : nothing();
    co_await std::move(thread);
    co_await std::move(replies);
    co_await std::move(files);
    if (!self)
        co_return;
    m_submitting = false;
    emit changed();
}

QCoro::Task<> ForumDetailPageState::_pickReplyAttachment()
{
    if (!m_picker || m_submitting)
        co_return;
    QPointer<ForumDetailPageState> self(this);
    // The copy keeps the callable and its captures alive while its coroutine is suspended, even if
    // the page goes or setPicker installs another.
    const Picker picker = m_picker;
    QCoro::Task<QString> picking = picker();
    const QString path = co_await std::move(picking);
    if (!self || path.isEmpty())
        co_return;
    const PickedFile file = PickedFile::read(path, forum::kMaxAttachmentBytes);
    const QString refusal = forum::pickRefusal(file);
    if (!refusal.isEmpty()) {
        notify(refusal);
        co_return;
    }
    // pickRefusal gives no text for an empty outcome either, so that case has to be stopped here.
    if (file.outcome != PickedFile::Outcome::taken)
        co_return;
    // Replaces a file picked earlier; a reply carries one file at most.
    m_replyBytes = file.bytes;
    m_replyFileName = file.fileName;
    emit changed();
}

void ForumDetailPageState::removeReplyAttachment()
{
    if (m_submitting)
        return;
    m_replyBytes.reset();
    m_replyFileName.clear();
    emit changed();
}

// Uploads a file to the thread itself, independently of the reply's file. m_uploading is set only
// once a usable file has been read, so an open picker does not count as an upload.
QCoro::Task<> ForumDetailPageState::_uploadAttachment()
{
    if (m_uploading || !m_picker)
        co_return;
    QPointer<ForumDetailPageState> self(this);
    const Picker picker = m_picker;
    QCoro::Task<QString> picking = picker();
    const QString path = co_await std::move(picking);
    // Checked a second time because two pickers can be open at once; the later result is dropped
    // while the first file uploads.
    if (!self || path.isEmpty() || m_uploading)
        co_return;
    const PickedFile file = PickedFile::read(path, forum::kMaxAttachmentBytes);
    switch (file.outcome) {
    case PickedFile::Outcome::empty:
        co_return;
    case PickedFile::Outcome::tooLarge:
        notify(QStringLiteral("上传失败: 文件超过 20 MB"));
        co_return;
    case PickedFile::Outcome::notRegular:
        notify(QStringLiteral("上传失败: 不是普通文件"));
        co_return;
    case PickedFile::Outcome::unreadable:
        notify(QStringLiteral("上传失败: ") + file.error);
        co_return;
    case PickedFile::Outcome::taken:
        break;
    }
    m_uploading = true;
    emit changed();
    const QString id = m_thread.id;
    const QByteArray bytes = file.bytes;
    const QString name = file.fileName;
    bool uploaded = false;
    QString failure;
    try {
        PubApiTask<ZeltoForumAttachment> write = [bytes, name, id](ZeltoPubApi &api) {
            return api.uploadForumAttachment(bytes, name, id);
        };
        QCoro::Task<ZeltoForumAttachment> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        uploaded = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (uploaded) {
        notify(QStringLiteral("附件上传成功"));
        // The flag stays up until the list has been read again, so the upload ends with its file
        // already in view if that read succeeds.
        co_await _loadAttachments();
        if (!self)
            co_return;
    } else {
        notify(QStringLiteral("上传失败: ") + failure);
    }
    m_uploading = false;
    emit changed();
}

void ForumDetailPageState::download(const QString &url)
{
    const QString link = forum::normalizeDownloadUrl(url);
    if (link.isEmpty())
        return;
    const QUrl parsed(link, QUrl::StrictMode);
    if (!parsed.isValid())
        return;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        notify(QStringLiteral("仅支持 http/https，已拦截: ") + (scheme.isEmpty() ? QStringLiteral("无") : scheme));
        return;
    }
    // A missing launcher counts like one that returns false: the link goes to the clipboard
    // instead.
    if (m_launcher && m_launcher(parsed))
        return;
    if (m_clipboard)
        m_clipboard(link);
    notify(QStringLiteral("无法拉起浏览器，已复制下载链接"));
}

} // namespace zl
