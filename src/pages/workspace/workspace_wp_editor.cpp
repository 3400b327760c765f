/*
 * Edits the write-up text held in the shared workspace state and keeps the two in step both ways.
 * Each change in the text field goes to the state through textChanged, and sync brings the state's
 * text and its length back into the widgets. The footer below moves between one and two lines as
 * the width changes.
 */
#include "pages/workspace/workspace_wp_editor.h"

#include "pages/workspace/workspace_layout.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zl {

const QString WorkspaceWpEditor::kHint =
    QStringLiteral("# Title\n\n## 复现步骤\n1. ...\n\n## 关键证据\n- ...\n\n## 结论\n...");

WorkspaceWpEditor::WorkspaceWpEditor(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(StyleHelper::title(QStringLiteral("WP 撰写区"), this));
    QLabel *note = StyleHelper::wrappedLabel(QStringLiteral("记录思路、命令、截图说明与结论，右侧 AI 可辅助补全。"), this);
    StyleHelper::setMuted(note);
    column->addWidget(note);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("workspace-wp-text"));
    m_editor->setPlaceholderText(kHint);
    m_editor->setTabChangesFocus(false);
    // Filled before textChanged is connected, so loading the text does not write it back to the
    // state.
    m_editor->setPlainText(m_state->_wpText);
    column->addWidget(m_editor, 1);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_state->setWpText(m_editor->toPlainText()); });

    m_footer = new QWidget(this);
    m_footerGrid = new QGridLayout(m_footer);
    m_footerGrid->setContentsMargins(0, 0, 0, 0);
    m_count = StyleHelper::plainLabel(QString(), m_footer);
    StyleHelper::setMuted(m_count);
    m_copy = new QPushButton(QStringLiteral("复制"), m_footer);
    m_clear = new QPushButton(QStringLiteral("清空"), m_footer);
    column->addWidget(m_footer);

    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_editor->toPlainText());
        emit notice(QStringLiteral("WP 内容已复制"));
    });
    // Clearing emits textChanged, which empties the state's text as well.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_editor->clear(); });
    arrangeFooter();
    sync();
}

void WorkspaceWpEditor::sync()
{
    // Compared first because setPlainText resets the cursor and the undo history; for text typed
    // here both sides already match, and the user's position is kept.
    if (m_editor->toPlainText() != m_state->_wpText) {
        m_editor->setPlainText(m_state->_wpText);
        // A text set from outside (an inserted flag) goes on at its end.
        m_editor->moveCursor(QTextCursor::End);
    }
    // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    m_count->setText(QStringLiteral("字符数: ") + QString::number(m_state->_wpText.size()));
}

void WorkspaceWpEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeFooter();
}

void WorkspaceWpEditor::arrangeFooter()
{
    const QMargins margins = layout()->contentsMargins();
    // The footer gets the width inside the margins: a widget 400 wide leaves 376.
    const bool oneLine = WorkspaceLayout::footerOnOneLine(width() - margins.left() - margins.right());
    if (m_arranged && oneLine == m_oneLine)
        return;
    m_arranged = true;
    m_oneLine = oneLine;
    // removeWidget only takes the widgets out of the grid; they remain children of m_footer and
    // are placed again below.
    m_footerGrid->removeWidget(m_count);
    m_footerGrid->removeWidget(m_copy);
    m_footerGrid->removeWidget(m_clear);
    // A grid keeps its column stretches after its widgets are gone, so those of the other
    // arrangement must be reset.
    for (int c = 0; c < 4; ++c)
        m_footerGrid->setColumnStretch(c, 0);
    if (oneLine) {
        m_footerGrid->addWidget(m_count, 0, 0);
        // The empty column 1 takes the spare width and pushes the buttons to the right edge.
        m_footerGrid->setColumnStretch(1, 1);
        m_footerGrid->addWidget(m_copy, 0, 2);
        m_footerGrid->addWidget(m_clear, 0, 3);
    } else {
        m_footerGrid->addWidget(m_count, 0, 0, 1, 3);
        m_footerGrid->addWidget(m_copy, 1, 0);
        m_footerGrid->addWidget(m_clear, 1, 1);
        // Here the spare width goes to column 2, which keeps both buttons at the left under the
        // count.
        m_footerGrid->setColumnStretch(2, 1);
    }
}

} // namespace zl
