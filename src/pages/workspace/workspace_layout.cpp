/*
 * Turns window and panel sizes into layout choices and lengths, with no state and no widgets, so
 * equal sizes give equal answers.
 */
#include "pages/workspace/workspace_layout.h"

#include <algorithm>

namespace zl {

bool WorkspaceLayout::usesMobileForm(QSize window)
{
    const int shortest = std::min(window.width(), window.height());
    return !(window.width() >= 900 && shortest >= 700);
}

bool WorkspaceLayout::infoPanelBeside(int windowWidth)
{
    return windowWidth >= 1280;
}

double WorkspaceLayout::infoPanelWidth(int windowWidth)
{
    return std::clamp(0.24 * windowWidth, 280.0, 360.0);
}

double WorkspaceLayout::upperAreaHeight(double panelWidth, double panelHeight, double ratio)
{
    const double upper = std::max(panelHeight - 150.0, 140.0);
    // Capped at upper because std::clamp needs lower <= upper. A panel 1000 x 250 has upper 140,
    // so lower drops from 170 to 140 and the result is 140.
    const double lower = std::min(panelWidth >= 980 ? 170.0 : 260.0, upper);
    return std::clamp(ratio * panelHeight - 32.0, lower, upper);
}

bool WorkspaceLayout::upperAreaSideBySide(int width)
{
    return width >= 980;
}

bool WorkspaceLayout::compactShellArea(int windowWidth)
{
    return windowWidth < 920;
}

bool WorkspaceLayout::footerOnOneLine(int width)
{
    return width >= 520;
}

} // namespace zl
