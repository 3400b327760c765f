/*
 * Supplies the terminal's colours and font: dark fills a theme with fixed values, font turns its
 * families and size into a QFont, and resolve maps a cell's colour to a QColor, using indexed for
 * palette entries.
 */
#include "widgets/terminal/terminal_theme.h"

namespace zl {

TerminalTheme TerminalTheme::dark()
{
    TerminalTheme t;
    t.foreground = QColor::fromRgba(0xFFCCCCCC);
    t.background = QColor::fromRgba(0xFF1E1E1E);
    // The top byte is alpha: at 0xAA the cursor and selection let the text under them show.
    t.cursor = QColor::fromRgba(0xAAAEAFAD);
    t.selection = QColor::fromRgba(0xAAAEAFAD);
    const QRgb ansi[16] = {
        0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5,
        0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF,
    };
    for (int i = 0; i < 16; ++i)
        t.ansi[i] = QColor::fromRgba(ansi[i]);
    // "monospace" is the system's own monospace font on Linux; the named ones
    // cover macOS and Windows, the Noto families CJK, emoji and symbols.
    t.fontFamilies = {
        "monospace",
        "DejaVu Sans Mono",
        "Menlo",
        "Monaco",
        "Consolas",
        "Liberation Mono",
        "Courier New",
        "Noto Sans Mono CJK SC",
        "Noto Sans Mono CJK TC",
        "Noto Sans Mono CJK KR",
        "Noto Sans Mono CJK JP",
        "Noto Sans Mono CJK HK",
        "Noto Color Emoji",
        "Noto Sans Symbols",
        "sans-serif",
    };
    t.fontPixelSize = 13;
    t.lineHeight = 1.2;
    return t;
}

QFont TerminalTheme::font() const
{
    QFont f;
    f.setFamilies(fontFamilies);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    f.setFixedPitch(true);
    // QFont needs a whole pixel size above zero.
    f.setPixelSize(qMax(1, qRound(fontPixelSize)));
    f.setKerning(false);
    return f;
}

QColor TerminalTheme::indexed(int index) const
{
    // A negative index gives the first colour.
    if (index < 16)
        return ansi[qBound(0, index, 15)];
    if (index < 232) {
        static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
        // Red changes slowest and blue fastest: index 110 gives i = 94, so levels 2, 3 and 4, the
        // colour 135, 175, 215.
        const int i = index - 16;
        return QColor(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    // Index 232 gives 8 and 255 gives 238; anything higher is held at 255.
    const int grey = 8 + 10 * (qMin(index, 255) - 232);
    return QColor(grey, grey, grey);
}

QColor TerminalTheme::resolve(TerminalColor color, bool isForeground) const
{
    switch (color.kind()) {
    case TerminalColor::Kind::Default: return isForeground ? foreground : background;
    case TerminalColor::Kind::Indexed: return indexed(color.index());
    case TerminalColor::Kind::Rgb: return QColor::fromRgb(color.rgbValue());
    }
    return foreground;
}

} // namespace zl
