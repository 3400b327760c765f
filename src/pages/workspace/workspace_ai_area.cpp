#include "pages/workspace/workspace_ai_area.h"

#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zl {

WorkspaceAiArea::WorkspaceAiArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-ai-area"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(StyleHelper::title(QStringLiteral("AI 协作区"), this));
    m_status = StyleHelper::wrappedLabel(QString(), this);
    StyleHelper::setMuted(m_status);
    column->addWidget(m_status);
    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    column->addLayout(m_body, 1);
    column->addStretch(0);
    sync();
}

void WorkspaceAiArea::sync()
{
    m_status->setText(m_state->_sessionOpening ? QStringLiteral("模型状态：准备中...")
                                               : QStringLiteral("模型状态：") + m_state->_aiStatus);
}

} // namespace zl
