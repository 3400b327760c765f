#pragma once

#include <QString>

#include <array>

namespace zl {

// How the workspace's main panel shares its height between the upper area
// and the command area: the upper area's share.
enum class WorkspaceSplitPreset { aiFirst, balanced, shellFirst };

struct WorkspaceSplitPresetInfo {
    WorkspaceSplitPreset preset;
    const char16_t *label;
    double ratio;
};

// In chip order.
inline constexpr std::array<WorkspaceSplitPresetInfo, 3> kWorkspaceSplitPresets = {{
    {WorkspaceSplitPreset::aiFirst, u"上区优先", 0.68},
    {WorkspaceSplitPreset::balanced, u"均衡", 0.5},
    {WorkspaceSplitPreset::shellFirst, u"命令优先", 0.32},
}};

inline const WorkspaceSplitPresetInfo &workspaceSplitPresetInfo(WorkspaceSplitPreset preset)
{
    return kWorkspaceSplitPresets[std::size_t(preset)];
}

inline QString workspaceSplitPresetLabel(WorkspaceSplitPreset preset)
{
    return QString::fromUtf16(workspaceSplitPresetInfo(preset).label);
}

} // namespace zl
