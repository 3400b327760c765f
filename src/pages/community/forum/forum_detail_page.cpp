/*
 * Shows a forum thread as one scrolling column (opening post, attachment section, replies) above a
 * reply bar. Entries are costly to make, so the column first holds empty slots of estimated
 * height; those in view are turned into entries at once, the rest in short timer turns. A change
 * in the state runs redraw(), which compares the versions noted at the last build and picks the
 * smallest update that covers the difference. While heights settle, an anchor widget and offset
 * hold the view in place. Slot 0 is the opening post and slot i is reply i - 1, so the slots must
 * stay in step with the state's replies.
 */
#include "pages/community/forum/forum_detail_page.h"

#include "pages/community/forum/forum_views.h"
#include "pages/community/home/home_views.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/community/forum_detail_page_state.h"
#include "services/community/forum_rules.h"
#include "services/community/home_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/file_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/image_preview.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/real_window.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/thin_progress_bar.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zl {

// The poster's circle: the avatar cropped to cover inside a teal ring, or the
// initial on grey when there is no image.
class ForumAvatarView : public QWidget {
public:
    // The fetcher is held weakly and may be null; the circle then keeps the initial.
    ForumAvatarView(QString userId, QString name, QString recordAvatar, int diameter, int initialSize,
                    ImageFetcher *images)
        : m_userId(std::move(userId))
        , m_recordAvatar(std::move(recordAvatar))
        , m_initial(forum::authorInitial(name))
        , m_initialSize(initialSize)
        , m_images(images)
    {
        setObjectName(QStringLiteral("forumAvatar"));
        setFixedSize(diameter, diameter);
    }

    const QString &userId() const { return m_userId; }
    const QString &recordAvatar() const { return m_recordAvatar; }
    bool hasImage() const { return !m_image.isNull(); }
    QString address() const { return m_address; }

    // The old image goes at once, so the initial shows until the new one arrives. The early return
    // makes it cheap for updateAvatars() to call this on every redraw.
    void setAddress(const QString &address)
    {
        if (address == m_address)
            return;
        m_address = address;
        m_image = QImage();
        m_picture = QPixmap();
        update();
        if (address.isEmpty() || !m_images)
            return;
        // In device pixels, rounded up so the image is not too small: a 58 wide circle at a ratio
        // of 1.25 needs 72.5, so 73 is asked for.
        const int side = int(std::ceil(width() * devicePixelRatioF()));
        runDetached(load(QPointer<ForumAvatarView>(this), QPointer<ImageFetcher>(m_images), address, QSize(side, side)),
                    QStringLiteral("ForumDetail.avatarImage"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Drawn once per size and image: the anti-aliased circles and the
        // initial cost more than the rest of a post's paint, and the page
        // is painted again whenever anything in it changes.
        const qreal ratio = devicePixelRatioF();
        // A null picture means the image or font changed; the other two tests catch a move to a
        // screen with another ratio and a change of size. At 88 wide and a ratio of 1.5 the
        // picture is 132 by 132 pixels.
        if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio
            || m_picture.deviceIndependentSize() != QSizeF(size())) {
            m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            p.setFont(font());
            drawCircle(p, ratio);
        }
        QPainter(this).drawPixmap(0, 0, m_picture);
    }

    void changeEvent(QEvent *event) override
    {
        // The initial is drawn in the widget's font family, so the cached picture is out of date.
        if (event->type() == QEvent::FontChange)
            m_picture = QPixmap();
        QWidget::changeEvent(event);
    }

private:
    void drawCircle(QPainter &p, qreal ratio)
    {
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.5 wide ring pen, which straddles its path; without this the ring's
        // outer edge would be cut off by the widget.
        const QRectF outer = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0xE3, 0xE7));
        p.drawEllipse(outer);
        if (!m_image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(outer);
            p.setClipPath(clip);
            // Scaled in device pixels and drawn at logical size to stay sharp. For an 88 circle at
            // ratio 1 the target is 87 by 87; a 200 by 100 image becomes 174 by 87 and is drawn
            // from x = -43, and the clip cuts off both sides.
            const QSize target = (outer.size() * ratio).toSize();
            const QImage scaled = m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QSizeF shown = QSizeF(scaled.size()) / ratio;
            const QPointF at(outer.center().x() - shown.width() / 2.0, outer.center().y() - shown.height() / 2.0);
            p.drawImage(QRectF(at, shown), scaled);
            p.setClipping(false);
        } else {
            QFont font = p.font();
            font.setPixelSize(m_initialSize);
            font.setBold(true);
            p.setFont(font);
            p.setPen(QColor(0x22, 0x27, 0x2E));
            p.drawText(outer, Qt::AlignCenter, m_initial);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x14, 0x9E, 0x9A), 1.5));
        p.drawEllipse(outer);
    }

    // Static, with its arguments by value, so that the coroutine holds nothing but weak pointers
    // to the view and fetcher while it waits.
    static QCoro::Task<> load(QPointer<ForumAvatarView> view, QPointer<ImageFetcher> images, QString address,
                              QSize bound)
    {
        if (!images)
            co_return;
        QCoro::Task<QImage> fetching = images->fetch(address, bound, Qt::KeepAspectRatioByExpanding);
        const QImage image = co_await std::move(fetching);
        // The view may be gone, or may have been given another address during the wait; a late
        // answer for the earlier address must not replace the newer picture. A null image leaves
        // the initial in place.
        if (!view || view->m_address != address)
            co_return;
        view->m_image = image;
        view->m_picture = QPixmap();
        view->update();
    }

    QString m_userId;
    QString m_recordAvatar;
    QString m_initial;
    int m_initialSize;
    QPointer<ImageFetcher> m_images;
    QString m_address;
    QImage m_image;
    QPixmap m_picture;
};

namespace {

// Whether two lists of files are the same in every field the section shows.
bool sameAttachments(const QList<ZeltoForumAttachment> &a, const QList<ZeltoForumAttachment> &b)
{
    // With both ends given, lists of different length compare unequal; so do the same files in
    // another order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ZeltoForumAttachment &x, const ZeltoForumAttachment &y) {
                          return x.postId == y.postId && x.uploaderName == y.uploaderName && x.filename == y.filename
                                  && x.url == y.url && x.mimeType == y.mimeType && x.sizeBytes == y.sizeBytes;
                      });
}

// The list's body. Its size hint is taken at its own width: at the layout's
// preferred width instead, every height-for-width below it would be worked
// out again at that width on each pass, the texts of every entry laid out
// anew, and back at the real width on the next.
class ListBody : public QWidget {
public:
    QSize sizeHint() const override
    {
        QLayout *list = layout();
        // Before the body has a width there is nothing to work the height out from, so the default
        // hint stands in.
        if (!list || !list->hasHeightForWidth() || width() <= 0)
            return QWidget::sizeHint();
        return QSize(width(), list->totalHeightForWidth(width()));
    }
};

// A turn of background building stops once it took this long (it builds at
// least one post), so input and painting come between turns.
constexpr qint64 kTurnBudgetNs = 3'000'000;

QLabel *headerLabel(const QString &text)
{
    QLabel *label = StyleHelper::plainLabel(text);
    StyleHelper::scaleFont(label, 1.1, QFont::Bold);
    return label;
}

} // namespace

ForumDetailPage::ForumDetailPage(ForumThreadRequest request, QWidget *parent)
    : RoutePage(parent)
    , m_state(new ForumDetailPageState(std::move(request), this))
    , m_images(new ImageFetcher(this))
    , m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("forumDetailPage"));
    setAutoFillBackground(true);
    const QPointer<SnackBar> notice(m_snackBar);
    const QPointer<ForumDetailPage> self(this);
    // The weak pointer turns null when the snack bar is deleted, so a notice that comes late is
    // dropped.
    m_state->setNotice([notice](const QString &text) {
        if (notice)
            notice->showMessage(text);
    });
    m_state->setLauncher([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    m_state->setClipboard([](const QString &text) { QGuiApplication::clipboard()->setText(text); });
    m_state->setPicker([self] { return FilePicker::pickOne(self); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageBar(this, QStringLiteral("帖子详情"), QStringLiteral("forumDetailBack")).widget);

    m_progress = new ThinProgressBar;
    m_progress->setObjectName(QStringLiteral("forumDetailProgress"));
    // Keeps its room so the list does not jump when it shows.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    layout->addWidget(m_progress);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("forumDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *content = new ListBody;
    m_list = new QVBoxLayout(content);
    m_list->setSpacing(14);
    // Before the scroll area's own filter, which then runs first: the view is
    // put back after the scroll range has followed a resize of the content.
    content->installEventFilter(this);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // Scrolling picks a new anchor. The scrolling done by keepAnchor() itself is left out, as it
    // would replace the anchor while it is being restored.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_keeping)
            captureAnchor();
    });
    // At an interval of zero the timer fires once per pass of the event loop, so pending events
    // are handled between two building turns.
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &ForumDetailPage::buildLater);

    m_replyBar = new QFrame;
    m_replyBar->setObjectName(QStringLiteral("forumReplyBar"));
    m_replyBar->setStyleSheet(QStringLiteral("#forumReplyBar { border-top: 1px solid %1; }")
                                  .arg(StyleHelper::css(StyleHelper::border())));
    auto *replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setSpacing(8);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("forumReplyField"));
    m_field->setTabChangesFocus(true);
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setFixedHeight(line + 14);
    // A plain text edit's document gives its height in lines, not pixels. The field grows up to
    // four lines and then scrolls: with a line spacing of 17, six lines give 4 * 17 + 14 = 82.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this, line] {
        const int lines = qBound(1, int(m_field->document()->size().height()), 4);
        m_field->setFixedHeight(lines * line + 14);
    });
    m_field->installEventFilter(this);
    replyRow->addWidget(m_field, 1);
    m_attach = forumviews::tonalButton(forumviews::kAttachIcon, QStringLiteral("附件"));
    m_attach->setObjectName(QStringLiteral("forumReplyAttach"));
    connect(m_attach, &QPushButton::clicked, this,
            [this] { runDetached(m_state->_pickReplyAttachment(), QStringLiteral("ForumDetail.pick")); });
    replyRow->addWidget(m_attach, 0, Qt::AlignBottom);
    m_send = new QPushButton(QStringLiteral("发送"));
    m_send->setObjectName(QStringLiteral("forumReplySend"));
    m_send->setCursor(Qt::PointingHandCursor);
    connect(m_send, &QPushButton::clicked, this, &ForumDetailPage::submit);
    replyRow->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addWidget(m_replyBar);

    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("forumReplyFooter"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(16, 0, 16, 8);
    m_footerName = StyleHelper::plainLabel(QString());
    m_footerName->setObjectName(QStringLiteral("forumReplyFile"));
    // Lets the label be narrower than its text; otherwise a long file name would set a minimum
    // width for the whole page.
    m_footerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footerRow->addWidget(m_footerName, 1);
    m_footerRemove = homeviews::textButton(QStringLiteral("移除"));
    m_footerRemove->setObjectName(QStringLiteral("forumReplyRemove"));
    connect(m_footerRemove, &QPushButton::clicked, this, [this] { m_state->removeReplyAttachment(); });
    footerRow->addWidget(m_footerRemove);
    m_footer->hide();
    layout->addWidget(m_footer);

    connect(m_state, &ForumDetailPageState::changed, this, &ForumDetailPage::redraw);
    // Cleared on success and not on sending, so a reply that was not posted keeps its text in the
    // field.
    connect(m_state, &ForumDetailPageState::replyPosted, this, [this] { m_field->clear(); });
    // Lays out what the state already holds before start() can change it. The page is not visible
    // yet, so this makes slots but no entries.
    redraw();
    m_state->start();
}

// Relies on its callers for the check that a reply may be sent: the button is disabled by
// updateControls(), and the Enter key tests the same conditions.
void ForumDetailPage::submit()
{
    runDetached(m_state->_submitReply(m_field->toPlainText()), QStringLiteral("ForumDetail.reply"));
}

// Serves two objects: the reply field, for its Enter key, and the list body, for clicks and
// resizes.
bool ForumDetailPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (m_state->canReply() && !m_state->submitting())
                submit();
            // Swallowed even when nothing can be sent, so plain Enter never puts a line break in
            // the field.
            return true;
        }
    }
    // A click on the list body takes the focus out of the reply field; the press itself still goes
    // on.
    if (watched == m_scroll->widget() && event->type() == QEvent::MouseButtonPress && m_field->hasFocus())
        m_field->clearFocus();
    if (watched == m_scroll->widget() && event->type() == QEvent::Resize)
        keepAnchor();
    return RoutePage::eventFilter(watched, event);
}

// buildInView() does nothing while the list is hidden, so building that was put off begins here.
void ForumDetailPage::showEvent(QShowEvent *event)
{
    RoutePage::showEvent(event);
    if (!listComplete())
        buildInView();
}

// The inset and the compact form shape each entry, so a change in either makes the whole list
// again. At any other size, entries already made follow by their layouts and just the empty slots
// need new heights.
void ForumDetailPage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    const int width = RealWindow::width(this);
    const int inset = home::narrowSideInset(m_state->request().narrowDesktopContent, width);
    const bool compact = forum::compactThreadPage(width);
    if (inset != m_inset || compact != m_compact) {
        m_inset = inset;
        m_compact = compact;
        // This value stands for "nothing built". It makes redraw() see a difference and
        // topStillFits() fail, which leads straight to rebuildList() with nothing kept.
        m_builtVersion = ~quint64(0);
        redraw();
    } else if (!listComplete()) {
        reestimate();
        buildInView();
    }
}

// Runs on every change of the state and after a change of form. The list is touched only when the
// content version or one of the two loading flags differs from what was last built.
void ForumDetailPage::redraw()
{
    m_progress->setVisible(m_state->refreshingThread());
    if (m_builtVersion != m_state->contentVersion() || m_builtLoadingReplies != m_state->loadingReplies()
        || m_builtLoadingAttachments != m_state->loadingAttachments()) {
        // From cheapest to dearest by cause: unchanged posts mean that just the files or their
        // loading flag moved; a changed thread over unchanged replies gets new pill texts or a new
        // opening post; anything else rebuilds the list.
        if (m_builtVersion != ~quint64(0) && m_builtPostsVersion == m_state->postsVersion()
            && m_builtLoadingReplies == m_state->loadingReplies() && m_attachmentSection)
            refreshAttachments();
        else if (!onlyOpeningPostChanged())
            rebuildList();
        else if (!updateOpeningPills())
            replaceOpeningPost();
    }
    // Outside the version test, since sending, uploading and avatar addresses can change without
    // new content.
    updateControls();
    updateAvatars();
}

// Whether the opening post's place and the attachment section still fit the files and the form.
// The thread's own version is left to the callers: rebuildList() needs it unchanged,
// onlyOpeningPostChanged() needs it changed.
bool ForumDetailPage::topStillFits() const
{
    return m_builtVersion != ~quint64(0) && !m_slots.isEmpty() && m_slots[0].widget && m_attachmentSection
            && m_builtLoadingAttachments == m_state->loadingAttachments() && m_builtCompact == m_compact
            && sameAttachments(m_builtAttachments, m_state->attachments());
}

bool ForumDetailPage::onlyOpeningPostChanged() const
{
    return topStillFits() && m_builtThreadVersion != m_state->threadVersion()
            && m_builtRepliesVersion == m_state->repliesVersion() && m_builtLoadingReplies == m_state->loadingReplies();
}

// The thread read again, as when its answer comes after the page showed it
// as listed: the rest of the list stays as it is.
void ForumDetailPage::replaceOpeningPost()
{
    m_builtVersion = m_state->contentVersion();
    m_builtPostsVersion = m_state->postsVersion();
    m_builtThreadVersion = m_state->threadVersion();
    Slot &slot = m_slots[0];
    QWidget *old = slot.widget;
    // The old entry lives on until its deferred deletion, so its avatar pointers are not null yet
    // and have to be taken out by ancestry.
    m_avatars.removeIf([&](const QPointer<ForumAvatarView> &view) { return !view || old->isAncestorOf(view); });
    // m_pending counts slots without their text. One that was not filled is counted already and
    // must not be added twice.
    if (slot.filled)
        ++m_pending;
    slot.built = false;
    slot.filled = false;
    QWidget *empty = emptySlot(0, m_list);
    // replaceWidget() hands back the old layout item, which the caller owns; deleting it leaves
    // the old widget alone.
    delete m_list->replaceWidget(old, empty);
    if (m_anchor == old)
        m_anchor = empty;
    old->hide();
    old->deleteLater();
    // A widget added under a visible parent stays hidden until shown. Hidden it would take no
    // room, and slotsInView() finds slots by their position.
    if (m_scroll->widget()->isVisible())
        empty->show();
    buildInView();
}

// Five fixed pills, then one per tag. updateOpeningPills() writes by position, so the order here
// is the order on screen.
QStringList ForumDetailPage::openingPills() const
{
    const ZeltoForumThread &thread = m_state->thread();
    QStringList pills{QStringLiteral("主帖"), thread.status, QString::number(thread.replyCount) + QStringLiteral(" 回复"),
                      QString::number(thread.viewCount) + QStringLiteral(" 浏览"), thread.createdAt};
    pills += thread.tags;
    return pills;
}

// What the opening entry draws besides its pills and files. A field drawn there but absent here
// would go stale, because updateOpeningPills() takes equality as leave to keep the entry.
QStringList ForumDetailPage::openingShown() const
{
    const ZeltoForumThread &thread = m_state->thread();
    return {thread.authorUserId, thread.authorName, thread.authorAvatarUrl, thread.title, thread.contentMd};
}

// Writes the new counts into the existing labels, sparing the thread's text a new layout. On false
// nothing has been changed or noted, so the caller can still replace the post.
bool ForumDetailPage::updateOpeningPills()
{
    const Slot &slot = m_slots[0];
    if (!slot.built || m_openingShown != openingShown())
        return false;
    const QStringList pills = openingPills();
    const QList<QLabel *> labels = slot.widget->findChildren<QLabel *>(QStringLiteral("homeMetaPill"));
    // A tag more or less needs another label: five fixed pills and two tags make 7 labels, and a
    // third tag asks for 8, so the entry is made again.
    if (labels.size() != pills.size())
        return false;
    m_builtVersion = m_state->contentVersion();
    m_builtPostsVersion = m_state->postsVersion();
    m_builtThreadVersion = m_state->threadVersion();
    for (int i = 0; i < pills.size(); ++i)
        labels[i]->setText(pills[i]);
    return true;
}

void ForumDetailPage::updateControls()
{
    const bool canReply = m_state->canReply();
    // Typing, attaching and sending are shut together while a reply is on its way, so neither text
    // nor file can change under it.
    const bool idle = canReply && !m_state->submitting();
    m_replyBar->layout()->setContentsMargins(m_inset, 10, m_inset, 10);
    m_field->setPlaceholderText(canReply ? QStringLiteral("写下你的回复...") : QStringLiteral("当前帖子不可回复"));
    m_field->setEnabled(idle);
    m_attach->setEnabled(idle);
    m_send->setEnabled(idle);
    m_send->setText(m_state->submitting() ? QStringLiteral("发送中...") : QStringLiteral("发送"));
    m_footer->setVisible(m_state->hasReplyFile());
    m_footer->layout()->setContentsMargins(m_inset, 0, m_inset, 8);
    const QString footer = QStringLiteral("已选附件: ") + m_state->replyFileName();
    // Before the first layout the label may have next to no width; 80 is the least it is elided
    // to.
    m_footerName->setText(m_footerName->fontMetrics().elidedText(footer, Qt::ElideRight, qMax(80, m_footerName->width())));
    PlainText::setToolTip(m_footerName, footer);
    m_footerRemove->setEnabled(!m_state->submitting());
    // This button and the refresh button are made anew with the list, in their plain state, so the
    // current one is applied here after each redraw.
    if (m_upload) {
        m_upload->setEnabled(!m_state->uploading());
        m_upload->setText(forumviews::kAttachIcon + QStringLiteral("  ")
                          + (m_state->uploading() ? QStringLiteral("上传中...") : QStringLiteral("上传附件")));
    }
    if (m_refresh)
        m_refresh->setEnabled(!m_state->loadingReplies());
}

// Reaches entries already made; those made later ask for their address in authorRail().
void ForumDetailPage::updateAvatars()
{
    for (const QPointer<ForumAvatarView> &view : std::as_const(m_avatars)) {
        if (view)
            view->setAddress(m_state->avatarFor(view->userId(), view->recordAvatar()));
    }
}

void ForumDetailPage::rebuildList()
{
    // The opening post and the attachment section stay when neither changed,
    // as when the replies arrive after both: made again, they were most of
    // the work of that turn.
    const bool keepTop = topStillFits() && m_slots[0].filled && m_builtThreadVersion == m_state->threadVersion();
    // The section is kept or dropped together with the post, so the code below can take a kept
    // post to mean a kept section too.
    const QPointer<QWidget> keptPost = keepTop ? m_slots[0].widget : nullptr;
    const QPointer<QWidget> keptSection = keepTop ? m_attachmentSection : nullptr;
    // Notes what this build is made from; redraw() and topStillFits() compare the state with these
    // values at the next change.
    m_builtVersion = m_state->contentVersion();
    m_builtPostsVersion = m_state->postsVersion();
    m_builtThreadVersion = m_state->threadVersion();
    m_builtRepliesVersion = m_state->repliesVersion();
    m_builtCompact = m_compact;
    m_builtAttachments = m_state->attachments();
    m_builtLoadingReplies = m_state->loadingReplies();
    m_builtLoadingAttachments = m_state->loadingAttachments();
    m_buildTimer.stop();
    if (keptPost)
        m_avatars.removeIf([&](const QPointer<ForumAvatarView> &view) { return !view || !keptPost->isAncestorOf(view); });
    else
        m_avatars.clear();
    m_slots.clear();
    m_pending = 0;
    m_anchor = nullptr;
    // These belong to the section. A kept one goes on from the card it had reached; for a new one
    // they must be reset first, as attachmentSection() returns early when loading or empty.
    if (!keptSection) {
        m_cards = nullptr;
        m_cardRest = nullptr;
        m_cardsBuilt = 0;
        m_cardsToBuild = 0;
    }
    // The old widgets go later; hidden now, they neither show nor take room.
    for (QWidget *child : m_scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != keptPost && child != keptSection)
            child->hide();
    }
    // Taken out before the layout is cleared, so that clearing does not dispose of them with the
    // rest; they are added again below.
    if (keptPost) {
        m_list->removeWidget(keptPost);
        m_list->removeWidget(keptSection);
    }
    clearLayout(m_list);
    m_list->setContentsMargins(m_inset, 16, m_inset, 20);
    // The column's width without the side insets: a viewport of 832 with insets of 16 gives 800.
    // Every estimate is made for this width.
    m_slotWidth = m_scroll->viewport()->width() - 2 * m_inset;
    measureForEstimates();

    // The slot has to exist before emptySlot(), which writes the widget and its layout into it by
    // index.
    m_slots.append(Slot{});
    if (keptPost) {
        // Entered as built and filled, so no later turn makes it again.
        m_slots[0] = Slot{keptPost, m_list, true, true};
        m_list->addWidget(keptPost);
    } else {
        m_list->addWidget(emptySlot(0, m_list));
    }

    m_list->addWidget(keptSection ? keptSection.data() : attachmentSection());

    auto *replyHeader = new QHBoxLayout;
    QLabel *replyTitle = headerLabel(QStringLiteral("回复 (%1)").arg(m_state->replies().size()));
    replyTitle->setObjectName(QStringLiteral("forumReplyHeader"));
    replyHeader->addWidget(replyTitle, 1);
    auto *refresh = new QPushButton(forumviews::kRefreshIcon);
    refresh->setObjectName(QStringLiteral("forumReplyRefresh"));
    refresh->setToolTip(QStringLiteral("刷新"));
    refresh->setFlat(true);
    connect(refresh, &QPushButton::clicked, this,
            [this] { runDetached(m_state->_loadReplies(), QStringLiteral("ForumDetail.refreshReplies")); });
    m_refresh = refresh;
    replyHeader->addWidget(refresh);
    m_list->addLayout(replyHeader);

    // While replies load there are no reply slots, so the opening post is all that can be pending.
    // Their arrival clears the flag, and that difference brings redraw() back here.
    if (m_state->loadingReplies()) {
        auto *spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 6);
        m_list->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_state->replies().isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("暂无回复，来抢沙发吧。"));
        none->setObjectName(QStringLiteral("forumNoReplies"));
        StyleHelper::setMuted(none);
        m_list->addWidget(none);
    } else {
        QVBoxLayout *box = nullptr;
        for (qsizetype i = 0; i < m_state->replies().size(); ++i) {
            // True for i = 0 too, so box is set before its first use. Each block lays out its own
            // replies; captureAnchor() knows a block by its object name and looks inside it.
            if (i % kBlockSize == 0) {
                auto *block = new QWidget;
                block->setObjectName(QStringLiteral("forumReplyBlock"));
                box = new QVBoxLayout(block);
                box->setContentsMargins(0, 0, 0, 0);
                // The same spacing as the list's, so the gap between two blocks looks like the gap
                // between two replies.
                box->setSpacing(m_list->spacing());
                m_list->addWidget(block);
            }
            m_slots.append(Slot{});
            box->addWidget(emptySlot(int(m_slots.size()) - 1, box));
        }
    }
    // A kept post already has its text: with 30 replies there are 31 slots and 30 pending, or 31
    // pending when the post is made again.
    m_pending = int(m_slots.size()) - (keptPost ? 1 : 0);
    m_list->addSpacing(kEndRoom);
    m_list->addStretch(1);
    // Shown now rather than a turn later, as the layout would: a hidden
    // widget takes no room, and the slots in view are found by where they lie.
    if (m_scroll->widget()->isVisible())
        showItems(m_list);
    buildInView();
}

namespace {

// Whether two lists of a post's files draw alike.
bool sameFiles(const QList<ZeltoForumAttachment> &a, const QList<ZeltoForumAttachment> &b)
{
    // Uploader and size are left out: boundAttachments() does not draw them, and a difference
    // there must not cost a rebuilt post.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ZeltoForumAttachment &x, const ZeltoForumAttachment &y) {
                          return x.filename == y.filename && x.url == y.url && x.mimeType == y.mimeType;
                      });
}

} // namespace

// For new files or a new loading state over unchanged posts: the slots still match the replies, so
// the section is replaced and just the entries whose own files differ are made again.
void ForumDetailPage::refreshAttachments()
{
    const QList<ZeltoForumAttachment> before = std::exchange(m_builtAttachments, m_state->attachments());
    m_builtVersion = m_state->contentVersion();
    m_builtLoadingAttachments = m_state->loadingAttachments();
    m_buildTimer.stop();
    // As after a rebuild, the view keeps its place only when at the end.
    m_anchor = nullptr;
    const bool shown = m_scroll->widget()->isVisible();

    QWidget *old = m_attachmentSection;
    // They point into the old section. attachmentSection() sets them only when it has cards to
    // make, so they are cleared whichever way it returns.
    m_cards = nullptr;
    m_cardRest = nullptr;
    m_cardsBuilt = 0;
    m_cardsToBuild = 0;
    QWidget *section = attachmentSection();
    delete m_list->replaceWidget(old, section);
    old->hide();
    old->deleteLater();
    if (shown)
        section->show();

    // A post whose files changed goes back to an empty slot and is built
    // again like the others; one not yet built only gets a new estimate.
    const QList<ZeltoForumAttachment> &now = m_state->attachments();
    measureForEstimates();
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (!slot.widget)
            continue;
        const QString postId = i == 0 ? QString() : m_state->replies().at(i - 1).id;
        const auto boundIn = [i, &postId](const QList<ZeltoForumAttachment> &all) {
            return i == 0 ? forum::threadLevelAttachments(all) : forum::attachmentsForPost(all, postId);
        };
        if (sameFiles(boundIn(before), boundIn(now)))
            continue;
        // An empty slot needs no new entry, but its files are part of its estimate. The figures it
        // uses were renewed by measureForEstimates() above.
        if (!slot.built) {
            slot.widget->setFixedHeight(estimatedHeight(i, m_slotWidth));
            continue;
        }
        QWidget *entry = slot.widget;
        QWidget *empty = emptySlot(i, slot.box);
        delete slot.box->replaceWidget(entry, empty);
        entry->hide();
        entry->deleteLater();
        if (slot.filled)
            ++m_pending;
        slot.built = false;
        slot.filled = false;
        if (shown)
            empty->show();
    }
    // Views in entries still waiting for deletion stay listed for now; their pointers turn null
    // when the entry goes.
    m_avatars.removeIf([](const QPointer<ForumAvatarView> &view) { return view.isNull(); });
    buildInView();
}

// A widget hidden on purpose carries the explicit flag and is passed over; one merely not shown
// yet is shown. Nested layouts are walked, while a block's slots come up with the block, as
// showing a parent shows its children.
void ForumDetailPage::showItems(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget(); w && w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
        else if (QLayout *inner = item->layout())
            showItems(inner);
    }
}

// The reference points into the state, so it must not be kept over a change of the content.
const QString &ForumDetailPage::markdownOf(int index) const
{
    return index == 0 ? m_state->thread().contentMd : m_state->replies().at(index - 1).contentMd;
}

// Fills in the widget and layout of an existing slot; putting the widget into that layout and
// resetting the built and filled flags are left to the caller.
QWidget *ForumDetailPage::emptySlot(int index, QVBoxLayout *box)
{
    auto *slot = new QWidget;
    slot->setObjectName(QStringLiteral("forumPendingPost"));
    slot->setFixedHeight(estimatedHeight(index, m_slotWidth));
    m_slots[index].widget = slot;
    m_slots[index].box = box;
    return slot;
}

// Adds up positions to the list body, which gives the scroll bar's coordinates: a reply at y = 120
// in a block at y = 900 lies at 1020.
int ForumDetailPage::topInList(const QWidget *widget) const
{
    int top = 0;
    for (const QWidget *w = widget; w && w != m_scroll->widget(); w = w->parentWidget())
        top += w->y();
    return top;
}

void ForumDetailPage::measureForEstimates()
{
    const QFontMetrics metrics(font());
    m_lineSpacing = metrics.lineSpacing();
    // Used as a divisor in estimatedBody(), so it must not be 0.
    m_averageChar = std::max(1, metrics.averageCharWidth());
    m_filesRoom.clear();
    for (const ZeltoForumAttachment &a : m_state->attachments()) {
        int &room = m_filesRoom[trimText(a.postId)];
        // Room per post for its files, with the 10 above them added once. With a line of 16, a
        // file with a preview takes 10 + 16 + 28 + 8 + 148 = 210, and a plain one after it 52
        // more, 262 in all. The empty id gathers the files estimatedHeight() gives the opening
        // post.
        room += (room == 0 ? 10 : 0) + m_lineSpacing + 28 + 8 + (forum::hasPreview(a) ? 148 : 0);
    }
}

// A guess from the text's length at the column's width; the slot settles to
// the real height when built.
int ForumDetailPage::estimatedBody(int index, int width) const
{
    const int line = m_lineSpacing;
    const int rail = m_compact ? 88 : 120;
    // The rail and the 10 beside it, the card's 24 of margins and 8 more come off. A width of 800
    // in the wide form leaves 638, which is 91 units a line at an average character of 7. The
    // floors keep a very narrow window from giving zero or less.
    const int column = std::max(80, width - rail - 10 - 24 - 8);
    const int perLine = std::max(8, column / m_averageChar);
    int lines = 0;
    int gaps = 0;
    // One pass over the text, line by line (a split made a list of every
    // line of a 40 000-character reply first).
    int units = 0;
    bool blank = true;
    // A blank line counts as half a line, any other as the rows it wraps to. Characters from
    // U+2E80 up count two units: 100 of them are 200 units, and at 91 a row that is 1 + 199 / 91 =
    // 3 rows.
    const auto endLine = [&] {
        if (blank)
            ++gaps;
        else
            lines += 1 + (units - 1) / perLine;
        units = 0;
        blank = true;
    };
    for (const QChar c : markdownOf(index)) {
        if (c == u'\n') {
            endLine();
            continue;
        }
        units += c.unicode() >= 0x2E80 ? 2 : 1;
        blank = blank && c.isSpace();
    }
    // The last line has no line break to end it. An empty text therefore counts as one blank line.
    endLine();
    const int body = lines * line + gaps * line / 2 + 12;
    // In proportion to the line height of 160 that forumEntry() gives the opening post.
    return index == 0 ? body * 16 / 10 : body;
}

// Adds up the margins and sizes used in forumEntry() and authorRail(), so a change there belongs
// here too. An estimate that is off makes the scroll range move more when the entry is made.
int ForumDetailPage::estimatedHeight(int index, int width) const
{
    const int line = m_lineSpacing;
    const int body = estimatedBody(index, width);
    // Room for a two-line title in larger type and the gap under it: with a line of 16, 48 + 10 =
    // 58.
    const int extra = index == 0 ? 2 * line * 3 / 2 + 10 : 0;
    const QString postId = index == 0 ? QString() : trimText(m_state->replies().at(index - 1).id);
    // A reply without an id has no files of its own.
    const int files = index != 0 && postId.isEmpty() ? 0 : m_filesRoom.value(postId);
    // For a wide reply with a line of 16, a body of 100 and no files: 22 + 1 + 10 + 24 + 28 + 10 +
    // 100 = 195. The rail needs 88 + 8 + 16 + 8 = 120, so the card decides; for a very short reply
    // the rail does.
    const int card = (m_compact ? 14 : 22) + 1 + 10 + 24 + (line + 12) + 10 + extra + body + files;
    const int railHeight = (m_compact ? 58 : 88) + 8 + line + 8;
    return std::max(card, railHeight);
}

// Gives the empty slots heights for a new width. A resize that changed only the height ends at the
// comparison.
void ForumDetailPage::reestimate()
{
    const int width = m_scroll->viewport()->width() - 2 * m_inset;
    if (width == m_slotWidth)
        return;
    m_slotWidth = width;
    measureForEstimates();
    for (int i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].built && m_slots[i].widget)
            m_slots[i].widget->setFixedHeight(estimatedHeight(i, width));
    }
}

// An entry comes in two steps, made and then filled with its text, and this does whichever are
// still due. Repeating it on a filled slot changes nothing.
void ForumDetailPage::buildSlot(int index, bool fill)
{
    Slot &slot = m_slots[index];
    if (!slot.widget)
        return;
    if (!slot.built)
        makeEntry(index);
    if (fill && !slot.filled) {
        // Counted even when the entry has no markdown view, as with a blank text; otherwise
        // m_pending would never reach zero and the timer would keep running.
        slot.filled = true;
        --m_pending;
        if (auto *view = slot.widget->findChild<MarkdownView *>(QStringLiteral("forumBody")))
            view->setMarkdownText(markdownOf(index));
    }
}

// Puts the real entry in the empty slot's place, still without its text. The slot must not have
// been built yet.
void ForumDetailPage::makeEntry(int index)
{
    Slot &slot = m_slots[index];
    QWidget *empty = slot.widget;
    QWidget *entry = nullptr;
    if (index == 0) {
        const ZeltoForumThread &thread = m_state->thread();
        entry = forumEntry(thread.authorUserId, thread.authorName, thread.authorAvatarUrl, openingPills(), thread.title,
                           thread.contentMd, QStringLiteral("暂无正文"), true, QString());
        // Noted at the moment of making, so updateOpeningPills() compares with what this entry
        // really shows.
        m_openingShown = openingShown();
    } else {
        const ZeltoForumPost &reply = m_state->replies().at(index - 1);
        QStringList pills{QStringLiteral("#") + QString::number(reply.floorNo), reply.createdAt};
        if (!reply.parentPostId.isEmpty())
            pills << QStringLiteral("回复 ") + reply.parentPostId;
        entry = forumEntry(reply.authorUserId, reply.authorName, reply.authorAvatarUrl, pills, QString(),
                           reply.contentMd, QStringLiteral("-"), false, reply.id);
    }
    // Read before the slot leaves the layout; the new entry takes over its place and, above all,
    // its width.
    const QRect at = empty->geometry();
    delete slot.box->replaceWidget(empty, entry);
    empty->hide();
    empty->deleteLater();
    slot.widget = entry;
    slot.built = true;
    // The view may be held by this very slot, so the anchor passes to the entry that replaces it.
    if (m_anchor == empty)
        m_anchor = entry;
    // Shown at the column's width before the text goes in, so that the text
    // is laid out once, at that width. Until then the body keeps the room
    // the slot had.
    if (m_scroll->widget()->isVisible()) {
        entry->setGeometry(at.x(), at.y(), at.width(), at.height());
        entry->show();
    }
    if (auto *view = entry->findChild<MarkdownView *>(QStringLiteral("forumBody")))
        view->holdHeight(estimatedBody(index, at.width()));
}

// Gives the first and last slot touching the view, both inclusive, or a last below first when
// there is none. Positions must be settled, as they are read from the widgets.
std::pair<int, int> ForumDetailPage::slotsInView(int margin) const
{
    const int n = int(m_slots.size());
    if (n == 0)
        return {0, -1};
    const int top = m_scroll->verticalScrollBar()->value() - margin;
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + margin;
    const auto topOf = [this](int i) {
        const QWidget *w = m_slots[i].widget;
        return w ? topInList(w) : 0;
    };
    const auto bottomOf = [this, &topOf](int i) {
        const QWidget *w = m_slots[i].widget;
        return w ? topOf(i) + w->height() - 1 : 0;
    };
    // Slots lie in order down the list: the first whose bottom reaches the
    // top, and the last whose top is above the bottom.
    int lo = 0;
    int hi = n;
    // With bottoms at 99, 249 and 499 and the view starting at 200, slot 0 ends above it and slot
    // 1 is the first.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bottomOf(mid) < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int first = lo;
    lo = first;
    hi = n;
    // Stops at the first slot that starts below the view, one past the last wanted.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (topOf(mid) <= bottom)
            lo = mid + 1;
        else
            hi = mid;
    }
    // When the attachment section fills the view, the opening post lies above it and the first
    // reply below: first is 1 and last 0, an empty range.
    return {first, lo - 1};
}

// Has pending layout work done now instead of in a later event, so that positions read right after
// a change of widgets are the real ones.
void ForumDetailPage::settleLayout()
{
    // Twice: the entries' own layouts post the request of the list's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Fills every slot in view before returning, whatever the time it takes, so the reader does not
// watch empty slots there; the timer does the rest.
void ForumDetailPage::buildInView()
{
    if (listComplete())
        return;
    if (!m_scroll->widget()->isVisible()) {
        // Built once shown, at the width it is shown at.
        m_buildTimer.stop();
        return;
    }
    // The attachment cards come first, as many as a turn's budget allows.
    buildCards(kTurnBudgetNs);
    settleLayout();
    // Each pass fills one slot, so as many passes as there are slots is enough, and the loop ends
    // even if positions keep shifting.
    for (int guard = 0; guard < m_slots.size(); ++guard) {
        // Asked again on each pass: an entry shorter than its estimate pulls further slots into
        // view, and a taller one pushes some out.
        const auto [first, last] = slotsInView(0);
        int next = -1;
        for (int i = first; i <= last && next < 0; ++i) {
            if (!m_slots[i].filled)
                next = i;
        }
        if (next < 0)
            break;
        buildSlot(next, true);
        settleLayout();
        keepAnchor();
    }
    // The heights in view are real now, so the anchor is taken afresh for the turns that follow.
    captureAnchor();
    if (!listComplete())
        m_buildTimer.start();
}

// Returns the slot to work on and whether it is in view, or -1 when all are filled.
std::pair<int, bool> ForumDetailPage::nextToBuild() const
{
    const int n = int(m_slots.size());
    auto [first, last] = slotsInView(0);
    // No slot in view, so the search goes outwards from the opening post.
    if (last < first)
        first = last = 0;
    for (int i = first; i <= last; ++i) {
        if (!m_slots[i].filled)
            return {i, true};
    }
    // Then outwards, below before above: lists are read downwards.
    for (int d = 1; last + d < n || first - d >= 0; ++d) {
        // With slots 3 to 5 in view out of 10, the order is 6, 2, 7, 1, 8, 0, 9.
        if (last + d < n && !m_slots[last + d].filled)
            return {last + d, false};
        if (first - d >= 0 && !m_slots[first - d].filled)
            return {first - d, false};
    }
    return {-1, false};
}

// One turn of the timer. It works until the budget is spent but does at least one step, so the
// list is finished in the end even if a single step exceeds the budget.
void ForumDetailPage::buildLater()
{
    if (listComplete() || !m_scroll->widget()->isVisible()) {
        m_buildTimer.stop();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    // Cards have turns to themselves until the last one is made; posts out of view wait for them.
    if (m_cardsBuilt < m_cardsToBuild) {
        buildCards(kTurnBudgetNs);
        settleLayout();
        keepAnchor();
        return;
    }
    // Out of view, an entry is made in one turn and gets its text in a
    // later one: each half is a turn's work.
    do {
        const auto [next, inView] = nextToBuild();
        if (next < 0)
            break;
        // nextToBuild() names the same slot until it is filled. The first visit to one out of view
        // makes the entry; the next finds it built and puts the text in.
        buildSlot(next, inView || m_slots[next].built);
    } while (spent.nsecsElapsed() < kTurnBudgetNs);
    settleLayout();
    keepAnchor();
    if (listComplete())
        m_buildTimer.stop();
}

// Notes what the view is resting on, so that keepAnchor() can go back to it after heights above
// have changed.
void ForumDetailPage::captureAnchor()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int value = bar->value();
    // A list too short to scroll has value and maximum both at 0; it does not count as being at
    // the end, or it would jump down as it grew.
    m_atEnd = value > 0 && value >= bar->maximum();
    m_anchor = nullptr;
    // The first widget of the list that reaches into the view; in a block
    // of replies, the reply.
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget *w = m_list->itemAt(i)->widget();
        if (!w || w->geometry().bottom() < value)
            continue;
        if (w->objectName() == QLatin1String("forumReplyBlock")) {
            // The whole block would be too coarse an anchor: replies inside it above the view can
            // change height too.
            const int first = slotsInView(0).first;
            if (first < m_slots.size() && m_slots[first].widget)
                w = m_slots[first].widget;
        }
        m_anchor = w;
        // How far the view's top lies below the widget's: with the widget at 1000 and the view at
        // 1040 it is 40. If 200 is added above, the widget moves to 1200 and keepAnchor() scrolls
        // to 1240. It is negative when the view starts in a gap above the widget.
        m_anchorOffset = value - topInList(w);
        return;
    }
}

// Restores the noted place. At the end it follows the end instead; an anchor no longer inside the
// list body is ignored and the view stays where it is.
void ForumDetailPage::keepAnchor()
{
    if (m_keeping)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    m_keeping = true;
    if (m_atEnd)
        bar->setValue(bar->maximum());
    else if (m_anchor && m_scroll->widget()->isAncestorOf(m_anchor))
        bar->setValue(topInList(m_anchor) + m_anchorOffset);
    m_keeping = false;
}

// Makes an entry of either kind without its text. The openingPost flag adds the title, widens the
// lines and picks the thread's own files, in which case postId goes unused.
QWidget *ForumDetailPage::forumEntry(const QString &authorUserId, const QString &authorName,
                                     const QString &recordAvatar, const QStringList &pills, const QString &title,
                                     const QString &markdown, const QString &emptyText, bool openingPost,
                                     const QString &postId)
{
    // Built from the top down, each widget made under its final parent: a
    // widget moved into a styled parent has its style sheets worked out
    // again with everything under it, and an entry is mostly style sheets.
    auto *entry = new QWidget;
    entry->setObjectName(openingPost ? QStringLiteral("forumOpeningPost") : QStringLiteral("forumReply"));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(authorRail(authorUserId, authorName, recordAvatar), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    row->addLayout(column, 1);
    column->setContentsMargins(0, m_compact ? 14 : 22, 0, 0);
    column->setSpacing(0);
    auto *divider = new QFrame(entry);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(StyleHelper::css(StyleHelper::border())));
    column->addWidget(divider);
    column->addSpacing(10);
    auto *card = new QFrame(entry);
    card->setObjectName(QStringLiteral("forumEntryCard"));
    card->setStyleSheet(StyleHelper::frameCss(QStringLiteral("forumEntryCard"), 12));
    column->addWidget(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(0);
    if (!pills.isEmpty()) {
        auto *pillBox = new QWidget(card);
        cardLayout->addWidget(pillBox);
        auto *flow = new FlowLayout(pillBox, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &pill : pills)
            flow->addWidget(homeviews::metaPill(pill));
        cardLayout->addSpacing(10);
    }
    if (openingPost) {
        QLabel *heading = StyleHelper::wrappedLabel(title, card);
        heading->setObjectName(QStringLiteral("forumThreadHeading"));
        StyleHelper::scaleFont(heading, 1.45, QFont::Bold);
        cardLayout->addWidget(heading);
        cardLayout->addSpacing(10);
    }
    // Read in place: trimming copies a 40 000-character reply.
    if (std::all_of(markdown.cbegin(), markdown.cend(), [](QChar c) { return c.isSpace(); })) {
        QLabel *none = StyleHelper::plainLabel(emptyText, card);
        none->setObjectName(QStringLiteral("forumEmptyBody"));
        StyleHelper::setMuted(none);
        cardLayout->addWidget(none);
    } else {
        auto *view = new MarkdownView(card);
        view->setObjectName(QStringLiteral("forumBody"));
        view->setMaxContentHeight(0);
        // The page scrolls as a whole, so the text view shows no bar of its own.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        // The opening post reads with more room between its lines; replies keep the default.
        if (openingPost)
            view->setLineHeight(160);
        // The text goes in once the entry has its width (buildSlot).
        cardLayout->addWidget(view);
    }
    if (QWidget *files = boundAttachments(postId, openingPost, card))
        cardLayout->addWidget(files);
    return entry;
}

// The widths of 88 and 120 and the circles of 58 and 88 also enter estimatedBody() and
// estimatedHeight().
QWidget *ForumDetailPage::authorRail(const QString &authorUserId, const QString &authorName,
                                     const QString &recordAvatar)
{
    auto *rail = new QWidget;
    rail->setObjectName(QStringLiteral("forumAuthorRail"));
    rail->setFixedWidth(m_compact ? 88 : 120);
    auto *layout = new QVBoxLayout(rail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *avatar = new ForumAvatarView(authorUserId, authorName, recordAvatar, m_compact ? 58 : 88, m_compact ? 20 : 30,
                                       m_images);
    // An avatar already known is loaded straight away; the list below lets updateAvatars() deliver
    // one that becomes known later.
    avatar->setAddress(m_state->avatarFor(authorUserId, recordAvatar));
    m_avatars << avatar;
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *name = new ElidedLabel(forum::authorName(authorName), 1);
    name->setObjectName(QStringLiteral("forumAuthorName"));
    QFont font = name->font();
    font.setPixelSize(m_compact ? 16 : 18);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    return rail;
}

// The callers' heights are part of the estimates: 140 and a spacing of 8 make the 148 in
// measureForEstimates(), 120 and a spacing of 4 the 124 in updateCardRest().
QWidget *ForumDetailPage::imagePreview(const QString &link, int height, QWidget *parent)
{
    auto *preview = new ImagePreview(height, QStringLiteral("forumPreview"), parent);
    preview->load(m_images, link);
    return preview;
}

// Returns null when the post has no files, so the card gets no empty box with its top margin.
QWidget *ForumDetailPage::boundAttachments(const QString &postId, bool threadLevel, QWidget *parent)
{
    const QList<ZeltoForumAttachment> items = threadLevel ? forum::threadLevelAttachments(m_state->attachments())
                                                          : forum::attachmentsForPost(m_state->attachments(), postId);
    if (items.isEmpty())
        return nullptr;
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    for (const ZeltoForumAttachment &a : items) {
        auto *card = new QFrame(box);
        card->setObjectName(QStringLiteral("forumBoundAttachment"));
        card->setStyleSheet(QStringLiteral("#forumBoundAttachment { border: 1px solid %1; border-radius: 10px; }")
                                .arg(StyleHelper::css(StyleHelper::border())));
        layout->addWidget(card);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 10, 10, 10);
        cardLayout->setSpacing(8);
        auto *row = new QHBoxLayout;
        cardLayout->addLayout(row);
        row->addWidget(StyleHelper::plainLabel(forumviews::kAttachIcon, card));
        auto *name = new ElidedLabel(a.filename, 1, card);
        name->setObjectName(QStringLiteral("forumBoundFileName"));
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        row->addWidget(name, 1);
        QPushButton *download = homeviews::textButton(forumviews::kDownloadIcon + QStringLiteral(" 下载"));
        download->setObjectName(QStringLiteral("forumBoundDownload"));
        // Copied into the click handler, since the list it comes from can be replaced while the
        // button is still on screen.
        const QString url = a.url;
        connect(download, &QPushButton::clicked, this, [this, url] { m_state->download(url); });
        row->addWidget(download);
        if (forum::hasPreview(a))
            cardLayout->addWidget(imagePreview(forum::normalizeDownloadUrl(a.url), 140, card));
    }
    return box;
}

// Makes the header and either a progress bar, a note or the room for the cards, and points
// m_attachmentSection and m_upload at the new widgets. The card counters must have been reset
// before.
QWidget *ForumDetailPage::attachmentSection()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("forumAttachmentSection"));
    m_attachmentSection = box;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    QLabel *title = headerLabel(QStringLiteral("附件 (%1)").arg(m_state->attachments().size()));
    title->setObjectName(QStringLiteral("forumAttachmentHeader"));
    header->addWidget(title, 1);
    QPushButton *upload = forumviews::tonalButton(forumviews::kAttachIcon, QStringLiteral("上传附件"));
    upload->setObjectName(QStringLiteral("forumUpload"));
    connect(upload, &QPushButton::clicked, this,
            [this] { runDetached(m_state->_uploadAttachment(), QStringLiteral("ForumDetail.upload")); });
    m_upload = upload;
    header->addWidget(upload);
    layout->addLayout(header);
    // Leaves m_cards unset, so buildCards() has nothing to do until a later section is made with
    // the files.
    if (m_state->loadingAttachments()) {
        layout->addWidget(new ThinProgressBar);
        return box;
    }
    if (m_state->attachments().isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("暂无附件"));
        none->setObjectName(QStringLiteral("forumNoAttachments"));
        StyleHelper::setMuted(none);
        layout->addWidget(none);
        return box;
    }
    // The cards come a few a turn (buildCards), in order, after a room of
    // their estimated height that shrinks as they come.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    layout->addLayout(m_cards);
    m_cardRest = new QWidget;
    m_cardRest->setObjectName(QStringLiteral("forumPendingAttachments"));
    layout->addWidget(m_cardRest);
    m_cardsToBuild = int(m_state->attachments().size());
    updateCardRest();
    return box;
}

QWidget *ForumDetailPage::attachmentCard(const ZeltoForumAttachment &a, QWidget *parent)
{
    QFrame *card = StyleHelper::surfaceCard(QStringLiteral("forumAttachmentCard"), parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(StyleHelper::plainLabel(forumviews::kDocumentIcon, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    row->addLayout(texts, 1);
    texts->setSpacing(4);
    auto *name = new ElidedLabel(a.filename, 1, card);
    name->setObjectName(QStringLiteral("forumAttachmentName"));
    texts->addWidget(name);
    auto *meta = new ElidedLabel(a.uploaderName + QStringLiteral(" · ") + QString::number(a.sizeBytes)
                                     + QStringLiteral(" bytes"),
                                 1, card);
    meta->setObjectName(QStringLiteral("forumAttachmentMeta"));
    StyleHelper::setMuted(meta);
    texts->addWidget(meta);
    if (forum::hasPreview(a))
        texts->addWidget(imagePreview(forum::normalizeDownloadUrl(a.url), 120, card));
    QPushButton *download = forumviews::tonalButton(forumviews::kDownloadIcon, QStringLiteral("下载"));
    download->setObjectName(QStringLiteral("forumAttachmentDownload"));
    const QString url = a.url;
    connect(download, &QPushButton::clicked, this, [this, url] { m_state->download(url); });
    row->addWidget(download, 0, Qt::AlignTop);
    return card;
}

// Makes cards until the budget is spent, but at least one per call, so each turn gets further.
void ForumDetailPage::buildCards(qint64 budgetNs)
{
    if (!m_cards || m_cardsBuilt >= m_cardsToBuild)
        return;
    QElapsedTimer spent;
    spent.start();
    const bool shown = m_scroll->widget()->isVisible();
    do {
        // Made in the section, not moved there: see forumEntry.
        QWidget *card = attachmentCard(m_state->attachments().at(m_cardsBuilt++), m_cards->parentWidget());
        m_cards->addWidget(card);
        if (shown)
            card->show();
        // Measured once, on the first card made while the list is visible, and used from then on
        // for the room of those still to come.
        if (m_cardHeight < 0 && shown)
            m_cardHeight = card->sizeHint().height();
    } while (m_cardsBuilt < m_cardsToBuild && spent.nsecsElapsed() < budgetNs);
    updateCardRest();
}

// Keeps the section near its final height while cards are missing, so the replies below move
// little as they arrive.
void ForumDetailPage::updateCardRest()
{
    if (!m_cardRest)
        return;
    if (m_cardsBuilt >= m_cardsToBuild) {
        // Gone at once, not later: its room must not stay.
        delete m_cardRest;
        return;
    }
    const QFontMetrics metrics(font());
    // Until a card was measured, two lines and 28 stand in, 60 with a line of 16. Three cards
    // left, one with a preview, then need 3 * 68 + 124 = 328, less the last gap of 8, so 320.
    const int card = m_cardHeight > 0 ? m_cardHeight : 2 * metrics.lineSpacing() + 28;
    int rest = 0;
    for (int i = m_cardsBuilt; i < m_cardsToBuild; ++i)
        rest += card + 8 + (forum::hasPreview(m_state->attachments().at(i)) ? 124 : 0);
    m_cardRest->setFixedHeight(std::max(0, rest - 8));
}

} // namespace zl
