#pragma once

#include "platform/terminal/terminal_cell.h"

#include <cstdint>
#include <vector>

namespace zl {

// One line of the screen or of the scrollback. Lines of the scrollback keep
// the width they had when they left the screen, so `cells` may be shorter or
// longer than the current column count; cell() reads past the end as blank.
struct TerminalLine {
    enum class Size : std::uint8_t { Normal, DoubleWidth, DoubleHeightTop, DoubleHeightBottom };

    std::vector<TerminalCell> cells;
    bool wrapped = false;   // its text runs on into the next line (automatic wrap)
    Size size = Size::Normal;

    const TerminalCell &cell(int col) const
    {
        static const TerminalCell blank;
        return col >= 0 && col < int(cells.size()) ? cells[col] : blank;
    }
    int length() const { return int(cells.size()); }
};

} // namespace zl
