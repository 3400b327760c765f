#pragma once

#include <QRect>

namespace zl {

// The chat page's measures: its two forms, its side columns, the band it
// keeps clear for the floating bar, and where the model list pops up.
class ChatPageLayout {
public:
    static constexpr int kDesktopPageWidth = 1100;
    static constexpr int kWideWindowWidth = 1280;
    static constexpr int kPopupRowHeight = 48;
    static constexpr int kPopupMaxRows = 6;

    static bool isDesktop(int pageWidth) { return pageWidth >= kDesktopPageWidth; }
    static int bottomInset(int windowWidth) { return windowWidth >= kDesktopPageWidth ? 86 : 84; }
    static int leftColumnWidth(int windowWidth) { return windowWidth >= kWideWindowWidth ? 250 : 210; }
    static int rightColumnWidth(int windowWidth) { return windowWidth >= kWideWindowWidth ? 320 : 280; }
    // The model list's place in overlay coordinates, given the button's.
    static QRect modelPopupRect(const QRect &button, int modelCount);
};

} // namespace zl
