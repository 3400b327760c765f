#pragma once

#include <QtGlobal>

namespace zl {

// The size rules of the question bank page, kept apart from the widgets so
// that they can be checked without building a screen.
struct QuestionBankLayout {
    // Windows narrower than this use the mobile layout; the tab bar uses
    // the same width for its wide form.
    static constexpr int kWideWindow = 1024;
    // Content columns never grow wider than this on the desktop.
    static constexpr int kMaxContentWidth = 1280;
    // Available grid width from which the cards sit in three columns.
    static constexpr int kThreeColumnWidth = 1200;
    static constexpr int kDesktopCardHeight = 205;
    // Below this the pager puts its buttons on a line of their own.
    static constexpr int kPagerOneLineWidth = 520;
    static constexpr int kTabRowWidth = 760;

    static bool isMobile(bool forceMobile, int windowWidth);
    static bool isWideWindow(int windowWidth);
    // Space kept free at the bottom of the page for the shell's bars.
    static int bottomInset(int windowWidth, bool bottomBarVisible);
    static int gridColumns(int availableWidth);
    static bool pagerOnOneLine(int availableWidth);
    // Pages shown by the pager: total over page size (0 counts as 1),
    // rounded up and kept within 1..99999.
    static int shownPageCount(qint64 total, qint64 pageSize);
};

} // namespace zl
