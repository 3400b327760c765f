/*
 * Builds two modal dialogs as coroutines: widgets are created and wired with the dialog as
 * connection context, then runDialog hands back a task that is awaited until the dialog closes.
 * createThread collects its answer in a shared draft and a shared flag, and reads those after the
 * wait instead of the widgets. moderation shows the pending threads as they stood when it was
 * called and passes each decision to the state object, whose signals later disable buttons or
 * close the dialog. Handlers hold shared pointers and QPointers because a window or state can be
 * destroyed while a coroutine is suspended.
 */
#include "pages/community/forum/forum_dialogs.h"

#include "pages/community/forum/forum_views.h"
#include "platform/detached_task.h"
#include "services/community/forum_moderation_state.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/file_picker.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace zl::forumdialogs {

namespace {

QDialog *newDialog(QWidget *host, const QString &name, const QString &title)
{
    // The top-level window becomes the parent, so the dialog is deleted together with it, even
    // while a coroutine still waits. Callers keep the result in a QPointer for that reason. A null
    // host gives a dialog without a parent.
    auto *dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(name);
    PlainText::setWindowTitle(dialog, title);
    dialog->setModal(true);
    return dialog;
}

QLabel *fieldLabel(const QString &text)
{
    QLabel *label = StyleHelper::plainLabel(text);
    StyleHelper::setMuted(label);
    return label;
}

} // namespace

QCoro::Task<std::optional<forum::ThreadDraft>> createThread(QWidget *host, std::function<void(const QString &)> notice)
{
    QPointer<QDialog> dialog = newDialog(host, QStringLiteral("forumCreateDialog"), QStringLiteral("发布论坛帖子"));
    dialog->setFixedWidth(640);
    // Click handlers, the attachment coroutine and this coroutine all share one draft. It is read
    // after the dialog has closed, so it must not belong to a widget.
    auto draft = std::make_shared<forum::ThreadDraft>();
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(StyleHelper::title(QStringLiteral("发布论坛帖子")));
    // The form scrolls on its own while the action row is added below the scroll area, so the
    // buttons stay in view when the fields need more height than the dialog has.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(6);
    formLayout->addWidget(fieldLabel(QStringLiteral("标题 *")));
    auto *title = new QLineEdit;
    title->setObjectName(QStringLiteral("forumCreateTitle"));
    formLayout->addWidget(title);
    formLayout->addWidget(fieldLabel(QStringLiteral("标签（逗号分隔，可选）")));
    auto *tags = new QLineEdit;
    tags->setObjectName(QStringLiteral("forumCreateTags"));
    formLayout->addWidget(tags);
    formLayout->addWidget(fieldLabel(QStringLiteral("内容（可留空，至少有附件）")));
    auto *content = new QPlainTextEdit;
    content->setObjectName(QStringLiteral("forumCreateContent"));
    const int line = content->fontMetrics().lineSpacing();
    // The editor grows from six to fourteen text lines plus 12 pixels. With a line spacing of 20
    // that is 132 to 292 pixels, and longer text scrolls inside the editor.
    content->setMinimumHeight(line * 6 + 12);
    content->setMaximumHeight(line * 14 + 12);
    formLayout->addWidget(content);

    auto *attachRow = new QHBoxLayout;
    attachRow->setSpacing(8);
    QPushButton *add = forumviews::tonalButton(forumviews::kAttachIcon, QStringLiteral("添加附件"));
    add->setObjectName(QStringLiteral("forumCreateAttach"));
    attachRow->addWidget(add);
    auto *fileName = new ElidedLabel(QStringLiteral("未选择附件"), 1);
    fileName->setObjectName(QStringLiteral("forumCreateFileName"));
    QFont small = fileName->font();
    small.setPixelSize(12);
    fileName->setFont(small);
    attachRow->addWidget(fileName, 1);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("forumCreateRemove"));
    remove->setText(forumviews::kCloseIcon);
    remove->setToolTip(QStringLiteral("移除附件"));
    remove->setVisible(false);
    attachRow->addWidget(remove);
    formLayout->addLayout(attachRow);
    formLayout->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    // Raw label and button pointers are captured here, so this may run only while the dialog
    // exists. The remove button's handler has the dialog as context, and the attachment coroutine
    // checks its QPointer first.
    const auto showAttachment = [draft, fileName, remove] {
        fileName->setText(draft->hasAttachment() ? draft->attachmentName : QStringLiteral("未选择附件"));
        remove->setVisible(draft->hasAttachment());
    };
    QObject::connect(remove, &QToolButton::clicked, dialog, [draft, showAttachment] {
        draft->removeAttachment();
        showAttachment();
    });
    QObject::connect(add, &QPushButton::clicked, dialog, [dialog, draft, showAttachment, notice] {
        // The coroutine lambda captures nothing and takes everything as parameters. Parameters are
        // copied into the coroutine frame, whereas captures would stay in the temporary lambda
        // object, which is gone once this statement ends and before the picker answers.
        runDetached(
            [](QPointer<QDialog> dialog, std::shared_ptr<forum::ThreadDraft> draft,
               std::function<void()> showAttachment, std::function<void(const QString &)> notice) -> QCoro::Task<> {
                QCoro::Task<QString> picking = FilePicker::pickOne(dialog);
                const QString path = co_await std::move(picking);
                // The dialog may have been destroyed while the picker was open. An empty path
                // means nothing was picked, and leaving here keeps an attachment chosen earlier.
                if (!dialog || path.isEmpty())
                    co_return;
                // The size limit goes into the read, and pickRefusal turns the outcome into a
                // message for the user. An empty message lets the file through; any other ends the
                // attempt before the draft is touched.
                const PickedFile file = PickedFile::read(path, forum::kMaxAttachmentBytes);
                const QString refusal = forum::pickRefusal(file);
                if (!refusal.isEmpty()) {
                    if (notice)
                        notice(refusal);
                    co_return;
                }
                // No co_await lies between the dialog check above and this point, so the widgets
                // used by showAttachment are still there. The row is redrawn only if the draft
                // reports that it took the file.
                if (draft->takeAttachment(file.bytes, file.fileName))
                    showAttachment();
            }(dialog, draft, showAttachment, notice),
            QStringLiteral("ForumCreateDialog.attach"));
    });

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("forumCreateCancel"));
    auto *publish = new QPushButton(QStringLiteral("发布"));
    publish->setObjectName(QStringLiteral("forumCreatePublish"));
    // As the default button it is pressed by Enter from the title or tags field. In the content
    // editor Enter starts a new line instead.
    publish->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(publish);
    layout->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Set by "发布" alone: every other way out (a click outside, Escape) is "取消".
    auto published = std::make_shared<bool>(false);
    // The fields are copied and the flag is set before accept(), because accepting ends the dialog
    // and lets the waiting coroutine go on to read both.
    QObject::connect(publish, &QPushButton::clicked, dialog, [dialog, draft, published, title, tags, content] {
        draft->title = title->text();
        draft->tags = tags->text();
        draft->content = content->toPlainText();
        *published = true;
        dialog->accept();
    });
    dialog->resize(640, 560);
    // The dialog's integer result is dropped; the published flag alone tells a draft from a
    // cancel. After the wait no widget is touched, since the dialog may be gone by then.
    QCoro::Task<int> showing = runDialog(dialog, OutsidePress::cancels);
    co_await std::move(showing);
    if (!*published)
        co_return std::nullopt;
    co_return *draft;
}

QCoro::Task<> moderation(QWidget *host, ForumModerationState *state)
{
    QPointer<QDialog> dialog = newDialog(host, QStringLiteral("forumModerationDialog"), QStringLiteral("论坛审核"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(StyleHelper::title(QStringLiteral("论坛审核")));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(760 + 20);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The state can be destroyed while the dialog is open, so handlers that run later go through
    // this guard. The state must still exist at the call itself, because its pending list is read
    // on the next line without a check.
    const QPointer<ForumModerationState> guard(state);
    // Holding its own list keeps the rows and the references in the loop below steady if the state
    // loads other threads later. Rows are not added or removed while the dialog is open.
    const QList<ZeltoForumThread> threads = state->pending().items;
    if (threads.isEmpty()) {
        QLabel *none = StyleHelper::plainLabel(QStringLiteral("当前没有待审核帖子"));
        none->setObjectName(QStringLiteral("forumModerationEmpty"));
        rows->addWidget(none);
    }
    // Ties a thread id to its two buttons so the changed handler can find them. The buttons belong
    // to the dialog, which is also that handler's context, so the raw pointers are not used after
    // it is gone.
    struct RowButtons {
        QString id;
        QPushButton *reject;
        QPushButton *approve;
    };
    auto buttons = std::make_shared<QList<RowButtons>>();
    for (qsizetype i = 0; i < threads.size(); ++i) {
        const ZeltoForumThread &thread = threads.at(i);
        // A divider precedes each row except the first, so three threads get two dividers.
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            rows->addWidget(divider);
        }
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("forumModerationRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 8, 4, 8);
        rowLayout->setSpacing(8);
        auto *texts = new QVBoxLayout;
        auto *title = new ElidedLabel(thread.title, 1);
        title->setObjectName(QStringLiteral("forumModerationTitle"));
        texts->addWidget(title);
        auto *author = new ElidedLabel(QStringLiteral("作者: ") + thread.authorName, 1);
        StyleHelper::setMuted(author);
        texts->addWidget(author);
        rowLayout->addLayout(texts, 1);
        QPushButton *reject = forumviews::tonalButton(QString(), QStringLiteral("驳回"));
        reject->setObjectName(QStringLiteral("forumModerationReject"));
        auto *approve = new QPushButton(QStringLiteral("通过"));
        approve->setObjectName(QStringLiteral("forumModerationApprove"));
        // Push buttons inside a QDialog are auto-default, so Enter could otherwise press this one
        // and approve a thread unintentionally.
        approve->setDefault(false);
        approve->setAutoDefault(false);
        rowLayout->addWidget(reject);
        rowLayout->addWidget(approve);
        rows->addWidget(row);
        const QString id = thread.id;
        // Both buttons of a row share this and differ in the action string. It starts the decision
        // and returns at once; closing the dialog is left to the decided signal below.
        const auto decide = [guard, id](const QString &action) {
            if (guard)
                runDetached(guard->decide(action, id), QStringLiteral("ForumModeration.decide"));
        };
        QObject::connect(reject, &QPushButton::clicked, dialog, [decide] { decide(QStringLiteral("reject")); });
        QObject::connect(approve, &QPushButton::clicked, dialog, [decide] { decide(QStringLiteral("approve")); });
        buttons->push_back({id, reject, approve});
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("forumModerationClose"));
    actions->addWidget(close);
    layout->addLayout(actions);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Busy is asked per thread id, so a decision under way for one thread disables that row's pair
    // and leaves the other rows usable.
    QObject::connect(state, &ForumModerationState::changed, dialog, [guard, buttons] {
        if (!guard)
            return;
        for (const RowButtons &row : *buttons) {
            row.reject->setEnabled(!guard->busy(row.id));
            row.approve->setEnabled(!guard->busy(row.id));
        }
    });
    // The first successful decision closes the whole dialog, whichever row it came from. If the
    // state itself is destroyed, the next connection rejects the dialog, so the waiting coroutine
    // ends instead of leaving buttons with nothing behind them.
    QObject::connect(state, &ForumModerationState::decided, dialog, &QDialog::accept);
    QObject::connect(state, &QObject::destroyed, dialog, &QDialog::reject);
    dialog->resize(820, threads.isEmpty() ? 220 : 520);
    QCoro::Task<int> showing = runDialog(dialog, OutsidePress::cancels);
    co_await std::move(showing);
}

} // namespace zl::forumdialogs
