#pragma once

#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>

#include "widgets/common/effect_copy.h"

class QWidget;

namespace zl {

// Paints its widget part of the way through an entrance: shifted by a
// fraction of its own size, faded and scaled about its top centre. At
// progress 0 nothing is painted; at 1 the widget is painted as it is.
// Drawn as through Qt's per-frame copy of the whole widget, but the copy is
// a picture the effects share (widgets/common/effect_copy.h) and each frame
// draws into it only the part of the widget that lands where the frame
// paints: a section partly in view is not drawn at its whole length. A
// section no larger than its window is drawn from one picture of it for as
// long as nothing inside it changes (effectcopy::KeptPicture).
class EntranceEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // `widget` is the one the effect is set on.
    EntranceEffect(QWidget *widget, QPointF offset, double startScale);
    ~EntranceEffect() override;

    double progress() const { return m_progress; }
    // `progress` is the eased value, 0..1.
    void setProgress(double progress);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    QPointer<QWidget> m_widget;
    QPointF m_offset;
    double m_startScale;
    double m_progress = 0.0;
    effectcopy::KeptPicture m_kept;
};

} // namespace zl
