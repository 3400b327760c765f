/*
 * Paints a full-window loading screen in two parts: a backdrop with the record, which a worker can
 * paint because it needs no fonts, and a text card that is painted over it. A paint copies in the
 * worker's last image if that still fits the widget, paints the layers directly if not, and then
 * orders the next image. A 16 ms timer drives the frames, while all motion is computed from clock
 * times, so a late frame skips ahead instead of slowing down. Whatever the worker needs is copied
 * into a Layers value beforehand, and it reads no widget state.
 */
#include "startup/launch_splash.h"

#include "platform/worker_future.h"
#include "startup/record_disc_painter.h"
#include "widgets/theme/app_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace zl {

namespace {

constexpr double kCardPadding = 22.0;
constexpr double kCardRadius = 22.0;
constexpr double kTitlePx = 26.0;
constexpr double kStatusPx = 14.0;
constexpr double kPercentPx = 13.0;
constexpr double kBarHeight = 6.0;
constexpr double kRingStroke = 4.0;
const QString kTitle = QStringLiteral("ZeltoLabDesk");
// The longest the first frame is held for the first layers made aside.
constexpr qint64 kHoldAtMostMs = 250;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Only the input is clamped. Times past the end hold the final value, while OutBack can still rise
// above 1 on the way.
double eased(QEasingCurve::Type type, double t)
{
    return QEasingCurve(type).valueForProgress(clamp01(t));
}

QFont pixelFont(const QFont &base, double px, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

} // namespace

LaunchSplash::LaunchSplash(QWidget *parent)
    : ModalLayer(parent)
{
    setObjectName(QStringLiteral("launch_splash_overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    m_clock.start();
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &LaunchSplash::onFrame);
    updateOpaque();
}

QString LaunchSplash::statusTextFor(bool ready)
{
    return ready ? QStringLiteral("准备完成，即将进入") : QStringLiteral("正在加载安全工作区");
}

int LaunchSplash::percentFor(double progress)
{
    // NaN has to go first: it passes through the clamp, and rounding it gives no defined result.
    // As a normal case, 0.125 becomes 12.5 and then 13.
    if (std::isnan(progress))
        return 0;
    // std::lround rounds halves away from zero.
    return int(std::clamp<long>(std::lround(clamp01(progress) * 100.0), 0, 100));
}

// A 1280x800 window gives min(793.6, 656, 620) = 620. A 400x200 window gives min(344, 164) = 164,
// which the lower bound lifts to 220.
double LaunchSplash::discDiameter(QSizeF window)
{
    const double w = window.width();
    const double k = w >= 720 ? 0.62 : 0.86;
    const double upper = std::min(0.82 * window.height(), 620.0);
    // On very low windows the upper bound falls below the lower one; the
    // lower bound wins so the record stays recognisable.
    return std::max(220.0, std::min(k * w, upper));
}

double LaunchSplash::glowSize(QSizeF window)
{
    return 0.82 * std::max(window.width(), window.height());
}

double LaunchSplash::cardWidth(double windowWidth)
{
    return std::clamp(windowWidth, 240.0, 360.0);
}

// On each axis -1 is the near edge, 0 the centre and 1 the far edge. paintCard() applies this to
// the space the card leaves free.
QPointF LaunchSplash::cardAlignment(double windowWidth)
{
    return windowWidth >= 860 ? QPointF(-0.58, -0.18) : QPointF(0.0, -0.62);
}

// The square is 30 wider than the disc, to leave room for the progress ring, and hangs over the
// bottom right corner. At 1280x800 the disc is 620, so the side is 650 and the square starts at
// (729.2, 224.4).
QRectF LaunchSplash::discGroupRect(QSizeF window)
{
    const double d = discDiameter(window);
    const double side = d + 30.0;
    const double right = window.width() + 0.16 * d;
    const double bottom = window.height() + 0.12 * d;
    return QRectF(right - side, bottom - side, side, side);
}

void LaunchSplash::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    refresh();
}

void LaunchSplash::setProgress(double progress)
{
    // The value is stored as given; NaN and out-of-range values are dealt with where it is drawn.
    // NaN never equals itself, so setting it again repaints.
    if (m_progress == progress)
        return;
    m_progress = progress;
    refresh();
}

void LaunchSplash::setExiting(bool exiting)
{
    if (m_exiting == exiting)
        return;
    m_exiting = exiting;
    // The exit animation is timed from this moment. Clearing the flag leaves the old time behind,
    // which the painting ignores while m_exiting is false.
    if (exiting)
        m_exitAt = clockMs();
    // A held frame would delay the start of the fade, so exiting ends the hold at once.
    if (m_holding)
        endHold();
    update();
}

void LaunchSplash::setLayerOpacity(double opacity)
{
    // Clamping before the comparison makes 1.5 after 1.0 count as no change.
    opacity = clamp01(opacity);
    if (m_layerOpacity == opacity)
        return;
    m_layerOpacity = opacity;
    updateOpaque();
    update();
}

// Has to run after each change of m_layerOpacity: below 1.0 the shell shows through, so Qt must
// paint it beneath again.
void LaunchSplash::updateOpaque()
{
    // While fully opaque the shell beneath needs no painting at all.
    setAttribute(Qt::WA_OpaquePaintEvent, m_layerOpacity >= 1.0);
}

void LaunchSplash::showEvent(QShowEvent *event)
{
    ModalLayer::showEvent(event);
    m_frame.start();
    if (!m_painted) {
        // The record's images are made while the window is still being set
        // up, so the first frame only places them, as every later one does.
        const double d = discDiameter(size());
        const qreal ratio = devicePixelRatioF();
        const bool dark = AppTheme::current().brightness == Brightness::Dark;
        try {
            // The detached thread captures plain values and not the splash, so it does not depend
            // on how long the widget lives. If it cannot start, showing goes on without the
            // preparation.
            std::thread([d, ratio, dark] { RecordDiscPainter::prepare(d, ratio, dark); }).detach();
        } catch (const std::system_error &) {
        }
    }
}

void LaunchSplash::hideEvent(QHideEvent *event)
{
    ModalLayer::hideEvent(event);
    m_frame.stop();
    // An image kept over a hide would show an old moment of the animation at the next show.
    // Dropping the future does not stop a job that is already running; its result is just no
    // longer collected.
    m_made = QImage();
    m_making = QFuture<QImage>();
    if (m_holding)
        endHold();
}

bool LaunchSplash::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    return ModalLayer::event(event);
}

// The window's own image when the painter draws straight into it.
const QImage *LaunchSplash::windowImage(QPainter &p)
{
    // The cast relies on the devType() check. A window that is painted through another kind of
    // device gives null, and callers then fall back to a separate image.
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage *>(device) : nullptr;
}

// Reads the widget and the theme, so it belongs on the widget's own thread; the value it returns
// can then be handed to a worker.
LaunchSplash::Layers LaunchSplash::layersAt(qint64 ms) const
{
    // A triangle wave over two periods: half of kAmbientMs gives 0.5, kAmbientMs gives 1, and one
    // and a half times kAmbientMs gives 2 - 1.5 = 0.5 again.
    const qint64 ambientPhase = ms % (2 * kAmbientMs);
    Layers l;
    l.size = size();
    l.dark = AppTheme::current().brightness == Brightness::Dark;
    l.ambient = ambientPhase <= kAmbientMs ? double(ambientPhase) / kAmbientMs
                                           : 2.0 - double(ambientPhase) / kAmbientMs;
    l.ms = ms;
    l.entered = m_entered;
    l.enteredAt = m_enteredAt;
    l.exiting = m_exiting;
    l.exitAt = m_exitAt;
    l.progress = m_progress;
    l.scheme = AppTheme::current().scheme;
    return l;
}

void LaunchSplash::paintEvent(QPaintEvent *event)
{
    const qint64 ms = clockMs();
    const Layers layers = layersAt(ms);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QImage *window = windowImage(p);
    // Worker images are made in the window's own format, which lets them be copied in without
    // converting pixels.
    const QImage::Format format = window ? window->format() : QImage::Format_ARGB32_Premultiplied;
    if (m_layerOpacity < 1.0)
        p.setOpacity(m_layerOpacity);
    if (m_layerOpacity > 0.0) {
        // Worker images are used only at full opacity. During a fade the layers are painted
        // directly, with the painter's opacity applied to them.
        if (!m_painted && m_layerOpacity >= 1.0) {
            paintFirstLayers(p, event->region(), layers);
        } else if (m_layerOpacity < 1.0 || !drawMadeLayers(p, format, layers.dark)) {
            paintLayers(p, layers);
        }
        paintCard(p, layers.dark, ms);
    }
    p.end();
    // Ordered after painting, so the image is ready for a later frame. The backdrop may therefore
    // trail the card, which is painted for the current time.
    if (m_layerOpacity >= 1.0)
        makeLayers(format);

    if (!m_painted) {
        m_painted = true;
        emit firstFramePainted();
        // The entrance starts on the frame after the first one. While the
        // splash animates, that frame waits for the first layers made on
        // the worker.
        QTimer::singleShot(0, this, [this] {
            m_entered = true;
            m_enteredAt = clockMs();
            takeMadeLayers();
            // Holding makes sense only if an image is on its way and the timer runs, because
            // onFrame() is what normally ends the hold. The early return leaves the first frame on
            // screen.
            if (m_frame.isActive() && m_made.isNull() && m_making.isValid() && !m_exiting) {
                m_holding = true;
                m_holdSince = clockMs();
                return;
            }
            update();
        });
    }
}

void LaunchSplash::endHold()
{
    m_holding = false;
    update();
}

// A change of the card's text or progress waits while the first frame is
// held; the frame that ends the hold paints it.
void LaunchSplash::refresh()
{
    if (!m_holding)
        update();
}

void LaunchSplash::onFrame()
{
    takeMadeLayers();
    if (m_holding) {
        // With no image, a tick at 240 ms still waits and one at 256 ms gives up; the frame that
        // follows paints the layers directly.
        if (m_made.isNull() && clockMs() - m_holdSince < kHoldAtMostMs)
            return;
        endHold();
        return;
    }
    update();
}

void LaunchSplash::takeMadeLayers()
{
    // Checking isFinished() first keeps takeResult() from blocking. The future is then reset,
    // because makeLayers() takes a valid one as a job still under way.
    if (m_making.isValid() && m_making.isFinished()) {
        m_made = m_making.takeResult();
        m_madeDark = m_makingDark;
        m_making = QFuture<QImage>();
    }
}

bool LaunchSplash::drawMadeLayers(QPainter &p, QImage::Format format, bool dark)
{
    takeMadeLayers();
    const qreal ratio = devicePixelRatioF();
    // A resize, a move to a screen with another ratio, a theme switch or another window format
    // makes the image unusable. For example, 800x600 at ratio 1.5 needs exactly 1200x900 pixels.
    // On false the caller has to paint the layers itself.
    if (m_made.isNull() || m_made.format() != format || m_madeDark != dark || m_made.devicePixelRatio() != ratio
        || m_made.size() != (QSizeF(size()) * ratio).toSize())
        return false;
    // Every pixel of the layers is opaque: a plain copy.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), m_made);
    p.restore();
    return true;
}

void LaunchSplash::makeLayers(QImage::Format format)
{
    // One job at a time: until it is collected, frames keep drawing the previous image. A stopped
    // timer means that no further frames are due.
    if (!m_frame.isActive() || m_making.isValid())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const Layers layers = layersAt(clockMs());
    // Kept beside the future and not in m_madeDark, which still describes the image now being
    // drawn.
    m_makingDark = layers.dark;
    static SizedPool pool(1);
    // Everything is captured by value and the splash itself is not, so the job can finish after a
    // hide without touching the widget.
    m_making = runOnWorker(&pool, [layers, ratio, pixels, format] {
        QImage image(pixels, format);
        // An image that could not be allocated is passed on as null, which drawMadeLayers()
        // rejects, so that frame is painted directly.
        if (image.isNull())
            return image;
        // Set before the painter opens, so that paintLayers() works in logical pixels here as it
        // does on the widget.
        image.setDevicePixelRatio(ratio);
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        paintLayers(lp, layers);
        lp.end();
        return image;
    });
}

// The first frame waits for the card's fonts, and a thread can only draw
// with the font faces it opened itself. The backdrop and the record need no
// font, so a worker paints them while this thread opens the faces: straight
// into the window's own image where the splash covers its part of it whole,
// else into an image of that format that is copied in after. Nothing else
// runs on this thread meanwhile, so the widget's size and the splash's state
// hold still, and nothing else writes to the window's image.
void LaunchSplash::paintFirstLayers(QPainter &p, const QRegion &region, const Layers &l)
{
    const qreal ratio = devicePixelRatioF();
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    QImage layers;
    bool inPlace = false;
    if (const QImage *window = windowImage(p)) {
        format = window->format();
        const QTransform toDevice = p.deviceTransform();
        const QRectF mapped = toDevice.mapRect(QRectF(rect()));
        // Painting in place needs edges on whole pixels: a width of 801 at ratio 1.25 ends at
        // 1001.25 and takes the copying path. The transform may only move and scale, and pixels
        // must fill whole bytes for the address below to be right.
        const QRect area = mapped.toAlignedRect();
        // The part is painted in full, so it must be all the splash's.
        if (toDevice.type() <= QTransform::TxScale && QRectF(area) == mapped && window->rect().contains(area)
            && (QRegion(rect()) - region).isEmpty() && window->depth() % 8 == 0) {
            // A view of the window's pixels; constBits() keeps the image from detaching.
            auto *first = const_cast<uchar *>(window->constBits()) + qsizetype(area.y()) * window->bytesPerLine()
                          + qsizetype(area.x()) * (window->depth() / 8);
            // This image borrows the window's memory and does not own it. It keeps the window's
            // bytesPerLine, since a row of the splash may be shorter than a row of the window.
            layers = QImage(first, area.width(), area.height(), window->bytesPerLine(), format);
            inPlace = !layers.isNull();
        }
    }
    if (!inPlace)
        layers = QImage((QSizeF(size()) * ratio).toSize(), format);
    std::thread worker;
    if (!layers.isNull()) {
        layers.setDevicePixelRatio(ratio);
        try {
            // The lambda captures by reference, so the worker must be joined before this function
            // returns.
            worker = std::thread([&] {
                QPainter lp(&layers);
                lp.setRenderHint(QPainter::Antialiasing);
                paintLayers(lp, l);
            });
        } catch (const std::system_error &) {
        }
    }
    // Without an image or a thread, the layers are painted here by the caller's painter.
    if (!worker.joinable()) {
        paintLayers(p, l);
        return;
    }
    // Measuring the texts makes Qt load the faces now, in the time the worker needs anyway. They
    // are the same fonts that paintCard() asks for next.
    const CardFonts fonts = cardFonts();
    (void)QFontMetricsF(fonts.title).horizontalAdvance(kTitle);
    (void)QFontMetricsF(fonts.status).horizontalAdvance(statusText());
    (void)QFontMetricsF(fonts.percent).horizontalAdvance(percentText());
    // Nothing may be drawn with p before this point, as the worker may still be writing to the
    // same pixels.
    worker.join();
    if (inPlace)
        return;
    // Every pixel of the layers is opaque: a plain copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), layers);
    // The translucent card is painted next with this painter and has to blend over the layers, not
    // replace them.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

LaunchSplash::CardFonts LaunchSplash::cardFonts() const
{
    return cardFontsFor(font());
}

LaunchSplash::CardFonts LaunchSplash::cardFontsFor(const QFont &base)
{
    return {pixelFont(base, kTitlePx, QFont::Bold), pixelFont(base, kStatusPx, QFont::Normal),
            pixelFont(base, kPercentPx, QFont::DemiBold)};
}

void LaunchSplash::warmFonts(const QFont &base)
{
    // Covers both status texts and every character a percentage can contain, so later changes of
    // the card bring no new glyphs. It helps the thread it is called on.
    const CardFonts fonts = cardFontsFor(base);
    (void)QFontMetricsF(fonts.title).horizontalAdvance(kTitle);
    for (const bool ready : {false, true})
        (void)QFontMetricsF(fonts.status).horizontalAdvance(statusTextFor(ready));
    (void)QFontMetricsF(fonts.percent).horizontalAdvance(QStringLiteral("0123456789%"));
}

// The backdrop goes first because it fills the whole area. Everything is read from the Layers
// value, which is why a worker can run this as well.
void LaunchSplash::paintLayers(QPainter &p, const Layers &l)
{
    paintBackdrop(p, l);
    paintDiscGroup(p, l);
}

void LaunchSplash::paintBackdrop(QPainter &p, const Layers &l)
{
    const QSizeF s = l.size;
    const bool dark = l.dark;
    const double ambient = l.ambient;
    QLinearGradient bg(QPointF(0, 0), QPointF(s.width(), s.height()));
    if (dark) {
        bg.setColorAt(0.0, QColor(0x0A, 0x11, 0x22));
        bg.setColorAt(0.5, QColor(0x0D, 0x19, 0x33));
        bg.setColorAt(1.0, QColor(0x10, 0x1E, 0x3E));
    } else {
        bg.setColorAt(0.0, QColor(0xF2, 0xF6, 0xFF));
        bg.setColorAt(0.5, QColor(0xE4, 0xED, 0xFF));
        bg.setColorAt(1.0, QColor(0xD5, 0xE3, 0xFF));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The gradient is opaque and covers the full size. The images handed in start with undefined
    // pixels, and the plain copies elsewhere count on full coverage, so this fill must stay
    // complete.
    p.fillRect(QRectF(QPointF(0, 0), s), bg);

    const double g = glowSize(s);
    auto glow = [&](QRectF box, QColor inner) {
        QRadialGradient rg(box.center(), box.width() / 2.0);
        rg.setColorAt(0.0, inner);
        QColor outer = inner;
        outer.setAlpha(0);
        rg.setColorAt(1.0, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(rg);
        p.drawEllipse(box);
    };
    // Glow A: top right, partly outside the window.
    const QRectF a(s.width() + 0.42 * g - g, -0.24 * g + (ambient - 0.5) * 18.0, g, g);
    glow(a, dark ? QColor(0x5B, 0x8C, 0xFF, 64) : QColor(0x5B, 0x8C, 0xF0, 70));
    // Glow B: bottom left, a little smaller.
    const double gb = 0.92 * g;
    // The glows drift against each other: as ambient goes from 0 to 1, this one moves from +8 to
    // -8 while glow A moves from -9 to +9.
    const QRectF b(-0.54 * g, s.height() + 0.4 * g - gb + (0.5 - ambient) * 16.0, gb, gb);
    glow(b, dark ? QColor(0x3E, 0x6B, 0xE0, 52) : QColor(0x7A, 0xA2, 0xFF, 60));
}

void LaunchSplash::paintDiscGroup(QPainter &p, const Layers &l)
{
    const QSizeF s = l.size;
    const bool dark = l.dark;
    const qint64 ms = l.ms;
    const QRectF group = discGroupRect(s);
    const double d = discDiameter(s);
    const double side = group.width();
    const ColorScheme &scheme = l.scheme;
    const QColor accent = QColor::fromRgba(dark ? kAccentDark : kAccentLight);

    double slide = 0.0;
    double scale = 0.94;
    if (l.entered) {
        const double since = double(ms - l.enteredAt);
        slide = eased(QEasingCurve::OutCubic, since / kEnterSlideMs);
        scale = 0.94 + 0.06 * eased(QEasingCurve::OutBack, since / kEnterScaleMs);
    }
    double opacity = 1.0;
    if (l.exiting)
        opacity = 1.0 - eased(QEasingCurve::OutCubic, double(ms - l.exitAt) / kExitMs);
    if (opacity <= 0.0)
        return;

    p.save();
    // Multiplied into the opacity already set, so that an exit during a layer fade keeps both
    // effects.
    p.setOpacity(p.opacity() * opacity);
    // The entrance starts 8% of the side to the right and 10% down, which is 52 and 65 for a side
    // of 650, and closes in as slide reaches 1.
    const QPointF centre = group.center() + QPointF(0.08 * side, 0.1 * side) * (1.0 - slide);
    // With the origin at the centre, the scale keeps the group in place, and the coordinates below
    // are relative to that centre.
    p.translate(centre);
    p.scale(scale, scale);

    // The progress ring over the whole square, clockwise from twelve o'clock.
    const double ringR = side / 2.0 - kRingStroke / 2.0;
    // A stroke is centred on its path, so the radius is half a stroke smaller to keep the ring
    // inside the square: 650 gives 325 - 2 = 323.
    const QRectF ringBox(-ringR, -ringR, 2 * ringR, 2 * ringR);
    QColor track = accent;
    track.setAlpha(dark ? 46 : 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, kRingStroke));
    p.drawEllipse(ringBox);
    const double value = clamp01(std::isnan(l.progress) ? 0.0 : l.progress);
    // At zero the arc is left out, since the round cap would still leave a dot.
    if (value > 0.0) {
        QPen pen(accent, kRingStroke);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc() counts in sixteenths of a degree, and a negative span runs clockwise. A value
        // of 0.25 gives a span of -1440 from the start at 1440.
        p.drawArc(ringBox, 90 * 16, -int(std::lround(value * 360.0 * 16.0)));
    }

    const double turns = double(ms % kDiscTurnMs) / kDiscTurnMs;
    RecordDiscPainter::paint(p, QPointF(0, 0), d, turns, dark, scheme);
    p.restore();
}

void LaunchSplash::paintCard(QPainter &p, bool dark, qint64 ms)
{
    const QSizeF s = size();
    const ColorScheme &scheme = AppTheme::current().scheme;
    const QColor accent = QColor::fromRgba(dark ? kAccentDark : kAccentLight);
    const double cw = cardWidth(s.width());
    const CardFonts fonts = cardFonts();
    const QFontMetricsF tm(fonts.title), sm(fonts.status), pm(fonts.percent);
    // The terms follow the rows and gaps painted below, so a change to one of the y steps has to
    // be made here too. Padding, gaps and bar make 82, plus three text heights.
    const double ch = kCardPadding + tm.height() + 8 + sm.height() + 16 + kBarHeight + 8 + pm.height()
                      + kCardPadding;
    const QPointF align = cardAlignment(s.width());
    // In a window 1000 wide the card is 360, and its left edge lies at 640 / 2 * (1 - 0.58) =
    // 134.4.
    const QRectF card((s.width() - cw) / 2.0 * (1.0 + align.x()), (s.height() - ch) / 2.0 * (1.0 + align.y()),
                      cw, ch);

    double slide = 0.0;
    double scale = 0.92;
    if (m_entered) {
        const double since = double(ms - m_enteredAt);
        slide = eased(QEasingCurve::OutCubic, since / kEnterSlideMs);
        scale = 0.92 + 0.08 * eased(QEasingCurve::OutBack, since / kEnterScaleMs);
    }
    double opacity = 1.0;
    if (m_exiting) {
        const double t = double(ms - m_exitAt) / kExitMs;
        // Multiplies the entrance scale, so an exit that interrupts the entrance starts from the
        // current size. It shrinks the card to 72% of that.
        scale *= 1.0 - 0.28 * eased(QEasingCurve::InCubic, t);
        opacity = 1.0 - eased(QEasingCurve::OutCubic, t);
    }
    if (opacity <= 0.0)
        return;

    p.save();
    p.setOpacity(p.opacity() * opacity);
    // Before the entrance the card sits 6% of its height too low and rises into place.
    p.translate(card.center() + QPointF(0, 0.06 * ch * (1.0 - slide)));
    p.scale(scale, scale);
    const QRectF box(-cw / 2.0, -ch / 2.0, cw, ch);

    p.setPen(QPen(dark ? QColor(255, 255, 255, 22) : QColor(255, 255, 255, 200), 1.0));
    p.setBrush(dark ? QColor(0x16, 0x20, 0x3A, 190) : QColor(255, 255, 255, 185));
    p.drawRoundedRect(box, kCardRadius, kCardRadius);

    const double left = box.left() + kCardPadding;
    const double inner = cw - 2 * kCardPadding;
    double y = box.top() + kCardPadding;
    p.setPen(scheme.onSurface);
    p.setFont(fonts.title);
    p.drawText(QRectF(left, y, inner, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               kTitle);
    y += tm.height() + 8;
    p.setPen(scheme.onSurfaceVariant);
    p.setFont(fonts.status);
    p.drawText(QRectF(left, y, inner, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, statusText());
    y += sm.height() + 16;

    const double value = clamp01(std::isnan(m_progress) ? 0.0 : m_progress);
    QColor track = accent;
    track.setAlpha(dark ? 50 : 44);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(left, y, inner, kBarHeight), kBarHeight / 2, kBarHeight / 2);
    // The fill is never narrower than the bar is high, so its rounded ends stay whole: at 1% of an
    // inner width of 316 it is 6 wide, not 3.16.
    if (value > 0.0) {
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(left, y, std::max(kBarHeight, inner * value), kBarHeight), kBarHeight / 2,
                          kBarHeight / 2);
    }
    y += kBarHeight + 8;
    p.setPen(scheme.onSurfaceVariant);
    p.setFont(fonts.percent);
    p.drawText(QRectF(left, y, inner, pm.height()), Qt::AlignRight | Qt::AlignVCenter, percentText());
    p.restore();
}

} // namespace zl
