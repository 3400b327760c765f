/*
 * Lets the user choose the workspace's layout and modes and shows the choice held in the shared
 * state. A click goes to the state, and sync sets the checks from it, with signals blocked so that
 * drawing does not write back.
 */
#include "pages/workspace/workspace_chip_bar.h"

#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/style_helper.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace zl {

WorkspaceChipBar::WorkspaceChipBar(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    auto *flow = new FlowLayout(this, 8, 8);
    flow->setNarrowsWideItems(false);
    for (const WorkspaceSplitPresetInfo &info : kWorkspaceSplitPresets) {
        QAbstractButton *chip = StyleHelper::chip(QString::fromUtf16(info.label), true, this);
        const WorkspaceSplitPreset preset = info.preset;
        // A choice chip: pressing the selected one keeps it selected.
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            // The click may already have flipped the chip, so the checks are set again from the
            // state even when the preset did not change.
            m_state->setSplitPreset(preset);
            sync();
        });
        flow->addWidget(chip);
        m_presets.push_back(chip);
    }
    m_aiAssist = StyleHelper::chip(QStringLiteral("AI辅助"), true, this);
    connect(m_aiAssist, &QAbstractButton::toggled, this, [this](bool on) { m_state->setAiAssistEnabled(on); });
    flow->addWidget(m_aiAssist);
    m_browser = StyleHelper::chip(QStringLiteral("浏览器模式"), true, this);
    connect(m_browser, &QAbstractButton::toggled, this, [this](bool on) { m_state->_handleBrowserModeSelected(on); });
    flow->addWidget(m_browser);
    sync();
}

void WorkspaceChipBar::sync()
{
    for (int i = 0; i < m_presets.size(); ++i) {
        const QSignalBlocker block(m_presets[i]);
        // The list follows kWorkspaceSplitPresets, whose order must match the enum values: preset
        // 1 checks the chip at index 1.
        m_presets[i]->setChecked(int(m_state->_splitPreset) == i);
    }
    // setChecked emits toggled on a change, which would call the state's setter from within a
    // redraw.
    const QSignalBlocker blockAi(m_aiAssist);
    m_aiAssist->setChecked(m_state->_aiAssistEnabled);
    const QSignalBlocker blockBrowser(m_browser);
    m_browser->setChecked(m_state->_browserMode);
}

} // namespace zl
