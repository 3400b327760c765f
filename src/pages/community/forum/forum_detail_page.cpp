#include "pages/community/forum/forum_detail_page.h"

#include "pages/community/forum/forum_views.h"
#include "pages/community/home/home_views.h"
#include "platform/detached_task.h"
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
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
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
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zl {

// The poster's circle: the avatar cropped to cover inside a teal ring, or the
// initial on grey when there is no image.
class ForumAvatarView : public QWidget {
public:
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

    void setAddress(const QString &address)
    {
        if (address == m_address)
            return;
        m_address = address;
        m_image = QImage();
        m_scaled = QImage();
        update();
        if (address.isEmpty() || !m_images)
            return;
        const int side = int(std::ceil(width() * devicePixelRatioF()));
        runDetached(load(QPointer<ForumAvatarView>(this), QPointer<ImageFetcher>(m_images), address, QSize(side, side)),
                    QStringLiteral("ForumDetail.avatarImage"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0xE3, 0xE7));
        p.drawEllipse(outer);
        if (!m_image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(outer);
            p.setClipPath(clip);
            // Scaled once per size, not on every paint.
            const qreal ratio = devicePixelRatioF();
            const QSize target = (outer.size() * ratio).toSize();
            if (m_scaled.isNull() || m_scaled.devicePixelRatio() != ratio
                || m_scaled.size() != m_image.size().scaled(target, Qt::KeepAspectRatioByExpanding)) {
                m_scaled = m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                m_scaled.setDevicePixelRatio(ratio);
            }
            const QSizeF shown = m_scaled.deviceIndependentSize();
            const QPointF at(outer.center().x() - shown.width() / 2.0, outer.center().y() - shown.height() / 2.0);
            p.drawImage(at, m_scaled);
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

private:
    static QCoro::Task<> load(QPointer<ForumAvatarView> view, QPointer<ImageFetcher> images, QString address,
                              QSize bound)
    {
        if (!images)
            co_return;
        QCoro::Task<QImage> fetching = images->fetch(address, bound, Qt::KeepAspectRatioByExpanding);
        const QImage image = co_await std::move(fetching);
        if (!view || view->m_address != address)
            co_return;
        view->m_image = image;
        view->m_scaled = QImage();
        view->update();
    }

    QString m_userId;
    QString m_recordAvatar;
    QString m_initial;
    int m_initialSize;
    QPointer<ImageFetcher> m_images;
    QString m_address;
    QImage m_image;
    QImage m_scaled;
};

namespace {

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

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("forumDetailProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    // Keeps its room so the list does not jump when it shows.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    layout->addWidget(m_progress);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("forumDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setSpacing(14);
    m_scroll->setWidget(content);
    content->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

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
    m_footerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footerRow->addWidget(m_footerName, 1);
    m_footerRemove = homeviews::textButton(QStringLiteral("移除"));
    m_footerRemove->setObjectName(QStringLiteral("forumReplyRemove"));
    connect(m_footerRemove, &QPushButton::clicked, this, [this] { m_state->removeReplyAttachment(); });
    footerRow->addWidget(m_footerRemove);
    m_footer->hide();
    layout->addWidget(m_footer);

    connect(m_state, &ForumDetailPageState::changed, this, &ForumDetailPage::redraw);
    connect(m_state, &ForumDetailPageState::replyPosted, this, [this] { m_field->clear(); });
    redraw();
    m_state->start();
}

void ForumDetailPage::submit()
{
    runDetached(m_state->_submitReply(m_field->toPlainText()), QStringLiteral("ForumDetail.reply"));
}

bool ForumDetailPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (m_state->canReply() && !m_state->submitting())
                submit();
            return true;
        }
    }
    if (watched == m_scroll->widget() && event->type() == QEvent::MouseButtonPress && m_field->hasFocus())
        m_field->clearFocus();
    return RoutePage::eventFilter(watched, event);
}

void ForumDetailPage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    const int width = RealWindow::width(this);
    const int inset = home::narrowSideInset(m_state->request().narrowDesktopContent, width);
    const bool compact = forum::compactThreadPage(width);
    if (inset != m_inset || compact != m_compact) {
        m_inset = inset;
        m_compact = compact;
        m_builtVersion = ~quint64(0);
        redraw();
    }
}

void ForumDetailPage::redraw()
{
    m_progress->setVisible(m_state->refreshingThread());
    if (m_builtVersion != m_state->contentVersion() || m_builtLoadingReplies != m_state->loadingReplies()
        || m_builtLoadingAttachments != m_state->loadingAttachments())
        rebuildList();
    updateControls();
    updateAvatars();
}

void ForumDetailPage::updateControls()
{
    const bool canReply = m_state->canReply();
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
    m_footerName->setText(m_footerName->fontMetrics().elidedText(footer, Qt::ElideRight, qMax(80, m_footerName->width())));
    PlainText::setToolTip(m_footerName, footer);
    m_footerRemove->setEnabled(!m_state->submitting());
    if (m_upload) {
        m_upload->setEnabled(!m_state->uploading());
        m_upload->setText(forumviews::kAttachIcon + QStringLiteral("  ")
                          + (m_state->uploading() ? QStringLiteral("上传中...") : QStringLiteral("上传附件")));
    }
    if (m_refresh)
        m_refresh->setEnabled(!m_state->loadingReplies());
}

void ForumDetailPage::updateAvatars()
{
    for (const QPointer<ForumAvatarView> &view : std::as_const(m_avatars)) {
        if (view)
            view->setAddress(m_state->avatarFor(view->userId(), view->recordAvatar()));
    }
}

void ForumDetailPage::rebuildList()
{
    m_builtVersion = m_state->contentVersion();
    m_builtLoadingReplies = m_state->loadingReplies();
    m_builtLoadingAttachments = m_state->loadingAttachments();
    m_avatars.clear();
    clearLayout(m_list);
    m_list->setContentsMargins(m_inset, 16, m_inset, 20);
    const ZeltoForumThread &thread = m_state->thread();

    QStringList pills{QStringLiteral("主帖"), thread.status, QString::number(thread.replyCount) + QStringLiteral(" 回复"),
                      QString::number(thread.viewCount) + QStringLiteral(" 浏览"), thread.createdAt};
    pills += thread.tags;
    m_list->addWidget(forumEntry(thread.authorUserId, thread.authorName, thread.authorAvatarUrl, pills, thread.title,
                                 thread.contentMd, QStringLiteral("暂无正文"), true, boundAttachments(QString(), true)));

    m_list->addWidget(attachmentSection());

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
        for (const ZeltoForumPost &reply : m_state->replies()) {
            QStringList replyPills{QStringLiteral("#") + QString::number(reply.floorNo), reply.createdAt};
            if (!reply.parentPostId.isEmpty())
                replyPills << QStringLiteral("回复 ") + reply.parentPostId;
            m_list->addWidget(forumEntry(reply.authorUserId, reply.authorName, reply.authorAvatarUrl, replyPills,
                                         QString(), reply.contentMd, QStringLiteral("-"), false,
                                         boundAttachments(reply.id, false)));
        }
    }
    m_list->addSpacing(kEndRoom);
    m_list->addStretch(1);
}

QWidget *ForumDetailPage::forumEntry(const QString &authorUserId, const QString &authorName,
                                     const QString &recordAvatar, const QStringList &pills, const QString &title,
                                     const QString &markdown, const QString &emptyText, bool openingPost,
                                     QWidget *attachments)
{
    auto *entry = new QWidget;
    entry->setObjectName(openingPost ? QStringLiteral("forumOpeningPost") : QStringLiteral("forumReply"));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(authorRail(authorUserId, authorName, recordAvatar), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, m_compact ? 14 : 22, 0, 0);
    column->setSpacing(0);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(StyleHelper::css(StyleHelper::border())));
    column->addWidget(divider);
    column->addSpacing(10);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("forumEntryCard"));
    card->setStyleSheet(StyleHelper::frameCss(QStringLiteral("forumEntryCard"), 12));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(0);
    if (!pills.isEmpty()) {
        auto *pillBox = new QWidget;
        auto *flow = new FlowLayout(pillBox, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &pill : pills)
            flow->addWidget(homeviews::metaPill(pill));
        cardLayout->addWidget(pillBox);
        cardLayout->addSpacing(10);
    }
    if (openingPost) {
        QLabel *heading = StyleHelper::wrappedLabel(title);
        heading->setObjectName(QStringLiteral("forumThreadHeading"));
        StyleHelper::scaleFont(heading, 1.45, QFont::Bold);
        cardLayout->addWidget(heading);
        cardLayout->addSpacing(10);
    }
    if (markdown.trimmed().isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(emptyText);
        none->setObjectName(QStringLiteral("forumEmptyBody"));
        StyleHelper::setMuted(none);
        cardLayout->addWidget(none);
    } else {
        auto *view = new MarkdownView;
        view->setObjectName(QStringLiteral("forumBody"));
        view->setMaxContentHeight(0);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        // The opening post reads with more room between its lines; replies keep the default.
        if (openingPost)
            view->setLineHeight(160);
        view->setMarkdownText(markdown);
        cardLayout->addWidget(view);
    }
    if (attachments)
        cardLayout->addWidget(attachments);
    column->addWidget(card);
    row->addLayout(column, 1);
    return entry;
}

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

QWidget *ForumDetailPage::imagePreview(const QString &link, int height)
{
    auto *preview = new ImagePreview(height, QStringLiteral("forumPreview"));
    preview->load(m_images, link);
    return preview;
}

QWidget *ForumDetailPage::boundAttachments(const QString &postId, bool threadLevel)
{
    const QList<ZeltoForumAttachment> items = threadLevel ? forum::threadLevelAttachments(m_state->attachments())
                                                          : forum::attachmentsForPost(m_state->attachments(), postId);
    if (items.isEmpty())
        return nullptr;
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    for (const ZeltoForumAttachment &a : items) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("forumBoundAttachment"));
        card->setStyleSheet(QStringLiteral("#forumBoundAttachment { border: 1px solid %1; border-radius: 10px; }")
                                .arg(StyleHelper::css(StyleHelper::border())));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 10, 10, 10);
        cardLayout->setSpacing(8);
        auto *row = new QHBoxLayout;
        row->addWidget(StyleHelper::plainLabel(forumviews::kAttachIcon));
        auto *name = new ElidedLabel(a.filename, 1);
        name->setObjectName(QStringLiteral("forumBoundFileName"));
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        row->addWidget(name, 1);
        QPushButton *download = homeviews::textButton(forumviews::kDownloadIcon + QStringLiteral(" 下载"));
        download->setObjectName(QStringLiteral("forumBoundDownload"));
        const QString url = a.url;
        connect(download, &QPushButton::clicked, this, [this, url] { m_state->download(url); });
        row->addWidget(download);
        cardLayout->addLayout(row);
        if (forum::hasPreview(a))
            cardLayout->addWidget(imagePreview(forum::normalizeDownloadUrl(a.url), 140));
        layout->addWidget(card);
    }
    return box;
}

QWidget *ForumDetailPage::attachmentSection()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("forumAttachmentSection"));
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
    if (m_state->loadingAttachments()) {
        auto *bar = new QProgressBar;
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        layout->addWidget(bar);
        return box;
    }
    if (m_state->attachments().isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("暂无附件"));
        none->setObjectName(QStringLiteral("forumNoAttachments"));
        StyleHelper::setMuted(none);
        layout->addWidget(none);
        return box;
    }
    for (const ZeltoForumAttachment &a : m_state->attachments()) {
        QFrame *card = StyleHelper::surfaceCard(QStringLiteral("forumAttachmentCard"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(StyleHelper::plainLabel(forumviews::kDocumentIcon), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *name = new ElidedLabel(a.filename, 1);
        name->setObjectName(QStringLiteral("forumAttachmentName"));
        texts->addWidget(name);
        auto *meta = new ElidedLabel(a.uploaderName + QStringLiteral(" · ") + QString::number(a.sizeBytes)
                                         + QStringLiteral(" bytes"),
                                     1);
        meta->setObjectName(QStringLiteral("forumAttachmentMeta"));
        StyleHelper::setMuted(meta);
        texts->addWidget(meta);
        if (forum::hasPreview(a))
            texts->addWidget(imagePreview(forum::normalizeDownloadUrl(a.url), 120));
        row->addLayout(texts, 1);
        QPushButton *download = forumviews::tonalButton(forumviews::kDownloadIcon, QStringLiteral("下载"));
        download->setObjectName(QStringLiteral("forumAttachmentDownload"));
        const QString url = a.url;
        connect(download, &QPushButton::clicked, this, [this, url] { m_state->download(url); });
        row->addWidget(download, 0, Qt::AlignTop);
        layout->addWidget(card);
    }
    return box;
}

} // namespace zl
