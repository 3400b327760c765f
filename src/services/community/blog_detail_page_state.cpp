/*
 * Runs the reads and writes of one blog post page as coroutines on an object that may be destroyed
 * during any wait. start() launches three independent reads, which fill the favourite flag, the
 * user's rights and a fresh copy of the post; edit and delete rights are then computed from the
 * latest post and rights. Each coroutine holds a QPointer and returns after a wait, touching no
 * member, once the object is gone. Busy flags drop repeated requests, and changed() tells the page
 * to read the state again.
 */
#include "services/community/blog_detail_page_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

namespace zl {

// _article is copied from m_pageArticle, not from the parameter, which has been moved from by
// then. This relies on m_pageArticle being declared before _article, since members are initialised
// in declaration order.
BlogDetailPageState::BlogDetailPageState(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                                         QObject *parent)
    : QObject(parent)
    , m_pageArticle(std::move(article))
    , m_allowLocalFallback(allowLocalFallback)
    , m_narrowDesktopContent(narrowDesktopContent)
    , _article(m_pageArticle)
{
}

bool BlogDetailPageState::_canDelete(const ZeltoArticle &article, const ZeltoPubAuthInfo &info)
{
    if (!info.valid)
        return false;
    // Comes before the author checks, so an admin may also delete a post without an author.
    if (info.isAdmin)
        return true;
    if (article.author.isEmpty())
        return false;
    // Either match is enough, and case counts: author "ann" matches the user name "ann" or the id
    // "ann", but not "Ann".
    return article.author == info.userName || article.author == info.userId;
}

bool BlogDetailPageState::_canEdit(const ZeltoArticle &article, const ZeltoPubAuthInfo &info)
{
    return _canDelete(article, info);
}

void BlogDetailPageState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

void BlogDetailPageState::start()
{
    _article = m_pageArticle;
    runDetached(_loadFavoriteState(), QStringLiteral("BlogDetail.favoriteState"));
    runDetached(_loadAuthLazy(), QStringLiteral("BlogDetail.auth"));
    runDetached(_refreshArticle(), QStringLiteral("BlogDetail.refresh"));
}

// A failed read leaves the shown post as it was, without a notice.
QCoro::Task<> BlogDetailPageState::_refreshArticle()
{
    if (_refreshing) {
        // A save finished while an older read runs: read once more after it,
        // so the text from before the save does not stay.
        m_refreshAgain = true;
        co_return;
    }
    QPointer<BlogDetailPageState> self(this);
    _refreshing = true;
    emit changed();
    do {
        // Cleared before the read, so a request arriving during the wait is still set at the
        // loop's end. Two requests during one read give one further read, not two.
        m_refreshAgain = false;
        const QString id = m_pageArticle.id;
        std::optional<ZeltoArticle> fresh;
        try {
            PubApiTask<ZeltoArticle> read = [id](ZeltoPubApi &api) { return api.getBlogPostById(id); };
            QCoro::Task<ZeltoArticle> pending = PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
            fresh = co_await std::move(pending);
        } catch (...) {
        }
        if (!self)
            co_return;
        // An answer without an id would leave nothing to delete.
        if (fresh && !isBlank(fresh->id)) {
            _article = std::move(*fresh);
            emit changed();
        }
    } while (m_refreshAgain);
    // Stays true across repeated rounds, so the progress line does not flicker between them.
    _refreshing = false;
    emit changed();
}

QCoro::Task<> BlogDetailPageState::_loadAuthLazy()
{
    QPointer<BlogDetailPageState> self(this);
    std::optional<ZeltoPubAuthInfo> info;
    try {
        PubApiTask<ZeltoPubAuthInfo> read = [](ZeltoPubApi &api) { return api.getAuthInfo(); };
        // Rights are asked for with the fallback off, whatever m_allowLocalFallback says.
        QCoro::Task<ZeltoPubAuthInfo> pending = PubApiExecutor::runWithOptionalLocalFallback(read, false);
        info = co_await std::move(pending);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (info) {
        _authInfo = std::move(*info);
        _authLoading = false;
        emit changed();
    }
    // Reached with the flag still true when the first read failed: the progress line ends and
    // _authInfo keeps its value. A reload after an edit finds the flag already false, so it shows
    // no progress.
    if (_authLoading) {
        _authLoading = false;
        emit changed();
    }
}

QCoro::Task<> BlogDetailPageState::_loadFavoriteState()
{
    QPointer<BlogDetailPageState> self(this);
    QCoro::Task<bool> pending = BlogFavoriteStore().isFavorite(m_pageArticle.id);
    const bool favorite = co_await std::move(pending);
    if (!self)
        co_return;
    _isFavorite = favorite;
    emit changed();
}

QCoro::Task<> BlogDetailPageState::_toggleFavorite(ZeltoArticle article)
{
    if (_togglingFavorite)
        co_return;
    QPointer<BlogDetailPageState> self(this);
    _togglingFavorite = true;
    emit changed();
    std::optional<bool> now;
    QString failure;
    try {
        QCoro::Task<bool> pending = BlogFavoriteStore().toggle(std::move(article));
        now = co_await std::move(pending);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    _togglingFavorite = false;
    // A failed toggle leaves the previous favourite state in place.
    if (now)
        _isFavorite = *now;
    emit changed();
    if (now)
        notify(*now ? QStringLiteral("已加入收藏") : QStringLiteral("已取消收藏"));
    else
        notify(QStringLiteral("收藏失败: ") + failure);
}

void BlogDetailPageState::copyLink()
{
    if (m_clipboard)
        m_clipboard(_article.link);
    notify(QStringLiteral("文章链接已复制"));
}

QCoro::Task<> BlogDetailPageState::deleteArticle()
{
    // Without an installed confirmation nothing is deleted.
    if (_deleting || !m_confirm)
        co_return;
    QPointer<BlogDetailPageState> self(this);
    QCoro::Task<std::optional<bool>> asking = m_confirm();
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed question holds no value, and an empty optional also differs from true, so it
    // stops here like a "no". _deleting is tested again because it is set after the answer: two
    // questions can be open at once, and the second "yes" must not delete twice.
    if (!self || answer != true || _deleting)
        co_return;
    _deleting = true;
    emit changed();
    const QString id = _article.id;
    QString failure;
    bool deleted = false;
    try {
        PubApiTask<void> remove = [id](ZeltoPubApi &api) { return api.deleteBlogPost(id); };
        QCoro::Task<> pending = PubApiExecutor::runWithOptionalLocalFallback(remove, false);
        co_await std::move(pending);
        deleted = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (deleted) {
        // Shown over the page below: this one is about to go.
        const Notice windowNotice = m_windowNotice;
        // Closing may destroy this object and m_windowNotice with it, so from here on only the
        // local copy is used. _deleting stays true, which keeps a second deletion out while the
        // page goes away.
        if (m_closer)
            m_closer(true);
        if (windowNotice)
            windowNotice(QStringLiteral("文章已删除"));
        co_return;
    }
    _deleting = false;
    emit changed();
    notify(QStringLiteral("删除失败: ") + failure);
}

QCoro::Task<> BlogDetailPageState::openEditor()
{
    if (_openingEditor || !m_editorOpener)
        co_return;
    QPointer<BlogDetailPageState> self(this);
    _openingEditor = true;
    emit changed();
    QCoro::Task<std::optional<bool>> editing = m_editorOpener(_article, m_allowLocalFallback, m_narrowDesktopContent);
    const std::optional<bool> saved = co_await std::move(editing);
    if (!self)
        co_return;
    _openingEditor = false;
    emit changed();
    // Cancelling gives no value or false, and neither reloads. If an older post read is still
    // running, the refresh is queued behind it instead of starting a second one.
    if (saved == true) {
        runDetached(_refreshArticle(), QStringLiteral("BlogDetail.refreshAfterEdit"));
        runDetached(_loadAuthLazy(), QStringLiteral("BlogDetail.authAfterEdit"));
    }
}

} // namespace zl
