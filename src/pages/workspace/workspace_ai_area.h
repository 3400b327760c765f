#pragma once

#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;

// The assistant area beside the WriteUp: its title and model status, the
// task input with "发送" and "中断", and the transcript.
class WorkspaceAiArea : public QWidget {
    Q_OBJECT
public:
    // From this width on the input and its buttons share a row.
    static constexpr int kRowBreakpoint = 360;
    static constexpr int kTranscriptMinHeight = 120;
    static constexpr int kTranscriptFrameMs = 16;

    explicit WorkspaceAiArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    QLabel *statusLabel() const { return m_status; }
    QVBoxLayout *body() const { return m_body; }
    QPlainTextEdit *input() const { return m_input; }
    QLabel *inputError() const { return m_inputError; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *interruptButton() const { return m_interrupt; }
    QPlainTextEdit *transcript() const { return m_transcript; }
    // The input and the buttons share a row.
    bool inputOnOneRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void send();
    void fitInputHeight();
    void showTranscript();
    bool grewFromShown(const QString &now) const;
    void rememberShown(const QString &text);

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QLabel *m_status;
    QVBoxLayout *m_body;
    QBoxLayout *m_inputRow;
    QPlainTextEdit *m_input;
    QLabel *m_inputError;
    QPushButton *m_send;
    QPushButton *m_interrupt;
    QPlainTextEdit *m_transcript;
    QTimer *m_transcriptFrame;
    // What the transcript box shows: the transcript itself, or of a growing
    // reply (appended to, not set again) its size and ends.
    QString m_shown;
    bool m_showingReply = false;
    qsizetype m_shownSize = 0;
    QString m_shownHead;
    QString m_shownTail;
};

} // namespace zl
