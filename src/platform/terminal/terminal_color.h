#pragma once

#include <cstdint>

namespace zl {

// A colour as the program chose it: the theme's default, one of the 256
// indexed colours, or 24-bit RGB. Packed into 32 bits so that a cell stays
// small; the view turns it into a real colour with its theme.
class TerminalColor {
public:
    enum class Kind : std::uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr TerminalColor() = default;
    static constexpr TerminalColor indexed(std::uint8_t index)
    {
        return TerminalColor((std::uint32_t(Kind::Indexed) << 24) | index);
    }
    static constexpr TerminalColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        return TerminalColor((std::uint32_t(Kind::Rgb) << 24) | (std::uint32_t(red) << 16)
                             | (std::uint32_t(green) << 8) | blue);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr bool isDefault() const { return kind() == Kind::Default; }
    constexpr std::uint8_t index() const { return std::uint8_t(m_value & 0xFF); }
    // 0xRRGGBB; meaningful for Kind::Rgb only.
    constexpr std::uint32_t rgbValue() const { return m_value & 0xFFFFFF; }

    constexpr bool operator==(const TerminalColor &) const = default;

private:
    explicit constexpr TerminalColor(std::uint32_t value) : m_value(value) {}
    std::uint32_t m_value = 0;
};

} // namespace zl
