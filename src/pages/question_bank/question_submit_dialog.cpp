/*
 * Shows a centred overlay with the flag and WP fields and sends out a single draft. Edits, preview
 * toggles and the submission all end in sync, which derives the widgets' state from the fields and
 * two flags. The dialog closes before it emits submitted, so the receiver has to report the
 * outcome elsewhere; the dialog never returns to an editable state after that.
 */
#include "pages/question_bank/question_submit_dialog.h"

#include "pages/question_bank/question_submission_fields.h"
#include "platform/text.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

QuestionSubmitDialog::QuestionSubmitDialog(QWidget *host, const ZeltoQuestion &question)
    : QuestionBankOverlay(host, Placement::centered)
{
    setObjectName(QStringLiteral("submitWpFlagDialog"));
    setPanelWidth(kWidth);
    QLabel *title = StyleHelper::title(QStringLiteral("提交 WP / Flag · ") + question.id, panel(), 1.2);
    title->setObjectName(QStringLiteral("submitDialogTitle"));
    panelLayout()->addWidget(title);

    // Only the fields scroll: the editor can grow to 16 lines and the preview adds more below it,
    // while the title and the buttons stay in view.
    auto *scroll = new QScrollArea(panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fields = new QuestionSubmissionFields({QStringLiteral("写下解题思路、步骤、命令和结论..."), 8, 16,
                                             QStringLiteral("将自动在题目容器 /tmp 目录尝试读取 flag 并比对。")});
    scroll->setWidget(m_fields);
    scroll->setMinimumHeight(360);
    panelLayout()->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), panel());
    m_cancel->setObjectName(QStringLiteral("submitDialogCancel"));
    m_submit = new QPushButton(QStringLiteral("提交"), panel());
    m_submit->setObjectName(QStringLiteral("submitDialogSubmit"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    panelLayout()->addLayout(actions);

    // Since sync calls showPreview, each edit also renders an open preview afresh.
    connect(m_fields, &QuestionSubmissionFields::flagEdited, this, &QuestionSubmitDialog::sync);
    connect(m_fields, &QuestionSubmissionFields::wpEdited, this, &QuestionSubmitDialog::sync);
    connect(m_fields, &QuestionSubmissionFields::previewToggled, this, [this] {
        m_showPreview = !m_showPreview;
        sync();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QuestionBankOverlay::closeOverlay);
    connect(m_submit, &QPushButton::clicked, this, &QuestionSubmitDialog::submit);
    // Runs before the overlay opens, so that it first appears with "提交" disabled, as both fields
    // are empty.
    sync();
    openOverlay();
    m_fields->flagField()->setFocus();
}

void QuestionSubmitDialog::sync()
{
    m_fields->showPreview(m_showPreview);
    m_cancel->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("提交中...") : QStringLiteral("提交"));
    m_submit->setEnabled(!m_submitting && !isBlank(m_fields->flagText()) && !isBlank(m_fields->wpText()));
}

void QuestionSubmitDialog::submit()
{
    // Checks for itself instead of relying on the disabled button, and also refuses once the
    // overlay has been closed.
    if (m_submitting || isClosed() || isBlank(m_fields->flagText()) || isBlank(m_fields->wpText()))
        return;
    // Never set back to false, so a further click while the dialog is closing cannot send a second
    // draft.
    m_submitting = true;
    sync();
    // Copied out before closing, so the receiver does not depend on the fields. Both texts are
    // trimmed here, unlike in the sheet's form: " flag{a} " is sent as "flag{a}".
    const QuestionSubmissionDraft draft{trimText(m_fields->flagText()), trimText(m_fields->wpText())};
    closeOverlay();
    emit submitted(draft);
}

} // namespace zl
