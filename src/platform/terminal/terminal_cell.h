#pragma once

#include "platform/terminal/terminal_color.h"

#include <cstdint>

namespace zl {

// One character cell: 12 bytes, so that 5000 lines of 160 columns stay under
// 10 MB. `code` is a Unicode code point, 0 for a cell never written or erased,
// or, from kClusterBase on, an index into the screen's table of characters
// with combining marks.
struct TerminalCell {
    static constexpr std::uint32_t kClusterBase = 0x110000;

    std::uint32_t code : 21 = 0;
    std::uint32_t width : 2 = 1;      // 1; 2 for the left half of a wide character, 0 for its right half
    std::uint32_t bold : 1 = 0;
    std::uint32_t italic : 1 = 0;
    std::uint32_t underline : 2 = 0;  // 0 none, 1 single, 2 double, 3 curly
    std::uint32_t blink : 1 = 0;
    std::uint32_t inverse : 1 = 0;
    std::uint32_t strike : 1 = 0;
    std::uint32_t protect : 1 = 0;    // kept by a selective erase
    TerminalColor fg;
    TerminalColor bg;

    bool isWideTail() const { return width == 0; }
    bool isBlank() const { return code == 0 || code == ' '; }
    // Same look apart from the character itself.
    bool sameStyle(const TerminalCell &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline && blink == o.blink
            && inverse == o.inverse && strike == o.strike && fg == o.fg && bg == o.bg;
    }
};

static_assert(sizeof(TerminalCell) == 12);

} // namespace zl
