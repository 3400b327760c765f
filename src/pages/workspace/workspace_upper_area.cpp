/*
 * One editor and one assistant view, both created up front, are moved between three containers as
 * the assistant setting and the width change. The constructor, sync and resizeEvent all end in
 * arrange, which works out the wanted arrangement and rebuilds the container only when it differs
 * from the present one. Because the two views are never recreated, their contents survive each
 * switch.
 */
#include "pages/workspace/workspace_upper_area.h"

#include "pages/workspace/workspace_ai_area.h"
#include "pages/workspace/workspace_layout.h"
#include "pages/workspace/workspace_wp_editor.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zl {

// m_state is declared before the two views and so is initialised first; they must be given
// m_state, since `state` is empty after the move.
WorkspaceUpperArea::WorkspaceUpperArea(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_editor(new WorkspaceWpEditor(m_state, this)),
      m_ai(new WorkspaceAiArea(m_state, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    arrange();
}

void WorkspaceUpperArea::sync()
{
    m_editor->sync();
    m_ai->sync();
    arrange();
}

void WorkspaceUpperArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void WorkspaceUpperArea::arrange()
{
    Arrangement wanted = Arrangement::editorOnly;
    if (m_state->_aiAssistEnabled)
        wanted = WorkspaceLayout::upperAreaSideBySide(width()) ? Arrangement::sideBySide : Arrangement::tabs;
    // Without this return each resize step would tear down and rebuild the container. m_arranged
    // lets the first call through, when the wanted arrangement may equal the field's default.
    if (m_arranged && wanted == m_arrangement)
        return;
    m_arranged = true;
    m_arrangement = wanted;

    // The editor and the assistant outlive every arrangement; only their
    // containers are built anew.
    m_editor->setParent(this);
    // Both views must leave the old container before it is deleted, or it would delete them as its
    // children. With the editor alone, the assistant stays here as a hidden child outside the
    // layout.
    m_ai->setParent(this);
    m_ai->hide();
    delete m_content;
    m_content = nullptr;
    // In the tab arrangement this pointed to the widget just deleted.
    m_tabs = nullptr;

    switch (wanted) {
    case Arrangement::editorOnly:
        m_content = new QWidget(this);
        (new QVBoxLayout(m_content))->setContentsMargins(0, 0, 0, 0);
        m_content->layout()->addWidget(m_editor);
        break;
    case Arrangement::sideBySide: {
        m_content = new QWidget(this);
        auto *row = new QHBoxLayout(m_content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_editor, 6);
        auto *divider = new QFrame(m_content);
        divider->setFrameShape(QFrame::VLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(StyleHelper::css(StyleHelper::border())));
        row->addWidget(divider);
        row->addWidget(m_ai, 4);
        break;
    }
    case Arrangement::tabs:
        m_tabs = new QTabWidget(this);
        m_tabs->setDocumentMode(true);
        m_tabs->addTab(m_editor, QStringLiteral("WP 撰写区"));
        m_tabs->addTab(m_ai, QStringLiteral("AI 协作区"));
        m_content = m_tabs;
        break;
    }
    // setParent hides a widget, so the views have to be shown again explicitly.
    m_editor->show();
    if (wanted != Arrangement::editorOnly)
        m_ai->show();
    layout()->addWidget(m_content);
}

} // namespace zl
