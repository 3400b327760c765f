#pragma once

#include <QGraphicsEffect>
#include <QPointF>

namespace zl {

// Paints its widget part of the way through an entrance: shifted by a
// fraction of its own size, faded and scaled about its top centre. At
// progress 0 nothing is painted; at 1 the widget is painted as it is.
class EntranceEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    EntranceEffect(QPointF offset, double startScale, QObject *parent = nullptr);

    double progress() const { return m_progress; }
    // `progress` is the eased value, 0..1.
    void setProgress(double progress);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    QPointF m_offset;
    double m_startScale;
    double m_progress = 0.0;
};

} // namespace zl
