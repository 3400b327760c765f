/*
 * Offers the chips that change the shared workspace state, and sync to draw that state back into
 * them.
 */
#pragma once

#include "services/workspace/workspace_split_preset.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAbstractButton;

namespace zl {

class QuestionSolvingWorkspaceState;

// The chips over the workspace: the three split presets, "AI辅助" and
// "浏览器模式".
class WorkspaceChipBar : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceChipBar(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);

    void sync();

    // The enum value is used as the index, so it must lie within the list.
    QAbstractButton *presetChip(WorkspaceSplitPreset preset) const { return m_presets.at(int(preset)); }
    QAbstractButton *aiAssistChip() const { return m_aiAssist; }
    QAbstractButton *browserChip() const { return m_browser; }

private:
    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    // In the order of kWorkspaceSplitPresets.
    QList<QAbstractButton *> m_presets;
    QAbstractButton *m_aiAssist;
    QAbstractButton *m_browser;
};

} // namespace zl
