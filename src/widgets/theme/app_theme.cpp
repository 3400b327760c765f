/*
 * Turns a brightness into a colour scheme and a matching Qt palette, and holds the one theme the
 * process currently uses. The scheme comes from a fixed seed colour, and the palette is derived
 * from that scheme. Readers get the shared theme by reference, and replacing it overwrites the
 * same object. The remaining functions are stateless rules for fonts, theme modes, text scale and
 * scroll bars.
 */
#include "widgets/theme/app_theme.h"

#include <algorithm>

namespace zl {

namespace {

// `over` laid on `under` at the given opacity, as one opaque colour; the
// widget style paints disabled roles more reliably with solid colours.
QColor blend(const QColor &over, const QColor &under, double opacity)
{
    // Adding 0.5 before the cast rounds to nearest: 0 over 255 at 0.38 gives 158.1 + 0.5, cut to
    // 158. Opacity must stay within 0 to 1 to keep channels in range.
    auto mix = [&](int a, int b) { return static_cast<int>(a * opacity + b * (1.0 - opacity) + 0.5); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

AppTheme &currentRef()
{
    // Built on first use, so a light theme exists even if setCurrent() was never called.
    static AppTheme theme = AppTheme::build(Brightness::Light);
    return theme;
}

} // namespace

AppTheme AppTheme::build(Brightness brightness)
{
    AppTheme theme;
    theme.brightness = brightness;
    theme.scheme = ColorScheme::fromSeed(kSeedColor, brightness);
    // Needs the scheme from the line above; changing the scheme later does not update the palette.
    theme.palette = paletteFor(theme.scheme);
    return theme;
}

QPalette AppTheme::paletteFor(const ColorScheme &c)
{
    QPalette pal;
    auto both = [&](QPalette::ColorRole role, const QColor &color) {
        pal.setColor(QPalette::Active, role, color);
        pal.setColor(QPalette::Inactive, role, color);
    };
    both(QPalette::Window, c.surface);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surfaceContainerLowest);
    both(QPalette::AlternateBase, c.surfaceContainerLow);
    both(QPalette::Text, c.onSurface);
    both(QPalette::PlaceholderText, muted(c));
    both(QPalette::Button, c.surfaceContainerHigh);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.error);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.tertiary);
    both(QPalette::ToolTipBase, c.inverseSurface);
    both(QPalette::ToolTipText, c.onInverseSurface);
    // The bevel roles drive frames and separators of the widget style.
    both(QPalette::Light, c.surfaceContainerLowest);
    both(QPalette::Midlight, c.surfaceContainerHighest);
    both(QPalette::Mid, c.outlineVariant);
    both(QPalette::Dark, c.outline);
    both(QPalette::Shadow, c.shadow);

    // Copies every Active colour to Disabled first, so this loop must run after the both() calls
    // and before the overrides below, which it would otherwise erase.
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        if (role == QPalette::NoRole)
            continue;
        pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
    }
    const QColor faded = blend(c.onSurface, c.surface, 0.38);
    // HighlightedText is included because the disabled Highlight becomes a 12% tint of the surface
    // instead of primary, the colour onPrimary is paired with.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
                      QPalette::HighlightedText})
        pal.setColor(QPalette::Disabled, role, faded);
    pal.setColor(QPalette::Disabled, QPalette::Button, blend(c.onSurface, c.surface, 0.12));
    pal.setColor(QPalette::Disabled, QPalette::Highlight, blend(c.onSurface, c.surface, 0.12));
    return pal;
}

QColor AppTheme::muted(const ColorScheme &scheme)
{
    return scheme.onSurfaceVariant;
}

QStringList AppTheme::fontFamilies()
{
    // The colour emoji face comes after the text faces, which draw digits and
    // signs themselves, and before the generic face: its fallback draws some
    // emoji ("💭") in black and white.
    return {QStringLiteral("Roboto"),          QStringLiteral("PingFang SC"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Heiti SC"),        QStringLiteral("Arial Unicode MS"),
            QStringLiteral("Noto Color Emoji"), QStringLiteral("sans-serif")};
}

// The scale multiplies the pixel size before conversion: 16 pixels at scale 1.5 become 24 pixels,
// or 18 points.
QFont AppTheme::font(double textScale)
{
    QFont f;
    f.setFamilies(fontFamilies());
    f.setStyleHint(QFont::SansSerif);
    // Logical pixels map to points at 96 per inch; points keep fractions.
    f.setPointSizeF(kBaseFontPixelSize * textScale * 72.0 / 96.0);
    return f;
}

// The match is exact and case-sensitive; an empty or unknown value falls back to System.
ThemeMode AppTheme::themeModeFromConfigValue(const QString &value)
{
    if (value == QLatin1String("light"))
        return ThemeMode::Light;
    if (value == QLatin1String("dark"))
        return ThemeMode::Dark;
    return ThemeMode::System;
}

QString AppTheme::themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

// The system preference counts only in System mode; an explicit mode overrides it.
Brightness AppTheme::brightnessFor(ThemeMode mode, bool systemPrefersDark)
{
    switch (mode) {
    case ThemeMode::Light:
        return Brightness::Light;
    case ThemeMode::Dark:
        return Brightness::Dark;
    case ThemeMode::System:
        break;
    }
    return systemPrefersDark ? Brightness::Dark : Brightness::Light;
}

double AppTheme::textScaleUpperLimit(int windowWidth)
{
    // The comparison is strict, so a window exactly at the threshold still gets the narrow limit.
    return windowWidth > kTextScaleWideWidth ? kTextScaleMaxWide : kTextScaleMaxNarrow;
}

double AppTheme::clampTextScale(double platformScale, int windowWidth)
{
    // std::clamp requires the lower bound not to exceed the upper, so kTextScaleMin must stay at
    // or below both maximums.
    return std::clamp(platformScale, kTextScaleMin, textScaleUpperLimit(windowWidth));
}

bool AppTheme::scrollBarsShown(int windowWidth)
{
    return windowWidth < kNoScrollBarWidth;
}

const AppTheme &AppTheme::current()
{
    return currentRef();
}

// References obtained from current() stay valid and see the new values, while copies keep the old
// ones. Nothing is notified here, so applying the new palette or font to widgets is up to the
// caller.
void AppTheme::setCurrent(const AppTheme &theme)
{
    currentRef() = theme;
}

} // namespace zl
