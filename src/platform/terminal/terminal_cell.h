#pragma once

#include "platform/terminal/terminal_color.h"

#include <cstdint>
#include <cstring>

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

// The hottest writes of the terminal store a cell as three words rather
// than field by field: its first word holds the bit-fields, code lowest when
// bit-fields are laid out from the low bit (as GCC, Clang and MSVC do on the
// platforms we build for). cellCodeIsLowBits() says so, and folds to a
// constant; the fast paths are taken only when it holds.
inline std::uint32_t cellFirstWord(const TerminalCell &cell)
{
    std::uint32_t word;
    std::memcpy(&word, &cell, sizeof word);
    return word;
}

// The first word of a cell with only this width set.
inline std::uint32_t cellWidthBits(unsigned width)
{
    TerminalCell probe;
    probe.width = width;
    return cellFirstWord(probe);
}

inline bool cellCodeIsLowBits()
{
    TerminalCell probe;
    probe.code = 0x1FFFFF;
    probe.width = 0;
    return cellFirstWord(probe) == 0x1FFFFF;
}

} // namespace zl
