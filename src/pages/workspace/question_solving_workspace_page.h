#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "services/workspace/question_solving_workspace_state.h"

#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QTabWidget;
class QToolButton;

namespace zl {

class SnackBar;
class WorkspaceBrowserView;
class WorkspaceChipBar;
class WorkspaceInfoPanel;
class WorkspaceMainPanel;
class WorkspaceModeSwitcher;
class WorkspaceShellArea;
class WorkspaceUpperArea;

// The solving workspace of one question: the page the question sheet opens
// with "开始训练". It draws its QuestionSolvingWorkspaceState and forwards
// the user's actions to it; the state opens or resumes the runtime session
// as soon as the page is built and is disposed when the page goes (the
// session itself stays open on the platform).
//
// Desktop form from a window 900 wide with a shortest side of 700: the info
// panel left of (from 1280) or above the main panel, which the browser view
// can replace. Mobile form: tabs "信息", "工作区", "命令", or the browser
// view alone in browser mode.
class QuestionSolvingWorkspacePage : public QWidget {
    Q_OBJECT
public:
    QuestionSolvingWorkspacePage(ZeltoQuestion question, ZeltoQuestionRuntimeItem runtimeItem,
                                 QWidget *parent = nullptr);
    QuestionSolvingWorkspacePage(ZeltoQuestion question, ZeltoQuestionRuntimeItem runtimeItem,
                                 QuestionSolvingWorkspaceState::Options options, QWidget *parent = nullptr);
    ~QuestionSolvingWorkspacePage() override;

    const ZeltoQuestion &question() const { return m_state->question(); }
    const ZeltoQuestionRuntimeItem &runtimeItem() const { return m_state->runtimeItem(); }
    QuestionSolvingWorkspaceState *state() const { return m_state.get(); }

    bool mobileForm() const { return m_mobile; }
    QLabel *titleLabel() const { return m_title; }
    WorkspaceInfoPanel *infoPanel() const { return m_info; }
    WorkspaceChipBar *chipBar() const { return m_chips; }
    WorkspaceUpperArea *upperArea() const { return m_upper; }
    WorkspaceShellArea *shellArea() const { return m_shell; }
    WorkspaceBrowserView *browserView() const { return m_browser; }
    // Desktop form only.
    WorkspaceMainPanel *mainPanel() const { return m_mainPanel; }
    WorkspaceModeSwitcher *modeSwitcher() const { return m_switcher; }
    // Mobile form outside browser mode only.
    QTabWidget *mobileTabs() const { return m_tabs; }

    void showNotice(const QString &text);

signals:
    // The user asked to leave the workspace.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void arrange();
    void syncAll();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_holder = nullptr;     // keeps the parts while no container does
    QWidget *m_body = nullptr;
    QBoxLayout *m_bodyLayout = nullptr;
    WorkspaceInfoPanel *m_info = nullptr;
    WorkspaceChipBar *m_chips = nullptr;
    WorkspaceUpperArea *m_upper = nullptr;
    WorkspaceShellArea *m_shell = nullptr;
    WorkspaceBrowserView *m_browser = nullptr;
    WorkspaceMainPanel *m_mainPanel = nullptr;
    WorkspaceModeSwitcher *m_switcher = nullptr;
    QTabWidget *m_tabs = nullptr;
    SnackBar *m_snackBar = nullptr;

    bool m_arranged = false;
    bool m_mobile = false;
    bool m_beside = false;
    bool m_mobileBrowser = false;
};

} // namespace zl
