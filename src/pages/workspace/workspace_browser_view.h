#pragma once

#include <QWidget>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;

// The browser mode's frame: a toolbar with "返回主工作区" over the area
// that holds the web view of the target.
class WorkspaceBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceBrowserView(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    QPushButton *backButton() const { return m_back; }
    QVBoxLayout *toolbarRow() const { return m_toolbar; }
    // Where the web view goes.
    QWidget *viewSlot() const { return m_viewSlot; }

private:
    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QPushButton *m_back;
    QVBoxLayout *m_toolbar;
    QWidget *m_viewSlot;
};

} // namespace zl
