#pragma once

#include "api/pub/content/zelto_question.h"
#include "pages/question_bank/question_bank_overlay.h"
#include "services/question_bank/question_submission_draft.h"

class QPushButton;

namespace zl {

class QuestionSubmissionFields;

// "提交 WP / Flag · <id>": a flag and WP typed for a submission of their own.
// "提交" closes the dialog with the trimmed pair (submitted()); "取消", a
// press outside or Escape close it without one. The submission itself runs
// after the dialog has closed.
class QuestionSubmitDialog : public QuestionBankOverlay {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;

    QuestionSubmitDialog(QWidget *host, const ZeltoQuestion &question);

    QuestionSubmissionFields *fields() const { return m_fields; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *submitButton() const { return m_submit; }
    bool submitting() const { return m_submitting; }

signals:
    void submitted(const QuestionSubmissionDraft &draft);

private:
    void sync();
    void submit();

    QuestionSubmissionFields *m_fields;
    QPushButton *m_cancel;
    QPushButton *m_submit;
    bool m_submitting = false;
    bool m_showPreview = false;
};

} // namespace zl
