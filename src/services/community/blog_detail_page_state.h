#pragma once

#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_pub_auth_info.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zl {

// The state behind one blog post page: the post shown, the rights of the
// signed-in user, the favourite, the deletion and the edit. The page (or a
// test) installs the clipboard, the confirmation, the editor and the way the
// page closes. "Still on screen" is this object existing.
class BlogDetailPageState : public QObject {
    Q_OBJECT
public:
    using Notice = std::function<void(const QString &)>;
    using Clipboard = std::function<void(const QString &)>;
    // The deletion question: true for "删除", false for "取消", none when dismissed.
    using Confirm = std::function<QCoro::Task<std::optional<bool>>()>;
    // The editor for this post: true after a save, none otherwise.
    using EditorOpener = std::function<QCoro::Task<std::optional<bool>>(ZeltoArticle, bool, bool)>;
    using Closer = std::function<void(bool)>;

    BlogDetailPageState(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                        QObject *parent = nullptr);

    // Notices on the page itself, and on the window's area that outlives it.
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setWindowNotice(Notice notice) { m_windowNotice = std::move(notice); }
    void setClipboard(Clipboard clipboard) { m_clipboard = std::move(clipboard); }
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setEditorOpener(EditorOpener opener) { m_editorOpener = std::move(opener); }
    void setCloser(Closer closer) { m_closer = std::move(closer); }

    const ZeltoArticle &pageArticle() const { return m_pageArticle; }
    bool allowLocalFallback() const { return m_allowLocalFallback; }
    bool narrowDesktopContent() const { return m_narrowDesktopContent; }

    bool deleting() const { return _deleting; }
    bool openingEditor() const { return _openingEditor; }
    bool togglingFavorite() const { return _togglingFavorite; }
    bool isFavorite() const { return _isFavorite; }
    bool authLoading() const { return _authLoading; }
    bool refreshing() const { return _refreshing; }
    const ZeltoArticle &article() const { return _article; }
    const ZeltoPubAuthInfo &authInfo() const { return _authInfo; }
    // The progress line.
    bool busy() const { return _authLoading || _refreshing; }
    bool canEdit() const { return _canEdit(_article, _authInfo); }
    bool canDelete() const { return _canDelete(_article, _authInfo); }

    // One rule for both. An empty author matches nobody: a user whose name
    // or id is empty too would otherwise get the rights.
    static bool _canDelete(const ZeltoArticle &article, const ZeltoPubAuthInfo &info);
    static bool _canEdit(const ZeltoArticle &article, const ZeltoPubAuthInfo &info);

    // The three start reads, none awaited.
    void start();
    // One read at a time; one asked for while it runs runs again after it.
    QCoro::Task<> _refreshArticle();
    QCoro::Task<> _loadAuthLazy();
    QCoro::Task<> _loadFavoriteState();
    QCoro::Task<> _toggleFavorite(ZeltoArticle article);
    void copyLink();
    QCoro::Task<> deleteArticle();
    QCoro::Task<> openEditor();

signals:
    void changed();

private:
    void notify(const QString &text) const;

    ZeltoArticle m_pageArticle;
    bool m_allowLocalFallback;
    bool m_narrowDesktopContent;

    bool _deleting = false;
    bool _openingEditor = false;
    bool _togglingFavorite = false;
    bool _isFavorite = false;
    bool _authLoading = true;
    bool _refreshing = false;
    bool m_refreshAgain = false;
    ZeltoArticle _article;
    ZeltoPubAuthInfo _authInfo;

    Notice m_notice;
    Notice m_windowNotice;
    Clipboard m_clipboard;
    Confirm m_confirm;
    EditorOpener m_editorOpener;
    Closer m_closer;
};

} // namespace zl
