/*
 * Builds the widgets of one post once, in the constructor, then refreshes them from
 * BlogDetailPageState in redraw() on each changed signal. Clicks go the other way: they call the
 * state, and its coroutines are started detached because a slot cannot wait for them. For the
 * snack bar, the clipboard, the delete question, the editor and its own closing the page hands the
 * state callbacks, installed before start(). Side margins depend on the window width and are kept
 * apart from this, in resizeEvent().
 */
#include "pages/community/blog/blog_detail_page.h"

#include "pages/community/blog/blog_editor_page.h"
#include "pages/community/forum/forum_views.h"
#include "pages/community/home/home_views.h"
#include "platform/detached_task.h"
#include "services/community/blog_detail_page_state.h"
#include "services/community/home_rules.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

namespace {

// These glyphs are part of the button text, not images, so redraw() can swap the outlined star for
// the filled one just by setting a new text.
const QString kLinkIcon = QStringLiteral("\u2197");
const QString kBookmarkIcon = QStringLiteral("\u2606");
const QString kBookmarkFilledIcon = QStringLiteral("\u2605");
const QString kEditIcon = QStringLiteral("\u270E");
const QString kDeleteIcon = QStringLiteral("\u2716");

} // namespace

// A coroutine that lasts as long as the dialog is open. The host comes as a QPointer by value: the
// copy lives in the coroutine frame, and a host that is already gone reads as null, which gives a
// dialog without a parent.
QCoro::Task<std::optional<bool>> BlogDetailPage::askDelete(QPointer<QWidget> host)
{
    auto *dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(QStringLiteral("blogDeleteDialog"));
    dialog->setWindowTitle(QStringLiteral("删除文章"));
    auto *layout = new QVBoxLayout(dialog);
    QLabel *title = StyleHelper::title(QStringLiteral("删除文章"));
    layout->addWidget(title);
    layout->addWidget(StyleHelper::wrappedLabel(QStringLiteral("确认删除这篇文章？该操作不可撤销。")));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = homeviews::textButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("blogDeleteCancel"));
    auto *confirm = new QPushButton(QStringLiteral("删除"));
    confirm->setObjectName(QStringLiteral("blogDeleteConfirm"));
    // Makes Enter press the delete button unless another button of the dialog has the focus.
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    // Starts empty and is set by the two buttons alone, so an empty value at the end means the
    // dialog was dismissed. Shared, because the lambdas belong to connections of the dialog while
    // the coroutine still reads the value after the dialog has ended.
    auto answer = std::make_shared<std::optional<bool>>();
    // The answer is stored before reject(), so it is in place whenever the wait on the dialog
    // ends. The confirm button keeps the same order.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->reject();
    });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    // The dialog's int result is dropped: a rejection by the cancel button and one by a press
    // outside would look alike there, while the stored answer tells them apart.
    QCoro::Task<int> showing = runDialog(dialog, OutsidePress::cancels);
    co_await std::move(showing);
    co_return *answer;
}

BlogDetailPage::BlogDetailPage(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                               std::function<void(const QString &)> windowNotice, QWidget *parent)
    : RoutePage(parent)
    , m_state(new BlogDetailPageState(std::move(article), allowLocalFallback, narrowDesktopContent, this))
    , m_images(new ImageFetcher(this))
    , m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("blogDetailPage"));
    setAutoFillBackground(true);
    // The state may call back after a wait, when the widgets can be gone. A QPointer turns null
    // then, and the message or the closing is dropped instead of reaching a destroyed object.
    const QPointer<SnackBar> notice(m_snackBar);
    const QPointer<BlogDetailPage> self(this);
    m_state->setNotice([notice](const QString &text) {
        if (notice)
            notice->showMessage(text);
    });
    m_state->setWindowNotice(std::move(windowNotice));
    m_state->setClipboard([](const QString &text) { QGuiApplication::clipboard()->setText(text); });
    m_state->setConfirm([self] { return askDelete(QPointer<QWidget>(self.data())); });
    m_state->setCloser([self](bool deleted) {
        if (self)
            self->finish(deleted);
    });
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine frame, so
    // self is read before the wait and not after it. The parameters are held by the frame.
    m_state->setEditorOpener([self](ZeltoArticle shown, bool fallback, bool narrow) -> QCoro::Task<std::optional<bool>> {
        auto *editor = new BlogEditorPage(std::move(shown), fallback, narrow);
        QCoro::Task<QVariant> pushed = RoutePage::push(self, editor);
        const QVariant result = co_await std::move(pushed);
        // An invalid variant means the editor ended without a result. It is passed on as none,
        // which keeps it distinct from a valid false.
        if (!result.isValid())
            co_return std::nullopt;
        co_return result.toBool();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageBar(this, QStringLiteral("博客详情"), QStringLiteral("blogDetailBack")).widget);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("blogDetailProgress"));
    // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    // The hidden bar keeps its 2 pixels, so the post below does not jump each time loading starts
    // or ends.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    layout->addWidget(m_progress);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("blogDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 20);
    m_column->setSpacing(0);

    // The text widgets start empty; redraw() at the end of the constructor gives them their first
    // content.
    m_title = StyleHelper::wrappedLabel(QString());
    m_title->setObjectName(QStringLiteral("blogDetailTitle"));
    StyleHelper::scaleFont(m_title, 1.5, QFont::Bold);
    m_column->addWidget(m_title);
    m_column->addSpacing(10);
    m_pills = new QWidget;
    auto *pillFlow = new FlowLayout(m_pills, 8, 8);
    pillFlow->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_pills);
    m_column->addSpacing(12);
    // Line height 1.5, which a plain label cannot take.
    m_excerpt = new ElidedLabel(QString(), kExcerptMaxLines);
    m_excerpt->setObjectName(QStringLiteral("blogDetailExcerpt"));
    m_excerpt->setLineHeight(1.5);
    m_column->addWidget(m_excerpt);

    // The line sits in a wrapper that carries the 16 pixel margins, so hiding the wrapper removes
    // the gap together with the line.
    m_divider = new QWidget;
    auto *dividerLayout = new QVBoxLayout(m_divider);
    dividerLayout->setContentsMargins(0, 16, 0, 16);
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("blogDetailDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(StyleHelper::css(StyleHelper::border())));
    dividerLayout->addWidget(line);
    m_column->addWidget(m_divider);
    m_markdown = new MarkdownView;
    m_markdown->setObjectName(QStringLiteral("blogDetailMarkdown"));
    m_markdown->setMaxContentHeight(0);
    m_markdown->setMaxRenderedLength(kMaxRenderedLength);
    m_markdown->setLineHeight(160);
    m_markdown->setImageFetcher(m_images);
    // The view shows no scroll bars of its own; scrolling belongs to the surrounding scroll area,
    // which moves title, post and buttons together.
    m_markdown->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_markdown->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_markdown->setStyleSheet(QStringLiteral("background: transparent;"));
    m_column->addWidget(m_markdown);
    m_column->addSpacing(12);

    m_link = StyleHelper::wrappedLabel(QString());
    m_link->setObjectName(QStringLiteral("blogDetailLink"));
    // The address can be selected for copying, but without a link flag a click does not open it.
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    StyleHelper::setMuted(m_link);
    m_column->addWidget(m_link);
    m_column->addSpacing(12);

    auto *actions = new QWidget;
    auto *actionFlow = new FlowLayout(actions, 10, 10);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    m_copy = forumviews::tonalButton(kLinkIcon, QStringLiteral("复制链接"));
    m_copy->setObjectName(QStringLiteral("blogDetailCopy"));
    connect(m_copy, &QPushButton::clicked, this, [this] { m_state->copyLink(); });
    actionFlow->addWidget(m_copy);
    m_favorite = forumviews::tonalButton(kBookmarkIcon, QStringLiteral("收藏"));
    m_favorite->setObjectName(QStringLiteral("blogDetailFavorite"));
    connect(m_favorite, &QPushButton::clicked, this, [this] {
        runDetached(m_state->_toggleFavorite(m_state->article()), QStringLiteral("BlogDetail.favorite"));
    });
    actionFlow->addWidget(m_favorite);
    m_edit = forumviews::tonalButton(kEditIcon, QStringLiteral("编辑文章"));
    m_edit->setObjectName(QStringLiteral("blogDetailEdit"));
    connect(m_edit, &QPushButton::clicked, this,
            [this] { runDetached(m_state->openEditor(), QStringLiteral("BlogDetail.edit")); });
    actionFlow->addWidget(m_edit);
    m_delete = forumviews::tonalButton(kDeleteIcon, QStringLiteral("删除文章"));
    m_delete->setObjectName(QStringLiteral("blogDetailDelete"));
    connect(m_delete, &QPushButton::clicked, this,
            [this] { runDetached(m_state->deleteArticle(), QStringLiteral("BlogDetail.delete")); });
    actionFlow->addWidget(m_delete);
    m_column->addWidget(actions);
    // Takes up the spare height, so a short post stays at the top instead of being spread over the
    // window.
    m_column->addStretch(1);
    // The post grows at its end, below what is shown, turn by turn: only the
    // part that grows is drawn (a change of width still moves and draws all).
    content->setAttribute(Qt::WA_StaticContents);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);

    // Connected before start(), so a change signalled during the start is drawn. The direct
    // redraw() covers a start that signals nothing.
    connect(m_state, &BlogDetailPageState::changed, this, &BlogDetailPage::redraw);
    m_state->start();
    redraw();
}

// Sets all that depends on the state anew, without asking what changed, so it may be called at any
// time after the constructor has built the widgets.
void BlogDetailPage::redraw()
{
    const ZeltoArticle &article = m_state->article();
    m_progress->setVisible(m_state->busy());
    m_title->setText(article.title);
    const QStringList pills{article.id, article.author, QString::number(article.readTimeMin) + QStringLiteral(" min")};
    // The pills are rebuilt only when their joined text differs. The separator keeps neighbours
    // apart: id "12" with author "3" and id "1" with author "23" would otherwise both join to
    // "123". The remembered text starts empty while a joined one holds two separators, so the
    // first call builds them.
    const QString joined = pills.join(QChar(0x1F));
    if (joined != m_shownPills) {
        m_shownPills = joined;
        QLayout *flow = m_pills->layout();
        clearLayout(flow);
        for (const QString &pill : pills) {
            QLabel *label = homeviews::metaPill(pill);
            label->setObjectName(QStringLiteral("blogDetailPill"));
            flow->addWidget(label);
        }
    }
    m_excerpt->setText(article.excerpt);
    // Content of nothing but white space counts as none: "  \n" hides both the divider and the
    // view, and the view then keeps its former text unseen.
    const bool hasContent = !QStringView(article.contentMd).trimmed().isEmpty();
    m_divider->setVisible(hasContent);
    m_markdown->setVisible(hasContent);
    if (hasContent)
        m_markdown->setMarkdownText(article.contentMd);
    m_link->setText(article.link);

    const bool favorite = m_state->isFavorite();
    m_favorite->setText((favorite ? kBookmarkFilledIcon : kBookmarkIcon) + QStringLiteral("  ")
                        + (favorite ? QStringLiteral("已收藏") : QStringLiteral("收藏")));
    // Disabled while a toggle runs, so a second click cannot start another one. The edit and
    // delete buttons are held back the same way, and their captions change meanwhile.
    m_favorite->setEnabled(!m_state->togglingFavorite());
    m_edit->setVisible(m_state->canEdit());
    m_edit->setEnabled(!m_state->openingEditor());
    m_edit->setText(kEditIcon + QStringLiteral("  ")
                    + (m_state->openingEditor() ? QStringLiteral("打开中...") : QStringLiteral("编辑文章")));
    m_delete->setVisible(m_state->canDelete());
    m_delete->setEnabled(!m_state->deleting());
    m_delete->setText(kDeleteIcon + QStringLiteral("  ")
                      + (m_state->deleting() ? QStringLiteral("删除中...") : QStringLiteral("删除文章")));
}

void BlogDetailPage::applyInsets()
{
    // The window's width decides, not the page's own, which may be smaller.
    const int width = window() ? window()->width() : this->width();
    const int inset = home::narrowSideInset(m_state->narrowDesktopContent(), width);
    if (inset == m_inset)
        return;
    // Starts at 16, the side margin set in the constructor, so a first result of 16 leaves the
    // layout alone. Later calls touch the margins only when the inset changes, which spares a new
    // layout of the whole post during a resize.
    m_inset = inset;
    m_column->setContentsMargins(inset, 16, inset, 20);
}

void BlogDetailPage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    applyInsets();
}

} // namespace zl
