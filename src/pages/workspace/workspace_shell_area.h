#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zl {

class QuestionSolvingWorkspaceState;
class TerminalView;

// The command area: its status line, the HTML preview toggle, "重连", in
// the compact form a command input with "发送", and the terminal.
class HtmlPreviewBody;

class WorkspaceShellArea : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceShellArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);
    ~WorkspaceShellArea() override;

    // Compact below a window width of 920: status above the buttons, the
    // command input shown, the terminal also taking text from input methods.
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    void sync();

    // The workspace's key hook: Tab and Enter go to the shell as "\t" and
    // "\r"; every other key is left to the terminal view.
    bool onTerminalKeyEvent(QKeyEvent *event);

    TerminalView *terminalView() const { return m_terminal; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    QPushButton *previewToggle() const { return m_previewToggle; }
    QLineEdit *commandInput() const { return m_input; }
    QPushButton *sendButton() const { return m_send; }
    // Where the pinned HTML preview goes, beside or under the terminal.
    QWidget *previewSlot() const { return m_previewSlot; }
    HtmlPreviewBody *pinnedPreview() const { return m_pinned; }
    // The floating preview while the pointer rests on the toggle (wide area only).
    QWidget *floatingPreview() const { return m_floating; }
    // Shows the floating preview for a pointer at `windowPos`, or moves it.
    void showFloatingPreviewAt(QPoint windowPos);
    void removeFloatingPreview();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    bool m_compact = false;
    bool m_arranged = false;

    QLabel *m_status;
    QPushButton *m_previewToggle;
    QPushButton *m_reconnect;
    QWidget *m_controls;           // status and buttons
    QBoxLayout *m_controlsLayout;
    QWidget *m_buttons;
    QWidget *m_inputRow;
    QLineEdit *m_input;
    QPushButton *m_send;
    QWidget *m_terminalBox;
    QBoxLayout *m_terminalRow;
    TerminalView *m_terminal;
    QWidget *m_previewSlot;
    HtmlPreviewBody *m_pinned;
    QPointer<QWidget> m_floating;
    QPoint m_hoverPosition;
};

} // namespace zl
