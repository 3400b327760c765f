#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;

// The assistant area beside the WriteUp: its title and model status; the
// conversation itself goes into body().
class WorkspaceAiArea : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceAiArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    QLabel *statusLabel() const { return m_status; }
    // Where the input, the buttons and the transcript are placed.
    QVBoxLayout *body() const { return m_body; }

private:
    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QLabel *m_status;
    QVBoxLayout *m_body;
};

} // namespace zl
