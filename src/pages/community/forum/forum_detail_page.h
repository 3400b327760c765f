#pragma once

#include "services/community/home_navigator.h"
#include "widgets/common/route_page.h"

#include <QHash>
#include <QList>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zl {

class ForumAvatarView;
class ForumDetailPageState;
class ImageFetcher;
class SnackBar;

// "帖子详情": the opening post, the attachments, up to 200 replies and the
// reply bar under them. Draws ForumDetailPageState and forwards actions.
class ForumDetailPage : public RoutePage {
    Q_OBJECT
public:
    static constexpr int kEndRoom = 82;

    explicit ForumDetailPage(ForumThreadRequest request, QWidget *parent = nullptr);

    ForumDetailPageState *state() const { return m_state; }
    QPlainTextEdit *replyField() const { return m_field; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The side inset and the compact form of the last layout.
    int sideInset() const { return m_inset; }
    bool compact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void rebuildList();
    void updateControls();
    void updateAvatars();
    QWidget *forumEntry(const QString &authorUserId, const QString &authorName, const QString &recordAvatar,
                        const QStringList &pills, const QString &title, const QString &markdown,
                        const QString &emptyText, bool openingPost, QWidget *attachments);
    QWidget *authorRail(const QString &authorUserId, const QString &authorName, const QString &recordAvatar);
    QWidget *boundAttachments(const QString &postId, bool threadLevel);
    QWidget *attachmentSection();
    QWidget *imagePreview(const QString &link, int height);
    void submit();

    ForumDetailPageState *m_state;
    ImageFetcher *m_images;
    SnackBar *m_snackBar;
    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_replyBar = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_attach = nullptr;
    QPushButton *m_send = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_footerName = nullptr;
    QPushButton *m_footerRemove = nullptr;
    QPointer<QPushButton> m_upload;
    QPointer<QPushButton> m_refresh;
    QList<QPointer<ForumAvatarView>> m_avatars;
    quint64 m_builtVersion = ~quint64(0);
    bool m_builtLoadingReplies = false;
    bool m_builtLoadingAttachments = false;
    int m_inset = 16;
    bool m_compact = false;
};

} // namespace zl
