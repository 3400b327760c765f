/*
 * Shows a modal form for a blog post and keeps it in step with a state object that it does not
 * own. What the user types goes to the state through setField; the state's signals come back to
 * showField, fillTopics and redrawBusy. Writes made by code are kept from echoing back as edits,
 * partly by the choice of signals and partly by the m_filling flag. run() ties it together: it
 * gives the state a file picker, awaits the dialog and tells whether it was submitted. The width
 * of the form decides whether paired fields stand side by side or stacked.
 */
#include "pages/community/blog/blog_post_dialog.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/file_picker.h"
#include "widgets/theme/style_helper.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace zl {

namespace {

using Field = BlogPostDialogState::Field;

// Puts a muted caption above a field. The layout makes the field a child of the returned box, so
// the field lives and dies with the box once that is placed in the form.
QWidget *labelled(const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *caption = StyleHelper::plainLabel(label);
    StyleHelper::setMuted(caption);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

} // namespace

BlogPostDialog::BlogPostDialog(QWidget *host, BlogPostDialogState *state)
    : QDialog(host ? host->window() : nullptr), m_state(state)
{
    setObjectName(QStringLiteral("blogPostDialog"));
    setWindowTitle(QStringLiteral("博客投稿"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    QLabel *heading = StyleHelper::plainLabel(QStringLiteral("博客投稿"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    QLabel *caption = StyleHelper::plainLabel(QStringLiteral("支持 Markdown，建议先写摘要再补正文。"));
    QFont small = caption->font();
    small.setPixelSize(12);
    caption->setFont(small);
    StyleHelper::setMuted(caption);
    layout->addWidget(caption);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("blogPostScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("blogPostForm"));
    // The form is watched and not the dialog, because its width is what remains after the dialog's
    // margins and the scroll bar.
    m_form->installEventFilter(this);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 6, 0);
    form->setSpacing(10);
    form->addWidget(labelled(QStringLiteral("标题 *"), lineField(QStringLiteral("blogPostTitle"), Field::title)));
    form->addWidget(labelled(QStringLiteral("摘要 *"), lineField(QStringLiteral("blogPostExcerpt"), Field::excerpt)));

    m_topics = new QComboBox;
    m_topics->setObjectName(QStringLiteral("blogPostTopic"));
    // With this policy the size hint comes from the 8 characters below and not from the longest
    // item, so a long topic name cannot push the form wider than the view, which has no horizontal
    // scroll bar.
    m_topics->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_topics->setMinimumContentsLength(8);
    // A plain QBoxLayout can change direction later, as applyForm does. It starts left to right to
    // match m_wide, which starts true; applyForm runs only when that value changes.
    m_topicRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_topicRow->setSpacing(10);
    m_topicRow->addWidget(labelled(QStringLiteral("分类 *"), m_topics), 1);
    m_topicRow->addWidget(labelled(QStringLiteral("封面链接"), lineField(QStringLiteral("blogPostCover"), Field::coverImage)), 1);
    form->addLayout(m_topicRow);

    m_addTopic = new QPushButton(QStringLiteral("添加标签"));
    m_addTopic->setObjectName(QStringLiteral("blogPostAddTopic"));
    m_newTopicRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_newTopicRow->setSpacing(10);
    m_newTopicRow->addWidget(labelled(QStringLiteral("新增标签名"), lineField(QStringLiteral("blogPostNewTopicName"), Field::newTopicName)), 1);
    m_newTopicRow->addWidget(labelled(QStringLiteral("新增标签描述(可空)"),
                                      lineField(QStringLiteral("blogPostNewTopicDescription"), Field::newTopicDescription)),
                             1);
    m_newTopicRow->addWidget(m_addTopic, 0, Qt::AlignBottom);
    form->addLayout(m_newTopicRow);
    form->addWidget(labelled(QStringLiteral("跳转链接(可空)"), lineField(QStringLiteral("blogPostLink"), Field::link)));

    m_upload = new QPushButton(QStringLiteral("\u2912 上传图片并插入 Markdown"));
    m_upload->setObjectName(QStringLiteral("blogPostUpload"));
    form->addWidget(m_upload, 0, Qt::AlignLeft);

    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("blogPostContent"));
    // The height is counted in text lines: with a line spacing of 18 the editor is between 18 * 8
    // + 12 = 156 and 18 * 16 + 12 = 300 high.
    const int line = m_content->fontMetrics().lineSpacing();
    m_content->setMinimumHeight(line * 8 + 12);
    m_content->setMaximumHeight(line * 16 + 12);
    form->addWidget(labelled(QStringLiteral("Markdown 内容 *"), m_content));
    form->addStretch(1);
    scroll->setWidget(m_form);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("blogPostCancel"));
    m_submit = new QPushButton(QStringLiteral("提交"));
    m_submit->setObjectName(QStringLiteral("blogPostSubmit"));
    actions->addWidget(cancel);
    actions->addWidget(m_submit);
    layout->addLayout(actions);

    fillTopics();
    // Each index is cast to a Field, so the enum has to number its values from 0 to kFieldCount -
    // 1 without gaps.
    for (int i = 0; i < BlogPostDialogState::kFieldCount; ++i)
        showField(Field(i));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The uploading test repeats what the disabled button already prevents. m_submitted is set
    // before accept(), because accept() ends the dialog and run() reads the flag afterwards.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->uploading())
            return;
        m_submitted = true;
        accept();
    });
    // textChanged also fires when code replaces the text, so m_filling lets through the user's own
    // edits alone.
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling && m_state)
            m_state->setField(Field::content, m_content->toPlainText());
    });
    // activated fires for a choice by the user, not for clear() or setCurrentIndex(), so
    // rebuilding the list never overwrites the stored topic id.
    connect(m_topics, &QComboBox::activated, this, [this](int index) {
        if (m_state && index >= 0)
            m_state->setField(Field::topicId, trimText(m_topics->itemData(index).toString()));
    });
    // The tasks belong to the state and may go on after the dialog has closed, so these handlers
    // capture the state, guarded, and not the dialog.
    const QPointer<BlogPostDialogState> guard(state);
    connect(m_addTopic, &QPushButton::clicked, this, [guard] {
        if (guard)
            runDetached(guard->addTopic(), QStringLiteral("BlogPostDialog.addTopic"));
    });
    connect(m_upload, &QPushButton::clicked, this, [guard] {
        if (guard)
            runDetached(guard->uploadImage(), QStringLiteral("BlogPostDialog.upload"));
    });
    connect(state, &BlogPostDialogState::changed, this, &BlogPostDialog::redrawBusy);
    connect(state, &BlogPostDialogState::fieldChanged, this, &BlogPostDialog::showField);
    connect(state, &BlogPostDialogState::topicsChanged, this, &BlogPostDialog::fillTopics);
    // The state may already be busy when the dialog opens, and no signal would tell of that.
    redrawBusy();

    // The dialog takes the host window's size less 32, held within 320 to 700 wide and 360 to 760
    // high. A 500 x 900 window gives 468 x 760; without a host the base is 700 x 760.
    const QSize window = host && host->window() ? host->window()->size() : QSize(700, 760);
    resize(std::max(320, std::min(700, window.width() - 32)), std::max(360, std::min(760, window.height() - 32)));
}

// The dialog and the state are held by QPointer, because either may be deleted while the coroutine
// is suspended.
QCoro::Task<bool> BlogPostDialog::run(QWidget *host, BlogPostDialogState *state)
{
    const QPointer<QWidget> guardHost(host);
    QPointer<BlogPostDialog> dialog = new BlogPostDialog(host, state);
    const QPointer<BlogPostDialogState> guard(state);
    if (guard) {
        // Set before the dialog is shown, so that the upload button finds a picker. Called after
        // the dialog has gone, it answers with an empty path, as there is no window left to ask
        // from.
        guard->setPicker([dialog]() -> QCoro::Task<QString> {
            if (!dialog)
                co_return QString();
            QCoro::Task<QString> picking = FilePicker::pickOne(dialog, FilePicker::Kind::images);
            co_return co_await std::move(picking);
        });
        guard->setImageCheck(&BlogPostDialogState::isPicture);
    }
    QCoro::Task<int> showing = runDialog(dialog, OutsidePress::cancels);
    co_await std::move(showing);
    // A dialog deleted before this point, for example along with its parent window, counts as not
    // submitted.
    co_return dialog && dialog->submitted();
}

// Makes a line edit and files it in m_fields under its field, which is where showField looks for
// it. The topic and the content have other widgets, so their entries stay null.
QLineEdit *BlogPostDialog::lineField(const QString &objectName, Field field)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    m_fields[int(field)] = edit;
    // textEdited is not emitted by setText, so a value written by showField does not return to the
    // state as an edit.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (m_state)
            m_state->setField(field, text);
    });
    return edit;
}

bool BlogPostDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::Resize) {
        // The layout is touched only when the limit is crossed: a form 559 wide is stacked, one of
        // 560 stands side by side. Other resizes change nothing, and the event goes on to the base
        // class either way.
        const bool wide = m_form->width() >= kWideFormWidth;
        if (wide != m_wide)
            applyForm(wide);
    }
    return QDialog::eventFilter(watched, event);
}

void BlogPostDialog::applyForm(bool wide)
{
    // Stored first, since fillTopics below reads it to choose the item texts.
    m_wide = wide;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    m_topicRow->setDirection(direction);
    m_newTopicRow->setDirection(direction);
    // Side by side, the button lines up with the edits below their captions; stacked, the empty
    // alignment lets it fill the width.
    m_newTopicRow->setAlignment(m_addTopic, wide ? Qt::AlignBottom : Qt::Alignment());
    fillTopics();
}

// Rebuilds the list from the state and selects the stored id again. It runs for new topics, for a
// changed topic id and when the form's width class changes.
void BlogPostDialog::fillTopics()
{
    if (!m_state)
        return;
    m_filling = true;
    m_topics->clear();
    const QString selected = m_state->field(Field::topicId);
    int current = -1;
    for (const ZeltoTopic &topic : m_state->topics()) {
        // A topic named Qt with id 12 reads "Qt (12)" in the wide form and "Qt" in the narrow one.
        // The id travels as item data, which the activated handler reads back.
        const QString text = m_wide ? topic.name + QStringLiteral(" (") + topic.id + u')' : topic.name;
        m_topics->addItem(text, topic.id);
        // Should an id occur twice, the first one is selected.
        if (topic.id == selected && current < 0)
            current = m_topics->count() - 1;
    }
    // A filter missing from the list shows no choice; its id stays selected.
    m_topics->setCurrentIndex(current);
    m_filling = false;
}

// Carries one value from the state to its widget. Typing also leads here if the state reports the
// change, and the text then already matches.
void BlogPostDialog::showField(Field field)
{
    if (!m_state)
        return;
    const QString text = m_state->field(field);
    if (field == Field::topicId) {
        fillTopics();
        return;
    }
    if (field == Field::content) {
        // Equal text is not written again: setPlainText would send the cursor to the start and
        // drop the undo history in the middle of typing.
        if (m_content->toPlainText() != text) {
            m_filling = true;
            m_content->setPlainText(text);
            m_filling = false;
        }
        return;
    }
    // A field without a line edit has a null entry and is skipped. The comparison keeps the cursor
    // where the user is typing.
    if (QLineEdit *edit = m_fields[int(field)]; edit && edit->text() != text)
        edit->setText(text);
}

void BlogPostDialog::redrawBusy()
{
    if (!m_state)
        return;
    const bool uploading = m_state->uploading();
    m_upload->setText(uploading ? QStringLiteral("上传中...") : QStringLiteral("\u2912 上传图片并插入 Markdown"));
    m_upload->setEnabled(!uploading);
    // An upload blocks submitting as well; adding a topic blocks its own button alone.
    m_submit->setEnabled(!uploading);
    const bool creating = m_state->creatingTopic();
    m_addTopic->setText(creating ? QStringLiteral("添加中") : QStringLiteral("添加标签"));
    m_addTopic->setEnabled(!creating);
}

} // namespace zl
