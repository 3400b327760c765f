#pragma once

#include <QColor>

namespace zl {

enum class Brightness { Light, Dark };

// The colour roles of a tonal theme. Every role is a tone of one of five
// palettes (primary, secondary, tertiary, neutral, neutral variant) or of the
// fixed error palette, all derived from one seed colour.
struct ColorScheme {
    Brightness brightness = Brightness::Light;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;

    // Tonal-spot scheme: primary at the seed's hue with moderate chroma,
    // muted secondary, tertiary turned 60 degrees, near-grey neutrals; tones
    // are CIE L*, so contrast follows from the tone steps alone.
    // The seed's alpha is ignored.
    static ColorScheme fromSeed(QRgb seed, Brightness brightness);

    // A colour of the given CIE L* tone (0..100), CIELAB hue (degrees) and
    // chroma; the chroma is reduced until the colour fits into sRGB.
    static QColor fromTone(double hueDegrees, double chroma, double tone);
    // CIE L* of a colour (0 black .. 100 white).
    static double toneOf(const QColor &color);
    // CIELAB hue angle in degrees [0, 360) and chroma of a colour.
    static double hueOf(const QColor &color);
    static double chromaOf(const QColor &color);
    // WCAG contrast ratio between two opaque colours (1 .. 21).
    static double contrastRatio(const QColor &a, const QColor &b);
};

} // namespace zl
