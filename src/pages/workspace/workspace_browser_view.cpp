#include "pages/workspace/workspace_browser_view.h"

#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

WorkspaceBrowserView::WorkspaceBrowserView(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-browser-mode"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(StyleHelper::frameCss(objectName()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_toolbar = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("返回主工作区"), this);
    m_back->setToolTip(m_back->text());
    connect(m_back, &QPushButton::clicked, this, [this] { m_state->_handleBrowserModeSelected(false); });
    row->addWidget(m_back);
    row->addStretch(1);
    m_toolbar->addLayout(row);
    column->addLayout(m_toolbar);
    m_viewSlot = new QWidget(this);
    m_viewSlot->setObjectName(QStringLiteral("workspace-browser-view-slot"));
    (new QVBoxLayout(m_viewSlot))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_viewSlot, 1);
}

} // namespace zl
