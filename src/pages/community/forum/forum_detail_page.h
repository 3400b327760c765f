#pragma once

#include "api/pub/forum/zelto_forum_attachment.h"
#include "services/community/home_navigator.h"
#include "widgets/common/route_page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

class QLabel;
class QLayout;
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
//
// The posts are built a few at a time: each starts as an empty slot of an
// estimated height, the ones in view are built at once, the others in later
// turns of the event loop, nearest to the view first. While slots settle, the
// post at the top of the view stays where it is on screen, and a view at the
// end stays at the end.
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
    // Every post of the list is built and shows its text.
    bool listComplete() const { return m_pending == 0 && m_cardsBuilt >= m_cardsToBuild; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One post of the list: the opening post (index 0) or a reply.
    struct Slot {
        QPointer<QWidget> widget;   // the empty slot until built, then the entry
        QVBoxLayout *box = nullptr;   // the layout it sits in
        bool built = false;           // the entry is in place
        bool filled = false;          // and shows its text
    };
    // Replies sit in blocks of this many: an entry that settles lays out its
    // block and the blocks, not every entry of the list.
    static constexpr int kBlockSize = 8;

    void redraw();
    void rebuildList();
    // Only the attachments changed: the section and the posts whose files
    // changed are made again, the other posts stay as built.
    void refreshAttachments();
    QWidget *emptySlot(int index, QVBoxLayout *box);
    // Top of a widget of the list, in the list's coordinates.
    int topInList(const QWidget *widget) const;
    int estimatedHeight(int index, int width) const;
    // What the estimates read, measured once per list rather than per slot:
    // the font's line and character sizes, the room of each post's files.
    void measureForEstimates();
    int estimatedBody(int index, int width) const;
    void reestimate();
    // Puts the entry in place of the slot; with `fill`, its text too.
    void buildSlot(int index, bool fill);
    void makeEntry(int index);
    // Builds the slots in view now; the rest go to later turns.
    void buildInView();
    void buildLater();
    // Whether the opening post's slot and the attachment section stand and
    // the files, their load and the form are as they were built.
    bool topStillFits() const;
    // Whether only the opening post changed since the list was built, and
    // the post made again in its place.
    bool onlyOpeningPostChanged() const;
    void replaceOpeningPost();
    // The opening post as built differs from the thread only in its pills
    // (views, replies, status...): their texts are set in place.
    bool updateOpeningPills();
    QStringList openingPills() const;
    // What the opening post shows besides its pills, as the thread has it now.
    QStringList openingShown() const;
    // The slot to work on next, and whether it is in view.
    std::pair<int, bool> nextToBuild() const;
    // The slots that meet the view widened by `margin` above and below.
    std::pair<int, int> slotsInView(int margin) const;
    void settleLayout();
    void showItems(QLayout *layout);
    void keepAnchor();
    void captureAnchor();
    void updateControls();
    void updateAvatars();
    QWidget *forumEntry(const QString &authorUserId, const QString &authorName, const QString &recordAvatar,
                        const QStringList &pills, const QString &title, const QString &markdown,
                        const QString &emptyText, bool openingPost, const QString &postId);
    const QString &markdownOf(int index) const;
    QWidget *authorRail(const QString &authorUserId, const QString &authorName, const QString &recordAvatar);
    // The files bound to a reply (or, `threadLevel`, to the thread), made under `parent`.
    QWidget *boundAttachments(const QString &postId, bool threadLevel, QWidget *parent);
    QWidget *attachmentSection();
    QWidget *attachmentCard(const ZeltoForumAttachment &attachment, QWidget *parent);
    // Adds attachment cards for about `budgetNs` (at least one).
    void buildCards(qint64 budgetNs);
    void updateCardRest();
    QWidget *imagePreview(const QString &link, int height, QWidget *parent = nullptr);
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
    QList<Slot> m_slots;
    QPointer<QWidget> m_attachmentSection;
    QPointer<QVBoxLayout> m_cards;
    QPointer<QWidget> m_cardRest;
    int m_cardsBuilt = 0;
    int m_cardsToBuild = 0;
    int m_cardHeight = -1;
    int m_pending = 0;
    int m_slotWidth = -1;
    int m_lineSpacing = 0;
    int m_averageChar = 1;
    QHash<QString, int> m_filesRoom;   // by trimmed post id; "" the thread's own
    QTimer m_buildTimer;
    // What the view keeps in place while slots settle.
    QPointer<QWidget> m_anchor;
    int m_anchorOffset = 0;
    bool m_atEnd = false;
    bool m_keeping = false;
    quint64 m_builtVersion = ~quint64(0);
    quint64 m_builtPostsVersion = 0;
    quint64 m_builtThreadVersion = 0;
    quint64 m_builtRepliesVersion = 0;
    // openingShown() when the opening post was built.
    QStringList m_openingShown;
    bool m_builtCompact = false;
    QList<ZeltoForumAttachment> m_builtAttachments;
    bool m_builtLoadingReplies = false;
    bool m_builtLoadingAttachments = false;
    int m_inset = 16;
    bool m_compact = false;
};

} // namespace zl
