#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPoint>
#include <QPointer>

#include "widgets/common/effect_copy.h"

class QWidget;

namespace zl {

// Draws its widget at an opacity, as QGraphicsOpacityEffect does, with two
// differences that keep a fade's frames cheap: the off-screen copy is a
// picture the effects share (widgets/common/effect_copy.h; a new copy per
// frame meant fresh memory, and page faults, on every frame), and only the
// part of the widget the frame paints is drawn into it (a page in a scroll
// area is drawn at its visible part, not at its whole length). A widget no
// larger than its window is blended from one picture of it for as long as
// nothing inside it changes (effectcopy::KeptPicture).
class FadeEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    // `widget` is the one the effect is set on.
    explicit FadeEffect(QWidget *widget);
    ~FadeEffect() override;

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // While set, the widget is drawn as it was at the first frame after:
    // one picture of it, blended at each opacity. For a widget on its way
    // out, whose frames would otherwise each draw it whole anew; it is
    // drawn afresh again if its size changes.
    void setStill(bool still);
    // Draws the widget `by` pixels off its place, for a slide. Only the
    // drawing moves: moving the widget, or its contents, would mark it
    // changed and lay it out again, and it would be drawn anew each frame.
    void setShift(QPoint by);
    // Takes now the picture a fade in motion blends, where one would be
    // kept: drawing the widget into it (and into those of the effects
    // inside it) is the costly part of a first frame; done in a turn of
    // its own, the window answers between it and that frame.
    void keepAhead();

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    void drawStill(QPainter *painter, const QTransform &toDevice);
    // The picture a fade in motion blends, for a frame that paints `area`.
    const QImage &kept(QSize area, double dpr);
    void blend(QPainter *painter, const QRectF &place, const QImage &picture, QSize pixels) const;

    QPointer<QWidget> m_widget;
    double m_opacity = 1.0;
    bool m_stillWanted = false;
    bool m_keepingAhead = false;
    QImage m_still;
    QSize m_stillOf;   // the widget's size when drawn into m_still
    effectcopy::KeptPicture m_kept;
    QPoint m_shift;
    // The shifts since the last at none, as far as they reached each way:
    // the bounding rectangle spans them, so that a slide within them only
    // repaints (a new bounding rectangle makes Qt drop its copy, which
    // tells the kept picture that the widget changed).
    QPoint m_reachLow;
    QPoint m_reachHigh;
};

} // namespace zl
