/*
 * Builds a full set of colour roles from one seed by working in CIELAB. fromSeed takes only the
 * seed's hue, pairs it with fixed chromas and asks fromTone for a colour at a tone chosen by
 * brightness. fromTone converts Lab through XYZ to linear and then 8-bit sRGB, while labOf runs
 * the same path backwards for toneOf, hueOf and chromaOf. contrastRatio skips Lab and works on
 * linear luminance. No state is kept between calls.
 */
#include "widgets/theme/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zl {

namespace {

constexpr double kPi = 3.14159265358979323846;
// D65 white point, Y normalised to 100.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

struct Lab {
    double l, a, b;
};

// Maps an 8-bit channel to linear light in 0..1, with a straight segment near black. 128 becomes
// 0.502 and then about 0.216.
double linearize(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The result is on the 0..255 scale and not yet rounded, unlike the 0..1 input; colorOf does the
// rounding.
double delinearize(double linear)
{
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return c * 255.0;
}

// The line takes over from the cube root below e. Both give 24/116, about 0.207, at t = e, so the
// curve has no step there.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Tests the cube rather than ft, so the switch happens at the same e as in labF and the two
// functions undo each other.
double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

Lab labOf(const QColor &color)
{
    const double r = linearize(color.red());
    const double g = linearize(color.green());
    const double b = linearize(color.blue());
    // Each matrix row sums to the matching white coordinate over 100, so white gives L 100 and
    // greys give a and b close to zero.
    const double x = (0.41233895 * r + 0.35762064 * g + 0.18051042 * b) * 100.0;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) * 100.0;
    const double z = (0.01932141 * r + 0.11916382 * g + 0.95034478 * b) * 100.0;
    const double fx = labF(x / kWhiteX);
    const double fy = labF(y / kWhiteY);
    const double fz = labF(z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Linear sRGB of a Lab colour; channels may fall outside [0, 1].
std::array<double, 3> linearRgbOf(const Lab &lab)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    // The inverse matrix expects Y = 1 for white, hence the division by 100 that labOf had
    // multiplied in.
    const double x = labInvF(fx) * kWhiteX / 100.0;
    const double y = labInvF(fy) * kWhiteY / 100.0;
    const double z = labInvF(fz) * kWhiteZ / 100.0;
    return {3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z,
            -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z,
            0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z};
}

bool inGamut(const std::array<double, 3> &rgb)
{
    // Rounding in the matrix can push a colour on the edge, such as white, just past 1. The
    // tolerance still accepts it and colorOf clamps the excess.
    constexpr double eps = 1e-6;
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -eps && c <= 1.0 + eps; });
}

QColor colorOf(const std::array<double, 3> &rgb)
{
    auto channel = [](double linear) {
        return std::clamp(static_cast<int>(std::lround(delinearize(std::clamp(linear, 0.0, 1.0)))), 0, 255);
    };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

double relativeLuminance(const QColor &c)
{
    return 0.2126 * linearize(c.red()) + 0.7152 * linearize(c.green()) + 0.0722 * linearize(c.blue());
}

// One palette: a hue and a chroma, any tone on demand.
struct TonalPalette {
    double hue;
    double chroma;
    QColor tone(double t) const { return ColorScheme::fromTone(hue, chroma, t); }
};

} // namespace

QColor ColorScheme::fromTone(double hueDegrees, double chroma, double tone)
{
    // Outside 0..100 even a grey would not fit into sRGB, and the search below relies on chroma 0
    // fitting.
    tone = std::clamp(tone, 0.0, 100.0);
    const double h = hueDegrees * kPi / 180.0;
    auto at = [&](double c) { return linearRgbOf({tone, c * std::cos(h), c * std::sin(h)}); };
    if (const auto full = at(chroma); inGamut(full))
        return colorOf(full);
    // Keep tone and hue, give up chroma: the tone is what carries contrast.
    double lo = 0.0;
    // Bisection keeps lo at a chroma that fits and hi at one that does not. From 28 the first try
    // is 14; if that fits, the next is 21. Forty halvings leave a gap far below one 8-bit step.
    double hi = chroma;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2.0;
        (inGamut(at(mid)) ? lo : hi) = mid;
    }
    // Uses lo because it is the end that is known to fit.
    return colorOf(at(lo));
}

double ColorScheme::toneOf(const QColor &color)
{
    return labOf(color).l;
}

double ColorScheme::hueOf(const QColor &color)
{
    const Lab lab = labOf(color);
    // atan2 gives -180..180, so -90 becomes 270 below. For a grey, a and b are near zero and the
    // angle carries little meaning.
    double deg = std::atan2(lab.b, lab.a) * 180.0 / kPi;
    if (deg < 0)
        deg += 360.0;
    return deg;
}

double ColorScheme::chromaOf(const QColor &color)
{
    const Lab lab = labOf(color);
    return std::hypot(lab.a, lab.b);
}

double ColorScheme::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the arguments does not matter, and the 0.05 keeps black from dividing by zero.
    // White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ColorScheme ColorScheme::fromSeed(QRgb seed, Brightness brightness)
{
    const QColor seedColor(qRed(seed), qGreen(seed), qBlue(seed));
    const double hue = hueOf(seedColor);
    // Chromas in CIELAB units; greys read as tinted in Lab well below the
    // chroma a perceptual model would give them, hence the small neutrals.
    const TonalPalette p{hue, 28.0};
    const TonalPalette s{hue, 8.0};
    // fmod wraps the turned hue: 330 + 60 = 390 becomes 30.
    const TonalPalette t{std::fmod(hue + 60.0, 360.0), 18.0};
    const TonalPalette n{hue, 2.5};
    const TonalPalette nv{hue, 3.5};
    // A fixed red, the same for every seed.
    const TonalPalette e{hueOf(QColor(0xB3, 0x26, 0x1E)), 84.0};

    ColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::Light;
    auto set = [&](const TonalPalette &pal, QColor &accent, QColor &onAccent, QColor &container,
                   QColor &onContainer) {
        // The tones are chosen in pairs for contrast. Light accent 40 has a luminance near 0.11,
        // so against tone 100 the ratio is about 1.05 / 0.16, or 6.5. Moving one tone of a pair
        // changes the legibility of the other.
        accent = pal.tone(light ? 40 : 80);
        onAccent = pal.tone(light ? 100 : 20);
        container = pal.tone(light ? 90 : 30);
        onContainer = pal.tone(light ? 10 : 90);
    };
    set(p, c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer);
    set(s, c.secondary, c.onSecondary, c.secondaryContainer, c.onSecondaryContainer);
    set(t, c.tertiary, c.onTertiary, c.tertiaryContainer, c.onTertiaryContainer);
    set(e, c.error, c.onError, c.errorContainer, c.onErrorContainer);

    c.surface = n.tone(light ? 98 : 6);
    c.onSurface = n.tone(light ? 10 : 90);
    c.onSurfaceVariant = nv.tone(light ? 30 : 80);
    c.surfaceDim = n.tone(light ? 87 : 6);
    c.surfaceBright = n.tone(light ? 98 : 24);
    // From lowest to highest the containers darken in light mode (100 down to 90) and lighten in
    // dark mode (4 up to 22).
    c.surfaceContainerLowest = n.tone(light ? 100 : 4);
    c.surfaceContainerLow = n.tone(light ? 96 : 10);
    c.surfaceContainer = n.tone(light ? 94 : 12);
    c.surfaceContainerHigh = n.tone(light ? 92 : 17);
    c.surfaceContainerHighest = n.tone(light ? 90 : 22);
    c.outline = nv.tone(light ? 50 : 60);
    c.outlineVariant = nv.tone(light ? 80 : 30);
    c.inverseSurface = n.tone(light ? 20 : 90);
    c.onInverseSurface = n.tone(light ? 95 : 20);
    // The tone that primary has in the opposite brightness, because it sits on the inverse
    // surface.
    c.inversePrimary = p.tone(light ? 80 : 40);
    c.shadow = QColor(0, 0, 0);
    c.scrim = QColor(0, 0, 0);
    // A copy, so it must come after set has filled primary.
    c.surfaceTint = c.primary;
    return c;
}

} // namespace zl
