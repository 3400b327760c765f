/*
 * Lays out the workspace of one question and moves its parts between containers as the window size
 * or browser mode changes. build() makes the five long-lived parts once; arrange() places them in
 * the desktop, mobile tab or mobile browser form and ends in syncAll(), which has them redraw from
 * the shared state. The state's change signal also leads to syncAll(), which goes back to
 * arrange() when browser mode on mobile calls for other containers.
 */
#include "pages/workspace/question_solving_workspace_page.h"

#include "pages/workspace/workspace_browser_view.h"
#include "pages/workspace/workspace_chip_bar.h"
#include "pages/workspace/workspace_flag_rows.h"
#include "pages/workspace/workspace_info_panel.h"
#include "pages/workspace/workspace_layout.h"
#include "pages/workspace/workspace_main_panel.h"
#include "pages/workspace/workspace_mode_switcher.h"
#include "pages/workspace/workspace_shell_area.h"
#include "pages/workspace/workspace_upper_area.h"
#include "pages/workspace/workspace_wp_editor.h"
#include "widgets/common/snack_bar.h"
#include "widgets/terminal/terminal_view.h"
#include "widgets/theme/style_helper.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace zl {

QuestionSolvingWorkspacePage::QuestionSolvingWorkspacePage(ZeltoQuestion question,
                                                           ZeltoQuestionRuntimeItem runtimeItem, QWidget *parent)
    : QuestionSolvingWorkspacePage(std::move(question), std::move(runtimeItem),
                                   QuestionSolvingWorkspaceState::Options(), parent)
{
}

QuestionSolvingWorkspacePage::QuestionSolvingWorkspacePage(ZeltoQuestion question,
                                                           ZeltoQuestionRuntimeItem runtimeItem,
                                                           QuestionSolvingWorkspaceState::Options options,
                                                           QWidget *parent)
    : QWidget(parent),
      m_state(QuestionSolvingWorkspaceState::create(std::move(question), std::move(runtimeItem), std::move(options)))
{
    // The terminal exists from here on, so the views can show it.
    m_state->initState();
    // build() ends with a full syncAll(), so whatever initState() changed gets drawn although the
    // signals are connected only afterwards. showNotice() also needs the snack bar that build()
    // creates.
    build();
    connect(m_state.get(), &QuestionSolvingWorkspaceState::changed, this, &QuestionSolvingWorkspacePage::syncAll);
    connect(m_state.get(), &QuestionSolvingWorkspaceState::notice, this, &QuestionSolvingWorkspacePage::showNotice);
}

QuestionSolvingWorkspacePage::~QuestionSolvingWorkspacePage()
{
    // Disconnecting first keeps a signal sent during dispose() from starting syncAll() on a page
    // being torn down. The children are deleted by hand below because ~QWidget would reach them
    // only after the m_state member has been released.
    m_state->disconnect(this);
    m_state->dispose();
    // The views go before the state: the terminal view must not outlive
    // the terminal it shows, and the state may live on a little while its
    // last answers arrive.
    delete m_body;
    delete m_holder;
    delete m_snackBar;
}

void QuestionSolvingWorkspacePage::build()
{
    setObjectName(QStringLiteral("question-solving-workspace"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("workspace-app-bar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 12, 6);
    m_back = new QToolButton(bar);
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(QStringLiteral("返回"));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, &QuestionSolvingWorkspacePage::backRequested);
    barRow->addWidget(m_back);
    m_title = StyleHelper::title(QStringLiteral("解题工作区 · ") + m_state->question().id, bar, 1.2);
    m_title->setWordWrap(false);
    barRow->addWidget(m_title, 1);
    column->addWidget(bar);

    // The holder stays hidden and is in no layout. Parts the current form leaves out, such as the
    // browser view under the mobile tabs, stay here alive but unseen.
    m_holder = new QWidget(this);
    m_holder->hide();
    m_info = new WorkspaceInfoPanel(m_state, m_holder);
    m_chips = new WorkspaceChipBar(m_state, m_holder);
    m_upper = new WorkspaceUpperArea(m_state, m_holder);
    m_shell = new WorkspaceShellArea(m_state, m_holder);
    m_browser = new WorkspaceBrowserView(m_state, m_holder);
    connect(m_upper->wpEditor(), &WorkspaceWpEditor::notice, this, &QuestionSolvingWorkspacePage::showNotice);
    connect(m_info->flagLists(), &WorkspaceFlagRows::notice, this, &QuestionSolvingWorkspacePage::showNotice);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 4, 12, 12);
    column->addWidget(m_body, 1);

    m_snackBar = new SnackBar(this);
    arrange();
}

void QuestionSolvingWorkspacePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void QuestionSolvingWorkspacePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page may have joined another top-level window since it was built, so its form is worked
    // out again. This also settles compact() before the focus test below.
    arrange();
    if (!m_shell->compact() && !m_state->_browserMode)
        m_shell->terminalView()->setFocus();
}

void QuestionSolvingWorkspacePage::arrange()
{
    // The size of the top-level window decides the form, not that of the page within it.
    const QSize window = this->window()->size();
    const bool mobile = WorkspaceLayout::usesMobileForm(window);
    const bool beside = WorkspaceLayout::infoPanelBeside(window.width());
    const bool mobileBrowser = mobile && m_state->_browserMode;
    m_shell->setCompact(WorkspaceLayout::compactShellArea(window.width()));

    // Containers are rebuilt only when the form changes, and `beside` counts only on the desktop.
    // Widening a desktop window from 1200 to 1300 passes the limit of 1280 and rebuilds; going on
    // to 1400 only adjusts the panel width further down.
    if (!m_arranged || mobile != m_mobile || (!mobile && beside != m_beside) || mobileBrowser != m_mobileBrowser) {
        m_arranged = true;
        m_mobile = mobile;
        m_beside = beside;
        m_mobileBrowser = mobileBrowser;

        // The parts live for the page's life; only their containers change.
        for (QWidget *part : {static_cast<QWidget *>(m_info), static_cast<QWidget *>(m_chips),
                              static_cast<QWidget *>(m_upper), static_cast<QWidget *>(m_shell),
                              static_cast<QWidget *>(m_browser)})
            part->setParent(m_holder);
        // The parts must be back in the holder by now, because deleting a container deletes
        // whatever is still inside it. The main panel, switcher and tabs do go this way, hence the
        // null pointers below.
        while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_mainPanel = nullptr;
        m_switcher = nullptr;
        m_tabs = nullptr;
        // A fixed width left from the side-by-side form would still bind the panel when it sits
        // above the main panel or in a tab, so both limits are lifted before it is placed.
        m_info->setMinimumSize(0, 0);
        m_info->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

        if (!mobile) {
            auto *content = new QWidget(m_body);
            auto *layout = new QBoxLayout(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            m_mainPanel = new WorkspaceMainPanel(m_state, m_chips, m_upper, m_shell);
            m_switcher = new WorkspaceModeSwitcher(m_mainPanel, m_browser, content);
            m_switcher->setBrowserMode(m_state->_browserMode, false);
            // setParent() leaves a widget hidden, which is why the panel is shown explicitly after
            // it joins the layout.
            m_info->setParent(content);
            layout->addWidget(m_info);
            layout->addWidget(m_switcher, 1);
            m_info->show();
            m_bodyLayout->addWidget(content);
        } else if (mobileBrowser) {
            m_browser->setParent(m_body);
            m_bodyLayout->addWidget(m_browser);
            m_browser->show();
        } else {
            m_tabs = new QTabWidget(m_body);
            m_tabs->setObjectName(QStringLiteral("workspace-mobile-tabs"));
            m_tabs->setDocumentMode(true);
            m_tabs->addTab(m_info, QStringLiteral("信息"));
            auto *workspaceTab = new QWidget;
            auto *workspaceColumn = new QVBoxLayout(workspaceTab);
            workspaceColumn->setContentsMargins(0, 10, 0, 0);
            workspaceColumn->setSpacing(10);
            workspaceColumn->addWidget(m_chips);
            workspaceColumn->addWidget(m_upper, 1);
            m_tabs->addTab(workspaceTab, QStringLiteral("工作区"));
            m_tabs->addTab(m_shell, QStringLiteral("命令"));
            for (QWidget *part : {static_cast<QWidget *>(m_info), static_cast<QWidget *>(m_chips),
                                  static_cast<QWidget *>(m_upper), static_cast<QWidget *>(m_shell)})
                part->show();
            m_bodyLayout->addWidget(m_tabs);
        }
    }

    // This runs on every call, not just after a rebuild, since the panel's width follows the
    // window width.
    if (!mobile) {
        if (beside)
            m_info->setFixedWidth(qRound(WorkspaceLayout::infoPanelWidth(window.width())));
        else
            m_info->setFixedHeight(WorkspaceLayout::kInfoPanelHeight);
    }
    syncAll();
}

void QuestionSolvingWorkspacePage::syncAll()
{
    // On mobile the browser view needs different containers, so a mode change goes through
    // arrange(). That records the new mode before calling syncAll() again, so this test fails the
    // second time and the two do not call each other endlessly. On the desktop the switcher
    // handles the change.
    if (m_mobile && (m_state->_browserMode != m_mobileBrowser)) {
        arrange();
        return;
    }
    m_info->sync();
    m_chips->sync();
    m_upper->sync();
    m_shell->sync();
    m_browser->sync();
    if (m_mainPanel)
        m_mainPanel->sync();
    if (m_switcher)
        m_switcher->setBrowserMode(m_state->_browserMode);
    // In browser mode the terminal gives up the keyboard focus, so typed keys no longer go to it.
    // showEvent() keeps to the same rule.
    if (m_state->_browserMode && m_shell->terminalView()->hasFocus())
        m_shell->terminalView()->clearFocus();
}

void QuestionSolvingWorkspacePage::showNotice(const QString &text)
{
    m_snackBar->showMessage(text);
}

} // namespace zl
