#pragma once

#include "widgets/common/modal_layer.h"
#include "widgets/theme/color_scheme.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimer>

namespace zl {

// The full-window view laid over the main shell while the start-up sequence
// runs: the name, a status line, the progress as bar, percentage and ring,
// and a turning record over a softly moving backdrop. It has no controls;
// the root hands it the progress and the two flags, and it holds the pointer
// and the keyboard so that nothing reaches the shell beneath it.
class LaunchSplash : public ModalLayer {
    Q_OBJECT
public:
    static constexpr int kAmbientMs = 10000;
    static constexpr int kDiscTurnMs = 2400;
    static constexpr int kEnterSlideMs = 520;
    static constexpr int kEnterScaleMs = 360;
    static constexpr int kExitMs = 320;
    static constexpr QRgb kAccentDark = 0xFF8AB4FF;
    static constexpr QRgb kAccentLight = 0xFF4372D2;

    explicit LaunchSplash(QWidget *parent = nullptr);

    bool ready() const { return m_ready; }
    double progress() const { return m_progress; }
    bool exiting() const { return m_exiting; }
    bool entered() const { return m_entered; }
    void setReady(bool ready);
    void setProgress(double progress);
    void setExiting(bool exiting);

    // Opacity of the whole layer, set by the root while it fades the splash.
    double layerOpacity() const { return m_layerOpacity; }
    void setLayerOpacity(double opacity);

    // What the card shows.
    QString statusText() const { return statusTextFor(m_ready); }
    QString percentText() const { return QString::number(percentFor(m_progress)) + QLatin1Char('%'); }

    // The layout rules, by window size in logical pixels.
    static QString statusTextFor(bool ready);
    static int percentFor(double progress);
    static double discDiameter(QSizeF window);
    static double glowSize(QSizeF window);
    static double cardWidth(double windowWidth);
    // Relative alignment of the card: -1 left/top edge, +1 right/bottom edge.
    static QPointF cardAlignment(double windowWidth);
    // The square that holds the ring and the disc; it runs off the bottom-right corner.
    static QRectF discGroupRect(QSizeF window);

    // Opens the card's fonts for every text it shows, on the calling thread,
    // with `base` as the widget's font; the font database and its fallbacks
    // are shared, so a worker that does this first spares the first frame
    // their loading.
    static void warmFonts(const QFont &base);

    // For tests: layers made on the worker are there to be drawn.
    bool _hasMadeLayers() const { return !m_made.isNull(); }

signals:
    // Once, when the splash has painted for the first time.
    void firstFramePainted();

protected:
    // Milliseconds since the splash was made; every animation runs on it.
    virtual qint64 clockMs() const { return m_clock.elapsed(); }
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    // What the backdrop and the record are painted from, on any thread.
    struct Layers {
        QSizeF size;
        bool dark = false;
        double ambient = 0.0;
        qint64 ms = 0;
        bool entered = false;
        qint64 enteredAt = 0;
        bool exiting = false;
        qint64 exitAt = 0;
        double progress = 0.0;
        ColorScheme scheme;
    };
    Layers layersAt(qint64 ms) const;
    // The backdrop, then the record over it.
    static void paintLayers(QPainter &p, const Layers &l);
    static void paintBackdrop(QPainter &p, const Layers &l);
    static void paintDiscGroup(QPainter &p, const Layers &l);
    void paintCard(QPainter &p, bool dark, qint64 ms);
    void paintFirstLayers(QPainter &p, const QRegion &region, const Layers &l);
    // The frames after the first take the backdrop and the record painted
    // on a worker (the toolkit hands each batch of a large fill to its
    // threads and waits for them, longer than a frame when the window is
    // large); only the card is painted here.
    bool drawMadeLayers(QPainter &p, QImage::Format format, bool dark);
    void makeLayers(QImage::Format format);
    void takeMadeLayers();
    void onFrame();
    void refresh();
    void endHold();
    static const QImage *windowImage(QPainter &p);
    struct CardFonts {
        QFont title;
        QFont status;
        QFont percent;
    };
    CardFonts cardFonts() const;
    static CardFonts cardFontsFor(const QFont &base);
    void updateOpaque();

    bool m_ready = false;
    double m_progress = 0.0;
    bool m_exiting = false;
    bool m_entered = false;
    bool m_painted = false;
    double m_layerOpacity = 1.0;
    QElapsedTimer m_clock;
    qint64 m_enteredAt = 0;
    qint64 m_exitAt = 0;
    QTimer m_frame;
    QImage m_made;            // the latest layers made on the worker
    bool m_madeDark = false;
    QFuture<QImage> m_making;
    bool m_makingDark = false;
    // After the first frame, until the first layers made on the worker are
    // in (a quarter of a second at the most): the window keeps the first
    // frame. Nothing asks for a paint meanwhile; the window system may still
    // be taking in the first frame, and a paint would wait for it.
    bool m_holding = false;
    qint64 m_holdSince = 0;
};

} // namespace zl
