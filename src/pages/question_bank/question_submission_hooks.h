#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_submit_result.h"

#include <QPointer>

class QWidget;

namespace zl {

class QuestionBankPage;
class QuestionSheet;
class QuestionSubmitDialog;
class QuestionWpHistorySheet;

// The question sheet's submission form, "提交 WP / Flag" dialog and "历史WP"
// sheet, and what their answers lead to: the result message and the public
// WriteUp. The hooks get only a widget of the sheet; the flows find the
// question bank page (and its auto-publication setting) from it, and drop
// what arrives after that page has gone.
class QuestionSubmissionHooks {
public:
    QuestionSubmissionHooks() = delete;

    // Sets the three hooks of QuestionSheet that are not set yet.
    static void install();

    static void buildSubmissionForm(QuestionSheet *sheet, QWidget *slot);
    static QuestionSubmitDialog *openSubmitDialog(QWidget *host, const ZeltoQuestion &question);
    static QuestionWpHistorySheet *openHistory(QuestionSheet *sheet);

    // The page that holds `widget`, or the one shown in its window.
    static QuestionBankPage *pageOf(QWidget *widget);
    // Where a message goes: the sheet while it is shown, else the page.
    static void notify(const QPointer<QuestionSheet> &sheet, const QPointer<QuestionBankPage> &page,
                       const QString &text);
    // Starts the publication of an accepted result (not awaited).
    static void publish(const QPointer<QuestionSheet> &sheet, const QPointer<QuestionBankPage> &page,
                        const QString &flag, const ZeltoQuestion &question,
                        const ZeltoQuestionRuntimeSubmitResult &result, const QString &wpMarkdown);
};

} // namespace zl
