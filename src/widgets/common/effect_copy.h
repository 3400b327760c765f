#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <functional>

class QPainter;
class QRect;
class QWidget;

namespace zl::effectcopy {

// The off-screen pictures the fade and entrance effects draw their widget
// into. An effect draws its widget afresh each frame, so a picture is
// needed only while one effect draws: each takes one at the start of its
// draw and gives it back at the end, and an effect drawn inside another's
// takes another. A page's many effects then share as many pictures as they
// nest deep, made once: new memory costs a page fault per page the first
// time it is drawn into, which on a whole window's picture is longer than a
// frame. Spares are dropped, and their memory given back to the system, a
// little after the last effect drew.

// A copy at least `pixels` large at `dpr`, a spare one where one fits.
// Its pixels are whatever an earlier effect left.
QImage take(QSize pixels, double dpr);
// A copy of at least `pixels` at the `painter` device's pixel ratio. One
// that must be made is made at once as large as `most` (what a later frame
// could ask for, as far as the device reaches): an area that widens a
// little each frame, as a page sliding in, then costs one new copy rather
// than one a frame. Null when none could be made.
QImage takeFor(QSize pixels, QSize most, const QPainter *painter);
// Where `rect`, mapped by `toDevice`, lands in the painter's device (in
// logical pixels), limited to what this frame paints: the paint engine's
// system clip and the painter's own clip. Empty when nothing of it is painted.
QRect paintedArea(const QPainter *painter, const QRectF &rect, const QTransform &toDevice);
// Draws `widget`'s `part` (in its own coordinates) at the corner of
// `picture`, on transparency unless the widget fills its own opaque ground.
void drawPart(QImage &picture, QWidget *widget, const QRect &part);
// Whether an effect is set on a widget inside `widget`. Qt draws a widget
// through an effect with a painter of the effect's own, and an effect inside
// it then cannot start one on the same device: it draws nothing. Drawn
// through a copy (drawPart), the inner ones share the copy's painter.
bool holdsEffects(const QWidget *widget);
// Draws `part` of `root` (in its own coordinates) once, off screen, with
// every fade and entrance inside it drawing its widget whole and opaque,
// whatever its state: what the first frame that shows it would do first
// (layouts, text laid out, glyphs rasterised, grounds and pills drawn into
// their caches) is done then, a part at a time, while it is still covered.
// Nothing reaches the screen and no effect's state changes.
void drawAhead(QWidget *root, const QRect &part);
// Inside drawAhead: an effect draws `widget`'s painted part this way instead.
bool drawingAhead();
void drawAheadThrough(QPainter *painter, QWidget *widget);
// A picture of an effect's widget whole, kept from frame to frame while
// nothing inside the widget changes, so that a fade or an entrance in
// motion blends one picture rather than drawing the widget anew each
// frame. What tells a change is Qt's own copy of the widget
// (QGraphicsEffect::sourcePixmap): it sits in the pixmap cache until
// anything inside the widget is marked for repainting, its own effect's
// changes aside. Where a spare copy (made ahead on a worker) is at hand,
// the widget is drawn into it and Qt's copy is asked for one pixel large,
// while the widget is being drawn, where Qt's copy draws nothing: only its
// place in the cache is wanted. Otherwise Qt's whole copy is the picture;
// it comes from the heap, whose memory may have been handed back to the
// system, and then faults page by page on the drawing thread.
class KeptPicture {
public:
    KeptPicture() = default;
    KeptPicture(const KeptPicture &) = delete;
    KeptPicture &operator=(const KeptPicture &) = delete;
    ~KeptPicture() { drop(); }

    // The picture to draw `widget` from in a frame that paints `area` of it
    // (in logical pixels) at `dpr`, drawn anew when the kept one is stale;
    // null when the frame should draw its part as usual. `qtCopy(mode)`
    // returns Qt's copy (sourcePixmap in logical coordinates) padded so.
    // Its first pixels() are the widget. Kept only where it is worth it: the
    // widget is on screen (off screen nothing marks it changed), no larger
    // than its window, so the picture is bounded, and the frame paints most
    // of it, so drawing it whole costs little more than the part.
    template <typename QtCopy>
    const QImage &forFrame(QWidget *widget, QSize area, double dpr, QtCopy qtCopy)
    {
        if (!worthFor(widget, area, dpr))
            drop();
        else if (use(widget, dpr) == Use::take)
            take(widget, dpr, std::function<QPixmap(QGraphicsEffect::PixmapPadMode)>(std::move(qtCopy)));
        return m_picture;
    }
    QSize pixels() const { return m_pixels; }
    void drop();
    // While Qt's copy is asked for one pixel large: the effect's
    // boundingRectFor gives one pixel at the widget's corner then.
    bool askingOnePixel() const { return m_askingOnePixel; }

private:
    enum class Use {
        kept,   // the kept picture still shows the widget
        take,   // draw the widget anew and keep it
        part,   // draw the painted part as usual
    };
    // Makes room for Qt's whole copy in the pixmap cache, should it be taken.
    static bool worthFor(const QWidget *widget, QSize area, double dpr);
    // A widget whose picture went stale before it served a frame changes
    // every frame: a picture of it kept would be drawn whole each frame and
    // never serve, so a few frames draw their part before one is taken
    // again, twice as many after each such picture.
    Use use(const QWidget *widget, double dpr);
    void take(QWidget *widget, double dpr, const std::function<QPixmap(QGraphicsEffect::PixmapPadMode)> &qtCopy);

    QImage m_picture;
    bool m_spare = false;   // the picture is a spare copy, not Qt's
    QSize m_pixels;
    QSize m_of;          // the widget's size when drawn
    QPixmap m_qtCopy;    // shared with the pixmap cache while nothing changed
    bool m_askingOnePixel = false;
    int m_served = 0;       // frames the picture served
    int m_partFrames = 0;   // how many frames the last wasted picture cost
    int m_partsLeft = 0;
};

// Hands a taken copy back for the next effects; a null one is ignored.
void giveBack(QImage copy);
// A copy kept beyond one draw (a kept picture's), where at least `leaving`
// more copies of its size are at hand for the draws of the frames (spare or
// being made); null otherwise. It does not hold the spares back from going;
// handed back with giveBackKept.
QImage takeToKeep(QSize pixels, double dpr, int leaving);
void giveBackKept(QImage copy);
// Has `count` copies of at least `pixels` at `dpr` ready: those of the
// spares and those being made that fit count, the rest are made on a
// worker. For effects about to start, while the drawing thread still
// builds what they show. Fresh memory costs a page fault per page at its
// first touch (on a whole window, longer than a frame); the worker takes
// those, and the effect's first frame finds the copy ready, or waits only
// for what is left of its making.
void warm(QSize pixels, double dpr, int count);

} // namespace zl::effectcopy
