/*
 * Edits one post in a form whose fields write straight into BlogEditorPageState as the user types,
 * without a changed signal. Signals from the state lead to redraw(), which refreshes the save
 * button, the topics, the tabs and the preview but does not write to the text fields, so typed
 * text and cursor stay put. Saving runs as a detached coroutine of the state, and the closer
 * callback ends the page with the outcome. resizeEvent() separately limits the form's width in
 * wide windows.
 */
#include "pages/community/blog/blog_editor_page.h"

#include "pages/community/blog/blog_detail_page.h"
#include "platform/detached_task.h"
#include "services/community/blog_editor_page_state.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/page_bar.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

namespace {

// Shared by the constructor and redraw(), so the idle caption is the same in both.
const QString kSaveIcon = QStringLiteral("\u2714");

} // namespace

BlogEditorPage::BlogEditorPage(ZeltoArticle article, bool allowLocalFallback, bool narrowDesktopContent,
                               QWidget *parent)
    : RoutePage(parent)
    , m_state(new BlogEditorPageState(std::move(article), allowLocalFallback, narrowDesktopContent, this))
    , m_images(new ImageFetcher(this))
    , m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("blogEditorPage"));
    setAutoFillBackground(true);
    const QPointer<SnackBar> notice(m_snackBar);
    const QPointer<BlogEditorPage> self(this);
    m_state->setNotice([notice](const QString &text) {
        if (notice)
            notice->showMessage(text);
    });
    // The value given to finish() is the page's result, which the detail page awaits after pushing
    // this editor.
    m_state->setCloser([self](bool saved) {
        if (self)
            self->finish(saved);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const PageBar bar = pageBar(this, QStringLiteral("编辑文章"), QStringLiteral("blogEditorBack"));
    m_save = new QPushButton(kSaveIcon + QStringLiteral("  保存"));
    m_save->setObjectName(QStringLiteral("blogEditorSave"));
    m_save->setFlat(true);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this,
            [this] { runDetached(m_state->_save(), QStringLiteral("BlogEditor.save")); });
    bar.row->addWidget(m_save);
    layout->addWidget(bar.widget);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("blogEditorScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A row between the scroll area and the form lets applyColumn() cap and centre the form, while
    // the scroll area still stretches this outer widget to its full width.
    auto *outer = new QWidget;
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(16, 16, 16, 16);
    m_column = new QWidget;
    m_form = new QVBoxLayout(m_column);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(10);
    outerRow->addWidget(m_column, 1, Qt::AlignTop);
    scroll->setWidget(outer);
    layout->addWidget(scroll, 1);

    // field() needs m_form and adds the caption to it itself, before this call adds the returned
    // edit below. Creating two fields first and adding them later would put both captions on top.
    m_form->addWidget(field(QStringLiteral("标题 *"), QStringLiteral("blogEditorTitle"), &BlogEditorPageState::title));
    m_form->addWidget(
        field(QStringLiteral("摘要 *"), QStringLiteral("blogEditorExcerpt"), &BlogEditorPageState::excerpt));

    m_topicLabel = StyleHelper::plainLabel(m_state->topicLabel());
    m_topicLabel->setObjectName(QStringLiteral("blogEditorTopicLabel"));
    StyleHelper::setMuted(m_topicLabel);
    m_form->addWidget(m_topicLabel);
    m_topic = new QComboBox;
    m_topic->setObjectName(QStringLiteral("blogEditorTopic"));
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so redraw() can
    // set the index without the choice being sent back to the state.
    connect(m_topic, &QComboBox::activated, this, [this](int index) {
        m_state->chooseTopic(m_topic->itemData(index).toString());
    });
    m_form->addWidget(m_topic);
    m_form->addWidget(
        field(QStringLiteral("封面链接"), QStringLiteral("blogEditorCover"), &BlogEditorPageState::coverImage));
    m_form->addWidget(field(QStringLiteral("跳转链接"), QStringLiteral("blogEditorLink"), &BlogEditorPageState::link));
    m_form->addSpacing(2);

    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    // The group is exclusive by default: checking one tab unchecks the other.
    auto *group = new QButtonGroup(this);
    const ColorScheme &s = StyleHelper::scheme();
    const QString segment = QStringLiteral(
        "QPushButton { border: 1px solid %1; padding: 6px 18px; background: transparent; }"
        "QPushButton:checked { background: %2; color: %3; font-weight: 600; }");
    m_editTab = new QPushButton(QStringLiteral("编辑"));
    m_previewTab = new QPushButton(QStringLiteral("预览"));
    m_editTab->setObjectName(QStringLiteral("blogEditorEditTab"));
    m_previewTab->setObjectName(QStringLiteral("blogEditorPreviewTab"));
    for (QPushButton *tab : {m_editTab, m_previewTab}) {
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setStyleSheet(segment.arg(StyleHelper::css(StyleHelper::border()), StyleHelper::css(s.secondaryContainer),
                                       StyleHelper::css(s.onSecondaryContainer)));
        group->addButton(tab);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    connect(m_editTab, &QPushButton::clicked, this, [this] { m_state->setPreview(false); });
    connect(m_previewTab, &QPushButton::clicked, this, [this] { m_state->setPreview(true); });
    m_form->addWidget(tabs);

    m_contentLabel = StyleHelper::plainLabel(QStringLiteral("Markdown 内容 *"));
    m_contentLabel->setObjectName(QStringLiteral("blogEditorContentLabel"));
    StyleHelper::setMuted(m_contentLabel);
    m_form->addWidget(m_contentLabel);
    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("blogEditorContent"));
    m_content->setPlaceholderText(QStringLiteral("Markdown 内容 *"));
    // Filled before textChanged is connected, so loading the text does not write it back into the
    // state.
    m_content->setPlainText(m_state->contentMd);
    const int line = m_content->fontMetrics().lineSpacing();
    // Between 14 and 24 lines of text plus 12 pixels: at a line spacing of 20 the field is 292 to
    // 492 pixels high, and longer content scrolls inside it.
    m_content->setMinimumHeight(14 * line + 12);
    m_content->setMaximumHeight(24 * line + 12);
    // A plain assignment that signals nothing, so typing causes no redraw. The preview catches up
    // when its tab is chosen.
    connect(m_content, &QPlainTextEdit::textChanged, this,
            [this] { m_state->contentMd = m_content->toPlainText(); });
    m_form->addWidget(m_content);

    m_previewBox = new QFrame;
    m_previewBox->setObjectName(QStringLiteral("blogEditorPreviewBox"));
    m_previewBox->setStyleSheet(StyleHelper::frameCss(QStringLiteral("blogEditorPreviewBox"), 12));
    auto *boxLayout = new QVBoxLayout(m_previewBox);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    m_preview = new MarkdownView;
    m_preview->setObjectName(QStringLiteral("blogEditorPreview"));
    m_preview->setMaxContentHeight(0);
    // The detail page's own limit, so the preview cuts a long post at the same length.
    m_preview->setMaxRenderedLength(BlogDetailPage::kMaxRenderedLength);
    m_preview->setLineHeight(160);
    m_preview->setImageFetcher(m_images);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setStyleSheet(QStringLiteral("background: transparent;"));
    boxLayout->addWidget(m_preview);
    m_form->addWidget(m_previewBox);
    m_form->addStretch(1);

    connect(m_state, &BlogEditorPageState::changed, this, &BlogEditorPage::redraw);
    m_state->start();
    redraw();
}

// The pointer to member ties one line edit to one string of the state, so a single function serves
// title, excerpt, cover and link. The edit takes the string's value once, at creation.
QLineEdit *BlogEditorPage::field(const QString &label, const QString &objectName, QString BlogEditorPageState::*value)
{
    QLabel *caption = StyleHelper::plainLabel(label);
    StyleHelper::setMuted(caption);
    m_form->addWidget(caption);
    auto *edit = new QLineEdit(m_state->*value);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(label);
    // textEdited reports typing but not setText(), so text set by code would not reach the state
    // through this connection.
    connect(edit, &QLineEdit::textEdited, this, [this, value](const QString &text) { m_state->*value = text; });
    return edit;
}

void BlogEditorPage::redraw()
{
    m_save->setEnabled(!m_state->saving());
    m_save->setText(kSaveIcon + QStringLiteral("  ")
                    + (m_state->saving() ? QStringLiteral("保存中...") : QStringLiteral("保存")));
    m_topicLabel->setText(m_state->topicLabel());
    // The count starts at -1, so the first call passes even with an empty list. Later calls leave
    // the entries alone while the count stays the same.
    if (m_topicsShown != m_state->topics().size()) {
        m_topicsShown = int(m_state->topics().size());
        m_topic->clear();
        for (const ZeltoTopic &topic : m_state->topics())
            m_topic->addItem(BlogEditorPageState::topicEntryText(topic), topic.id);
    }
    // No choice shown when the post's topic is not among the entries.
    const std::optional<QString> value = m_state->topicValue();
    // Stays -1 when the state has no value, as the loop then does not run, or when no entry
    // matches. An entry's id is trimmed before comparing, so " 7 " matches the value "7".
    int index = -1;
    for (int i = 0; value && i < m_topic->count(); ++i) {
        if (m_topic->itemData(i).toString().trimmed() == *value) {
            index = i;
            break;
        }
    }
    // Needed even for -1: a combo box selects its first entry by itself when an empty list is
    // filled, which would show a topic nobody chose.
    m_topic->setCurrentIndex(index);
    const bool preview = m_state->preview();
    // In an exclusive group the checked button ignores setChecked(false). Going to the preview,
    // this line therefore does nothing and the next one switches both tabs; going back, this line
    // does it.
    m_editTab->setChecked(!preview);
    m_previewTab->setChecked(preview);
    m_content->setVisible(!preview);
    m_contentLabel->setVisible(!preview);
    m_previewBox->setVisible(preview);
    // Markdown is rendered only while the preview is shown, and from the state's text, which holds
    // the latest typing.
    if (preview)
        m_preview->setMarkdownText(m_state->contentMd);
}

void BlogEditorPage::applyColumn()
{
    const int width = window() ? window()->width() : this->width();
    // With the narrow option a window of 1100 pixels gives a limit of 1080, one of 1099 gives 0,
    // which stands for no limit.
    const int limit = m_state->narrowDesktopContent() && width >= 1100 ? 1080 : 0;
    // The remembered limit starts at -1, which is never computed, so the first call always applies
    // its result.
    if (limit == m_limit)
        return;
    m_limit = limit;
    // QWIDGETSIZE_MAX is Qt's default maximum and lifts an earlier cap when the window gets narrow
    // again.
    m_column->setMaximumWidth(limit > 0 ? limit : QWIDGETSIZE_MAX);
    // The cast relies on the constructor: the form's parent is the outer widget, whose layout is
    // created there as a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(m_column->parentWidget()->layout());
    // Without a horizontal flag the form fills the row; AlignHCenter puts the capped form in its
    // middle.
    row->setAlignment(m_column, limit > 0 ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignTop);
}

void BlogEditorPage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    applyColumn();
}

} // namespace zl
