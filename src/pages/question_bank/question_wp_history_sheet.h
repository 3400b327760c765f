#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_submission.h"
#include "pages/question_bank/question_bank_overlay.h"
#include "services/question_bank/question_submission_draft.h"

#include <QColor>

class QLabel;
class QVBoxLayout;

namespace zl {

class QuestionWpHistoryState;
struct ColorScheme;

// "历史WP": the submissions the platform keeps for a question, as a bottom
// sheet. Rows copy the WP or flag, delete a submission after a confirmation,
// or hand the pair back ("填入当前提交", picked()). A change of the window's
// size builds the list anew and fetches it again.
class QuestionWpHistorySheet : public QuestionBankOverlay {
    Q_OBJECT
public:
    QuestionWpHistorySheet(QWidget *host, const ZeltoQuestion &question);

    QuestionWpHistoryState *state() const { return m_state; }
    QWidget *listArea() const { return m_list; }

    static QColor _submissionStateColor(const ColorScheme &scheme, const QString &state);

signals:
    void picked(const QuestionSubmissionDraft &draft);
    // A short message for the page ("WP 已复制到剪贴板", a failed delete).
    void message(const QString &text);

protected:
    void windowMetricsChanged() override;

private:
    void rebuildList();
    QWidget *buildRow(const ZeltoQuestionRuntimeSubmission &item, QWidget *parent);
    void confirmDelete(const QString &submissionId);

    QuestionWpHistoryState *m_state;
    QWidget *m_list;
    QVBoxLayout *m_listColumn;
    QSize m_windowSize;
};

} // namespace zl
