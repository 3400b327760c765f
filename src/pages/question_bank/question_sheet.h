#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "widgets/common/modal_layer.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zl {

class AppLoadingIndicator;
class QuestionBankController;
class QuestionSheet;
class QuestionSheetController;
class SnackBar;
struct ColorScheme;

// What other parts of the application plug into the question sheet. Set once
// by whoever wires the pages together; an unset hook leaves its button inert.
struct QuestionSheetHooks {
    // "开始训练", after the sheet has closed: push the solving workspace of
    // the question with its runtime item.
    std::function<void(QWidget *host, const ZeltoQuestion &question, const ZeltoQuestionRuntimeItem &runtimeItem)>
        startTraining;
    // "提交 WP / Flag": the submission dialog of the question.
    std::function<void(QWidget *host, const ZeltoQuestion &question)> openSubmitDialog;
    // "历史WP": the submission history; a pair chosen there goes back through
    // sheet->controller()->applyHistoryDraft() while the sheet is still shown.
    std::function<void(QuestionSheet *sheet)> openHistory;
    // Fills the slot at the end of the environment card (the submission form
    // of the live session) once per sheet; the form keeps its texts in the
    // controller (flagText, wpText) and follows draftApplied.
    std::function<void(QuestionSheet *sheet, QWidget *slot)> buildSubmissionForm;
};

// The detail view of one question as a modal bottom sheet over the window of
// its host page: the question, the state of its runtime container, its steps,
// the controls of the private environment and, while a session is live, the
// environment card. The state and every rule live in QuestionSheetController;
// this view draws it and forwards the user's actions.
class QuestionSheet : public ModalLayer {
    Q_OBJECT
public:
    // The sheet's widgets (and the form's fields) go this long after it closed,
    // so that a closing hand-off can still read them.
    static constexpr int kDisposeDelayMs = 450;
    static constexpr int kMaxPanelWidth = 960;

    // Opens the sheet of `question` over the window of `host` and returns at once.
    static QuestionSheet *open(QWidget *host, const ZeltoQuestion &question, QuestionBankController *bank);
    // Takes over `controller`, shows itself and runs the first build.
    QuestionSheet(QWidget *host, QuestionSheetController *controller);
    ~QuestionSheet() override;

    static void setHooks(QuestionSheetHooks hooks);
    static const QuestionSheetHooks &hooks();
    static QColor runtimeStatusColor(const ColorScheme &scheme, const std::optional<ZeltoQuestionRuntimeItem> &item);

    QuestionSheetController *controller() const { return m_controller; }
    QWidget *host() const { return m_host; }
    QWidget *panel() const;
    QWidget *submissionFormSlot() const { return m_formSlot; }
    bool isDismissed() const { return m_dismissed; }

public slots:
    // Closes the sheet (by "关闭", the done button, "开始训练" or a dismissal).
    void dismiss();

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void refresh();
    void place();
    void startTraining();
    void copyQuestionInfo();
    QPushButton *addAction(const QString &objectName, const QString &text);

    QPointer<QWidget> m_host;
    QuestionSheetController *m_controller = nullptr;
    bool m_dismissed = false;

    QFrame *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_actionRow = nullptr;
    QLabel *m_status = nullptr;
    AppLoadingIndicator *m_spinner = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_resource = nullptr;
    QLabel *m_syncNote = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_closeEnv = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_history = nullptr;
    QPushButton *m_dismiss = nullptr;
    QPushButton *m_done = nullptr;
    QFrame *m_card = nullptr;
    QLabel *m_cardTitle = nullptr;
    QLabel *m_access = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_formSlot = nullptr;
    SnackBar *m_snackBar = nullptr;
};

} // namespace zl
