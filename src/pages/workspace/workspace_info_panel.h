#pragma once

#include <QScrollArea>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;
class WorkspaceFlagRows;
class WorkspaceReviewPanel;

// The info panel: the question, the environment and session lines, the plan
// chips, the flag lists, the review button and "重连会话".
class WorkspaceInfoPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit WorkspaceInfoPanel(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    // "label: value", one plain line.
    static QString _metaLine(const QString &label, const QString &value);
    // The meta lines the state gives, in order.
    static QStringList metaLines(const QuestionSolvingWorkspaceState &state);

    QLabel *metaLabel() const { return m_meta; }
    QPushButton *reviewButton() const { return m_review; }
    QPushButton *reopenButton() const { return m_reopen; }
    // Where the suspected and confirmed flag rows go.
    QWidget *flagRowsSlot() const { return m_flagRows; }
    WorkspaceFlagRows *flagLists() const { return m_flagLists; }
    // Where the review result panel goes.
    QWidget *reviewResultSlot() const { return m_reviewResult; }
    WorkspaceReviewPanel *reviewPanel() const { return m_reviewPanel; }

private:
    void syncReviewResult();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QLabel *m_meta;
    QWidget *m_flagRows;
    WorkspaceFlagRows *m_flagLists;
    QPushButton *m_review;
    QLabel *m_reviewMessage;
    QWidget *m_reviewResult;
    WorkspaceReviewPanel *m_reviewPanel = nullptr;
    bool m_reviewWasRunning = false;
    QPushButton *m_reopen;
};

} // namespace zl
