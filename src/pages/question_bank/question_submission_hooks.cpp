/*
 * Connects the submission form, the dialog and the history sheet to coroutines that send a flag
 * and WP, report the result and, if it was accepted, start the publication. The flows run detached
 * and can outlast the widgets that started them, so they hold QPointers to widgets and copies of
 * all other data, and test the pointers again after waiting. Messages pass through notify, which
 * picks a place that is still there.
 */
#include "pages/question_bank/question_submission_hooks.h"

#include "pages/question_bank/question_bank_page.h"
#include "pages/question_bank/question_sheet.h"
#include "pages/question_bank/question_submission_form.h"
#include "pages/question_bank/question_submit_dialog.h"
#include "pages/question_bank/question_wp_history_sheet.h"
#include "platform/detached_task.h"
#include "services/question_bank/question_sheet_controller.h"
#include "services/question_bank/question_submission_flows.h"
#include "services/question_bank/writeup_publication.h"
#include "widgets/common/snack_bar.h"

#include <QLayout>

namespace zl {

namespace {

// A dismissed sheet lives on for a short time before it is disposed of, so a non-null pointer
// alone does not mean that the user can see it.
bool sheetShown(const QPointer<QuestionSheet> &sheet)
{
    return sheet && !sheet->isDismissed();
}

// The sheet of `question` shown in the window of `widget`, if any.
QPointer<QuestionSheet> shownSheetFor(QWidget *widget, const QString &questionId)
{
    if (!widget || !widget->window())
        return {};
    const auto sheets = widget->window()->findChildren<QuestionSheet *>();
    // Runs from the back, so if several sheets show the same question, the last in child order
    // wins.
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it) {
        if (!(*it)->isDismissed() && (*it)->controller()->question().id == questionId)
            return *it;
    }
    return {};
}

// The parameters are values because the coroutine resumes after its caller has returned;
// references to the caller's arguments could dangle by then.
QCoro::Task<> publishFlow(QPointer<QuestionSheet> sheet, QPointer<QuestionBankPage> page, QString flag,
                          ZeltoQuestion question, ZeltoQuestionRuntimeSubmitResult result, QString wpMarkdown)
{
    if (!page)
        co_return;
    // Read before waiting, while the page is known to exist, so a change of the setting during the
    // publication has no effect on this one.
    const bool autoPublish = page->options().autoPublishPublicWriteup;
    auto pending = WriteupPublication::_maybeAutoPublishPublicWriteup(autoPublish, flag, question, result, wpMarkdown);
    const std::optional<QString> message = co_await std::move(pending);
    // The page may have gone during the wait; the message is then dropped, even if the sheet is
    // still shown.
    if (message && page)
        QuestionSubmissionHooks::notify(sheet, page, *message);
}

QCoro::Task<> formFlow(QPointer<QuestionSheet> sheet, QPointer<QuestionBankPage> page, ZeltoQuestion question,
                       QString sessionId, QString flag, QString wpMarkdown)
{
    std::optional<ZeltoQuestionRuntimeSubmitResult> result;
    std::exception_ptr failure;
    try {
        auto pending = QuestionSubmissionFlows::submitWithSession(sessionId, flag, wpMarkdown);
        result = co_await std::move(pending);
    } catch (...) {
        // Only stored, so that the steps below run after success and failure alike. From here on,
        // an empty result means that the call threw.
        failure = std::current_exception();
    }
    // Comes before any return, so the form's button is released whatever the outcome.
    if (sheetShown(sheet))
        sheet->controller()->setSubmitting(false);
    // One of the two is enough to go on: a shown sheet can take the message without the page, and
    // the page without the sheet.
    if (!sheetShown(sheet) && !page)
        co_return;
    if (!result) {
        QuestionSubmissionHooks::notify(sheet, page, QuestionSubmissionFlows::formFailureMessage(failure));
        co_return;
    }
    // The verdict is shown first; the publication runs on its own and may add a second message
    // later.
    QuestionSubmissionHooks::notify(sheet, page, QuestionSubmissionFlows::resultMessage(*result));
    if (result->accepted)
        QuestionSubmissionHooks::publish(sheet, page, flag, question, *result, wpMarkdown);
}

QCoro::Task<> dialogFlow(QPointer<QuestionBankPage> page, QPointer<QWidget> host, ZeltoQuestion question,
                         QuestionSubmissionDraft draft)
{
    std::optional<ZeltoQuestionRuntimeSubmitResult> result;
    std::exception_ptr failure;
    try {
        auto pending = QuestionSubmissionFlows::submitDraft(question, draft);
        result = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!page)
        co_return;
    // Looked up after the wait, because the sheet may have been closed or opened meanwhile. If the
    // host has gone, the search starts from the page's window instead.
    const QPointer<QuestionSheet> sheet = shownSheetFor(host ? host.data() : page.data(), question.id);
    if (!result) {
        QuestionSubmissionHooks::notify(sheet, page, QuestionSubmissionFlows::dialogFailureMessage(failure));
        co_return;
    }
    QuestionSubmissionHooks::notify(sheet, page, QuestionSubmissionFlows::resultMessage(*result));
    if (result->accepted)
        QuestionSubmissionHooks::publish(sheet, page, draft.flag, question, *result, draft.wpMarkdown);
}

} // namespace

// Starts from the hooks in place and writes the whole set back, so that startTraining and hooks
// set earlier survive. A repeated call changes nothing.
void QuestionSubmissionHooks::install()
{
    QuestionSheetHooks hooks = QuestionSheet::hooks();
    if (!hooks.buildSubmissionForm)
        hooks.buildSubmissionForm = &QuestionSubmissionHooks::buildSubmissionForm;
    if (!hooks.openSubmitDialog)
        hooks.openSubmitDialog = [](QWidget *host, const ZeltoQuestion &question) { openSubmitDialog(host, question); };
    if (!hooks.openHistory)
        hooks.openHistory = [](QuestionSheet *sheet) { openHistory(sheet); };
    QuestionSheet::setHooks(std::move(hooks));
}

// Climbs the parents first. A widget in an overlay need not be a descendant of the page, so the
// window is searched next, skipping pages that are not visible. Gives null when neither way finds
// one.
QuestionBankPage *QuestionSubmissionHooks::pageOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<QuestionBankPage *>(w))
            return page;
    }
    if (widget && widget->window()) {
        for (QuestionBankPage *page : widget->window()->findChildren<QuestionBankPage *>()) {
            if (page->isVisible())
                return page;
        }
    }
    return nullptr;
}

// If the sheet is not shown and the page has gone, the text is dropped silently.
void QuestionSubmissionHooks::notify(const QPointer<QuestionSheet> &sheet, const QPointer<QuestionBankPage> &page,
                                     const QString &text)
{
    if (sheetShown(sheet))
        emit sheet->controller()->message(text);
    else if (page)
        page->snackBar()->showMessage(text, SnackBar::kVisibleMs);
}

// The references are copied into the coroutine's parameters by this call, so they need to be valid
// only until it returns.
void QuestionSubmissionHooks::publish(const QPointer<QuestionSheet> &sheet, const QPointer<QuestionBankPage> &page,
                                      const QString &flag, const ZeltoQuestion &question,
                                      const ZeltoQuestionRuntimeSubmitResult &result, const QString &wpMarkdown)
{
    runDetached(publishFlow(sheet, page, flag, question, result, wpMarkdown), QStringLiteral("WriteUp publication"));
}

void QuestionSubmissionHooks::buildSubmissionForm(QuestionSheet *sheet, QWidget *slot)
{
    auto *form = new QuestionSubmissionForm(sheet, slot);
    // The slot must arrive with a layout already set.
    slot->layout()->addWidget(form);
    QPointer<QuestionSheet> guardedSheet(sheet);
    QPointer<QuestionBankPage> page(pageOf(sheet->host()));
    const ZeltoQuestion question = sheet->controller()->question();
    // With the sheet as context, the connection ends when the sheet is destroyed; a flow already
    // started carries on with its own guarded pointers.
    QObject::connect(form, &QuestionSubmissionForm::submitRequested, sheet,
                     [guardedSheet, page, question](const QString &sessionId, const QString &flag, const QString &wp) {
                         runDetached(formFlow(guardedSheet, page, question, sessionId, flag, wp),
                                     QStringLiteral("question sheet submit"));
                     });
}

QuestionSubmitDialog *QuestionSubmissionHooks::openSubmitDialog(QWidget *host, const ZeltoQuestion &question)
{
    auto *dialog = new QuestionSubmitDialog(host, question);
    QPointer<QuestionBankPage> page(pageOf(host));
    QPointer<QWidget> guardedHost(host);
    QObject::connect(dialog, &QuestionSubmitDialog::submitted, dialog,
                     [page, guardedHost, question](const QuestionSubmissionDraft &draft) {
                         // Without the page there is nowhere to report to, so the draft is not
                         // even sent.
                         if (!page)
                             return;
                         runDetached(dialogFlow(page, guardedHost, question, draft),
                                     QStringLiteral("submission dialog"));
                     });
    return dialog;
}

QuestionWpHistorySheet *QuestionSubmissionHooks::openHistory(QuestionSheet *sheet)
{
    auto *history = new QuestionWpHistorySheet(sheet->host(), sheet->controller()->question());
    QPointer<QuestionSheet> guardedSheet(sheet);
    QPointer<QuestionBankPage> page(pageOf(sheet->host()));
    // A pick only fills the sheet's draft and submits nothing; it is ignored once the sheet has
    // been dismissed.
    QObject::connect(history, &QuestionWpHistorySheet::picked, history,
                     [guardedSheet](const QuestionSubmissionDraft &draft) {
                         if (sheetShown(guardedSheet))
                             guardedSheet->controller()->applyHistoryDraft(draft.flag, draft.wpMarkdown);
                     });
    QPointer<QuestionWpHistorySheet> guardedHistory(history);
    // An open history sheet shows the text in its own snack bar; one that comes after it closed
    // goes to the question sheet or the page.
    QObject::connect(history, &QuestionWpHistorySheet::message, history,
                     [guardedHistory, guardedSheet, page](const QString &text) {
                         if (guardedHistory && !guardedHistory->isClosed())
                             guardedHistory->snackBar()->showMessage(text, SnackBar::kVisibleMs);
                         else
                             notify(guardedSheet, page, text);
                     });
    return history;
}

} // namespace zl
