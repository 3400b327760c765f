#pragma once

#include "platform/terminal/terminal_color.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <array>

namespace zl {

// Colours and font of the terminal view.
struct TerminalTheme {
    QColor foreground;
    QColor background;
    QColor cursor;
    QColor selection;
    std::array<QColor, 16> ansi;   // black, red, green, yellow, blue, magenta, cyan, white, then the bright ones
    QStringList fontFamilies;      // first choice, then fallbacks (CJK, emoji, symbols)
    double fontPixelSize = 13;
    double lineHeight = 1.2;

    // The workspace terminal's dark theme.
    static TerminalTheme dark();

    QFont font() const;
    // The 256-colour palette: the sixteen above, the 6x6x6 cube, 24 greys.
    QColor indexed(int index) const;
    QColor resolve(TerminalColor color, bool isForeground) const;
};

} // namespace zl
