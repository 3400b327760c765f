#pragma once

#include <QWidget>

#include <memory>

class QTabWidget;

namespace zl {

class QuestionSolvingWorkspaceState;
class WorkspaceAiArea;
class WorkspaceWpEditor;

// The upper area of the workspace: the WriteUp editor alone, or with the
// assistant beside it (from a width of 980, 6 : 4) or under a second tab.
class WorkspaceUpperArea : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { editorOnly, sideBySide, tabs };

    explicit WorkspaceUpperArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    Arrangement arrangement() const { return m_arrangement; }
    WorkspaceWpEditor *wpEditor() const { return m_editor; }
    WorkspaceAiArea *aiArea() const { return m_ai; }
    QTabWidget *tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    WorkspaceWpEditor *m_editor;
    WorkspaceAiArea *m_ai;
    QWidget *m_content = nullptr;
    QTabWidget *m_tabs = nullptr;
    Arrangement m_arrangement = Arrangement::editorOnly;
    bool m_arranged = false;
};

} // namespace zl
