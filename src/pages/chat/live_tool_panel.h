#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zl {

class ChatPageState;
class FlowLayout;
struct LiveToolRun;

// The progress of the running reply at the end of the conversation: the
// phase, the provider, the start of the thinking and a chip per command,
// each opening its run's detail window.
class LiveToolPanel : public QFrame {
    Q_OBJECT
public:
    explicit LiveToolPanel(ChatPageState &state, QWidget *parent = nullptr);

    // Redraws from the state.
    void refresh();
    QString statusText() const;
    QString statusIconName() const;
    QStringList chipTexts() const;
    // The chips shown now, in run order.
    QList<QPushButton *> chips() const;
    QPushButton *toggleButton() const { return m_toggle; }

signals:
    void openRun(const LiveToolRun &run);

private:
    ChatPageState &m_state;
    QWidget *m_hint = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_provider = nullptr;
    QLabel *m_thinking = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipLayout = nullptr;
    // Kept across refreshes: the reveal changes the state every frame, and a
    // click whose press and release straddle a change must find its button.
    QList<QPushButton *> m_chipButtons;
    QPushButton *m_toggle = nullptr;
    QString m_iconName;
};

} // namespace zl
