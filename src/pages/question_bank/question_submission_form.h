#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace zl {

class QuestionSheet;
class QuestionSheetController;
class QuestionSubmissionFields;

// The submission form at the end of the sheet's environment card: the texts,
// the preview and "提交 Flag" live in the sheet's controller, so that they
// survive while no session is live and a history draft can fill them.
class QuestionSubmissionForm : public QWidget {
    Q_OBJECT
public:
    QuestionSubmissionForm(QuestionSheet *sheet, QWidget *parent);

    QuestionSubmissionFields *fields() const { return m_fields; }
    QPushButton *submitButton() const { return m_submit; }
    static bool submitEnabled(const QuestionSheetController &controller);

signals:
    // "提交 Flag" with the session id, the untrimmed flag and WP.
    void submitRequested(const QString &sessionId, const QString &flag, const QString &wpMarkdown);

private:
    void sync();
    void submit();

    QPointer<QuestionSheet> m_sheet;
    QuestionSheetController *m_controller;
    QuestionSubmissionFields *m_fields;
    QPushButton *m_submit;
};

} // namespace zl
