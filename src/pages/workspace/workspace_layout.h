#pragma once

#include <QSize>

namespace zl {

// The measures of the solving workspace's screen, as pure functions of the
// sizes they depend on.
class WorkspaceLayout {
public:
    WorkspaceLayout() = delete;

    // Desktop form from a window width of 900 with a shortest side of 700.
    static bool usesMobileForm(QSize window);
    // From 1280 the info panel stands left of the main panel, else above it.
    static bool infoPanelBeside(int windowWidth);
    // 0.24 of the window width, limited to 280..360.
    static double infoPanelWidth(int windowWidth);
    static constexpr int kInfoPanelHeight = 250;

    // The upper area's height in a main panel of the given size for a split
    // ratio: ratio x h - 32, limited to lower..upper, where
    // upper = max(h - 150, 140) and lower = min(170 (w >= 980) or 260, upper).
    static double upperAreaHeight(double panelWidth, double panelHeight, double ratio);
    // Editor and assistant side by side from 980.
    static bool upperAreaSideBySide(int width);
    // The command area is compact below a window width of 920.
    static bool compactShellArea(int windowWidth);
    // The WriteUp footer keeps count and buttons on one line from 520.
    static bool footerOnOneLine(int width);

    static constexpr int kPinnedPreviewWidth = 360;
    static constexpr int kPinnedPreviewHeight = 220;
};

} // namespace zl
