#pragma once

#include "widgets/theme/color_scheme.h"

#include <QPointF>
#include <QtGlobal>

class QPainter;

namespace zl {

// The turning record of the launch splash and the first-launch gate: a vinyl
// disc shaded from a light centre to a darker rim, five groove rings at
// 0.90, 0.77, 0.64, 0.51 and 0.38 of its diameter, the application icon as a
// label of 0.34 (a shield in the primary colour when the icon is missing) and
// a see-through spindle hole of 0.075.
class RecordDiscPainter {
public:
    static constexpr double kLabelFactor = 0.34;
    static constexpr double kHoleFactor = 0.075;

    static double grooveFactor(int i) { return 0.9 - 0.13 * i; }

    // `turns` is the disc's rotation in whole turns (clockwise).
    static void paint(QPainter &painter, QPointF centre, double diameter, double turns, bool dark,
                      const ColorScheme &scheme);

    // Makes the images a paint at this size uses, ahead of it; safe on any thread.
    static void prepare(double diameter, qreal ratio, bool dark);

private:
    static void paintShield(QPainter &painter, double labelDiameter, const ColorScheme &scheme);
};

} // namespace zl
