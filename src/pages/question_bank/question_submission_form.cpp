/*
 * Keeps the fields and the sheet's controller in step: edits go to the controller's setters, and
 * its changed signal brings texts, preview and button state back through sync. A submission is
 * checked, marked as running in the controller and passed on by submitRequested. Whoever receives
 * that signal must clear the mark when the answer arrives, or the button stays disabled.
 */
#include "pages/question_bank/question_submission_form.h"

#include "pages/question_bank/question_sheet.h"
#include "pages/question_bank/question_submission_fields.h"
#include "platform/text.h"
#include "services/question_bank/question_sheet_controller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionSubmissionForm::QuestionSubmissionForm(QuestionSheet *sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_controller(sheet->controller())
{
    setObjectName(QStringLiteral("qsSubmissionFormBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_fields = new QuestionSubmissionFields({QStringLiteral("写下步骤、命令、结果与结论..."), 5, 10, QString()}, this);
    column->addWidget(m_fields);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("qsSubmitFlag"));
    m_fields->toggleRow()->addWidget(m_submit);
    // Done before the connections below, so that restoring the stored texts does not send them
    // back to the controller as edits.
    m_fields->setTexts(m_controller->flagText(), m_controller->wpText());

    connect(m_fields, &QuestionSubmissionFields::flagEdited, m_controller, &QuestionSheetController::setFlagText);
    connect(m_fields, &QuestionSubmissionFields::wpEdited, m_controller, &QuestionSheetController::setWpText);
    connect(m_fields, &QuestionSubmissionFields::previewToggled, this,
            [this] { m_controller->setShowPreview(!m_controller->showPreview()); });
    connect(m_controller, &QuestionSheetController::draftApplied, this,
            [this](const QString &flag, const QString &wp) { m_fields->setTexts(flag, wp); });
    connect(m_controller, &QuestionSheetController::changed, this, &QuestionSubmissionForm::sync);
    connect(m_submit, &QPushButton::clicked, this, &QuestionSubmissionForm::submit);
    sync();
}

bool QuestionSubmissionForm::submitEnabled(const QuestionSheetController &c)
{
    return !c.submitting() && !isBlank(c.flagText()) && !isBlank(c.wpText());
}

void QuestionSubmissionForm::sync()
{
    m_fields->setTexts(m_controller->flagText(), m_controller->wpText());
    m_fields->showPreview(m_controller->showPreview());
    m_submit->setText(m_controller->submitting() ? QStringLiteral("提交中...") : QStringLiteral("提交 Flag"));
    m_submit->setEnabled(submitEnabled(*m_controller));
}

void QuestionSubmissionForm::submit()
{
    // The button's state does not depend on a session, so it can be pressed when none is active;
    // the click then has no effect.
    if (!submitEnabled(*m_controller) || !m_controller->activeSession())
        return;
    const QString sessionId = trimText(m_controller->activeSession()->sessionId);
    if (sessionId.isEmpty())
        return;
    // Comes after every early return, so the mark is never left set without a request, and before
    // the signal, so that a second click fails submitEnabled while the first is running.
    m_controller->setSubmitting(true);
    // The field texts go untrimmed.
    emit submitRequested(sessionId, m_fields->flagText(), m_fields->wpText());
}

} // namespace zl
