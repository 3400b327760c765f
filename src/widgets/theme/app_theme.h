#pragma once

#include "widgets/theme/color_scheme.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace zl {

enum class ThemeMode { System, Light, Dark };

// The complete look of one brightness: colour roles, the widget palette built
// from them and the application font. Everything here is a pure function of
// its inputs so that it can be checked without a screen.
class AppTheme {
public:
    static constexpr QRgb kSeedColor = 0x7F89D2DF;
    // Body text size in logical pixels before the text scale.
    static constexpr double kBaseFontPixelSize = 14.0;
    // Narrower windows keep their text at most at the platform size.
    static constexpr int kTextScaleWideWidth = 760;
    static constexpr double kTextScaleMin = 0.9;
    static constexpr double kTextScaleMaxWide = 1.12;
    static constexpr double kTextScaleMaxNarrow = 1.0;
    // From this window width on, scrollables draw no scroll bar.
    static constexpr int kNoScrollBarWidth = 900;

    Brightness brightness = Brightness::Light;
    ColorScheme scheme;
    QPalette palette;

    static AppTheme build(Brightness brightness);
    static QPalette paletteFor(const ColorScheme &scheme);
    // Secondary text, hints and placeholders; the palette's placeholder role.
    static QColor muted(const ColorScheme &scheme);

    // The first family and its fallbacks, in order; the texts are Chinese.
    static QStringList fontFamilies();
    // The application font at the given text scale.
    static QFont font(double textScale);

    // Exact mapping of a stored or handed value: only "light" and "dark" are
    // recognised, everything else (other case, blanks, empty) is system.
    static ThemeMode themeModeFromConfigValue(const QString &value);
    static QString themeModeName(ThemeMode mode);
    static Brightness brightnessFor(ThemeMode mode, bool systemPrefersDark);

    static double textScaleUpperLimit(int windowWidth);
    static double clampTextScale(double platformScale, int windowWidth);
    static bool scrollBarsShown(int windowWidth);

    // The theme the application currently shows; pages that paint by
    // themselves read their colours from here. Light until MyApp applies one.
    static const AppTheme &current();
    static void setCurrent(const AppTheme &theme);
};

} // namespace zl
