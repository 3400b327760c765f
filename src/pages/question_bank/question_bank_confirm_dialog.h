#pragma once

#include "pages/question_bank/question_bank_overlay.h"

class QPushButton;

namespace zl {

// A small question with "取消" and a confirming action; answered() carries
// true only for the confirming action. A dismissal answers false.
class QuestionBankConfirmDialog : public QuestionBankOverlay {
    Q_OBJECT
public:
    QuestionBankConfirmDialog(QWidget *host, const QString &title, const QString &text, const QString &confirmText);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

signals:
    void answered(bool confirmed);

private:
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_answer = false;
};

} // namespace zl
