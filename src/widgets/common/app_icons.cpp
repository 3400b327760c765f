/*
 * Turns an icon kind into vector drawing on a 24 by 24 unit grid. paint() maps that grid onto the
 * caller's box, sets a round pen in the asked colour and calls drawGlyph, which draws the outlined
 * shapes itself and hands the gate's kinds on to drawSolidGlyph. The colour travels only in the
 * painter's pen, so a helper that fills a shape has to read it from there first. The helpers leave
 * pen, brush and composition mode changed, and paint() undoes that with its save and restore.
 * icon() takes the same path into pixmaps.
 */
#include "widgets/common/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace zl {

namespace {

// The gate's set: filled where the line set is outlined, with a 2-unit stroke.
void drawSolidGlyph(QPainter &p, AppIcons::Kind kind)
{
    using K = AppIcons::Kind;
    // Read before a branch sets Qt::NoPen, since that replaces the whole pen and its colour with
    // it.
    const QColor color = p.pen().color();
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A head of radius 4 over shoulders that reach 8 units either side of cx, down to a flat base
    // at y 20. It leaves the painter without a pen, so a caller that strokes afterwards must set
    // one.
    auto person = [&](double cx) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(cx, 8), 4, 4);
        QPainterPath body;
        body.moveTo(cx - 8, 20);
        body.cubicTo(cx - 8, 15, cx - 4, 13.5, cx, 13.5);
        body.cubicTo(cx + 4, 13.5, cx + 8, 15, cx + 8, 20);
        body.closeSubpath();
        p.drawPath(body);
    };
    switch (kind) {
    case K::personSolid:
        person(12);
        break;
    case K::personAdd:
        // Centred at 10 instead of 12, the body ends at x 18, which leaves room for the plus
        // around (20, 10) above the shoulder.
        person(10);
        p.setPen(pen);
        p.drawLine(QPointF(20, 7), QPointF(20, 13));
        p.drawLine(QPointF(17, 10), QPointF(23, 10));
        break;
    case K::lock: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 8);
        // arcTo counts in whole degrees, where drawArc wants sixteenths. From 180, the left end at
        // (8, 8), a sweep of -180 runs clockwise over the top at y 4 to (16, 8).
        shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        break;
    }
    case K::verifiedUser: {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.lineTo(20, 11);
        shield.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
        shield.cubicTo(7.5, 19.8, 4, 16, 4, 11);
        shield.lineTo(4, 5.5);
        shield.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(shield);
        QPen check(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Clear mode erases what lies under the stroke, so the tick is a gap in the shield and the
        // white of its pen never shows. The mode stays set until paint() restores the painter.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(check);
        p.drawPolyline(QPolygonF{QPointF(8.2, 11.8), QPointF(11, 14.6), QPointF(16, 9.2)});
        break;
    }
    case K::eye:
    case K::eyeOff: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath eye;
        // Two mirrored curves between the corners. With control points at 6.5 and 17.5 the lids
        // reach only about y 7.9 and 16.1, and the pupil, from 9 to 15, fits between them.
        eye.moveTo(2, 12);
        eye.cubicTo(5, 6.5, 19, 6.5, 22, 12);
        eye.cubicTo(19, 17.5, 5, 17.5, 2, 12);
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (kind == K::eyeOff) {
            p.setPen(pen);
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
        break;
    }
    case K::login:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The door frame is open to the left, and the arrow enters through that side with its tip
        // at x 14.
        p.drawPolyline(QPolygonF{QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)});
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF{QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)});
        break;
    case K::homeSolid: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath house;
        // One closed outline: the door is a notch in the bottom edge, from x 10 to 14, and so
        // stays unfilled.
        house.moveTo(12, 3.5);
        house.lineTo(21, 11);
        house.lineTo(18.5, 11);
        house.lineTo(18.5, 20);
        house.lineTo(14, 20);
        house.lineTo(14, 15);
        house.lineTo(10, 15);
        house.lineTo(10, 20);
        house.lineTo(5.5, 20);
        house.lineTo(5.5, 11);
        house.lineTo(3, 11);
        house.closeSubpath();
        p.drawPath(house);
        break;
    }
    case K::questionList:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 8.5));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 15.5), QPointF(12.5, 15.5));
        break;
    case K::chatSolid: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3.5, 3.5);
        QPainterPath tail;
        tail.moveTo(7, 16);
        tail.lineTo(7, 21);
        tail.lineTo(12, 16.5);
        tail.closeSubpath();
        // The tail overlaps the bubble between y 16 and 17. United, they fill as one shape; both
        // outlines in one path would leave the overlap empty under the default odd-even fill, and
        // two separate fills would darken it in a translucent colour.
        p.drawPath(bubble.united(tail));
        break;
    }
    default:
        break;
    }
}

// Coordinates below are on a 24 × 24 grid.
void drawGlyph(QPainter &p, AppIcons::Kind kind)
{
    using K = AppIcons::Kind;
    // Every kind of the enum has a case here; one added without a case would paint nothing.
    switch (kind) {
    case K::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case K::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case K::home: {
        // Three strokes in one path: roof, walls and door. At x 6 the roof line is at y 9.25, so
        // walls that start at 9.5 meet it under the stroke.
        QPainterPath path;
        path.moveTo(4, 11);
        path.lineTo(12, 4);
        path.lineTo(20, 11);
        path.moveTo(6, 9.5);
        path.lineTo(6, 20);
        path.lineTo(18, 20);
        path.lineTo(18, 9.5);
        path.moveTo(10, 20);
        path.lineTo(10, 14);
        path.lineTo(14, 14);
        path.lineTo(14, 20);
        p.drawPath(path);
        break;
    }
    case K::quiz:
        p.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        // The question mark's hook: the upper half circle, then a quarter clockwise from three
        // o'clock to the bottom at (12, 12), where the stem begins. Angles are in 1/16 degree, and
        // negative sweeps run clockwise.
        p.drawArc(QRectF(9.5, 7, 5, 5), 0, 180 * 16);
        p.drawArc(QRectF(9.5, 7, 5, 5), 0, -90 * 16);
        p.drawLine(QPointF(12, 12), QPointF(12, 14));
        // A point drawn with the round-capped pen comes out as a dot as wide as the stroke.
        p.drawPoint(QPointF(12, 17));
        break;
    case K::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        // The tail starts and ends on the bubble's lower edge, y 4.5 + 12 = 16.5, and is left open
        // there.
        path.moveTo(8, 16.5);
        path.lineTo(7, 20.5);
        path.lineTo(12, 16.5);
        p.drawPath(path);
        break;
    }
    case K::gamepad: {
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 7, 19, 11), 5, 5);
        p.drawPath(body);
        p.drawLine(QPointF(6, 12.5), QPointF(10, 12.5));
        p.drawLine(QPointF(8, 10.5), QPointF(8, 14.5));
        p.drawPoint(QPointF(15.5, 11));
        p.drawPoint(QPointF(17.5, 14));
        break;
    }
    case K::person:
        p.drawEllipse(QPointF(12, 8.5), 4, 4);
        // Only the upper half of the ellipse is drawn. Its box reaches y 26, past the grid, but
        // the arc ends on the centre line at y 20.
        p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
        break;
    case K::settings:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth 45 degrees apart, from radius 6 to 8.5; the ring of radius 6 drawn after
            // the loop joins their inner ends.
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)),
                       QPointF(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 6, 6);
        break;
    case K::dashboard:
        // Two columns of width 7 with gaps of 2 units; the tall and short tiles swap places
        // between the columns.
        p.drawRect(QRectF(4, 4, 7, 9));
        p.drawRect(QRectF(13, 4, 7, 5));
        p.drawRect(QRectF(13, 11, 7, 9));
        p.drawRect(QRectF(4, 15, 7, 5));
        break;
    case K::article:
        p.drawRoundedRect(QRectF(4.5, 3.5, 15, 17), 2, 2);
        for (double y : {8.0, 12.0, 16.0})
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case K::graph:
        p.drawLine(QPointF(7, 17), QPointF(12, 7));
        p.drawLine(QPointF(12, 7), QPointF(17, 17));
        p.drawEllipse(QPointF(7, 17), 2.5, 2.5);
        p.drawEllipse(QPointF(12, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(17, 17), 2.5, 2.5);
        break;
    case K::category:
        p.drawEllipse(QPointF(7.5, 7.5), 3.5, 3.5);
        p.drawRect(QRectF(13, 4, 7, 7));
        p.drawRect(QRectF(4, 13, 7, 7));
        p.drawEllipse(QPointF(16.5, 16.5), 3.5, 3.5);
        break;
    case K::chevronLeft:
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case K::chevronUp:
        p.drawPolyline(QPolygonF({QPointF(5, 15), QPointF(12, 8), QPointF(19, 15)}));
        break;
    case K::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(12, 16), QPointF(19, 9)}));
        break;
    case K::restart:
        // Runs counter-clockwise from 60 degrees through 300, which leaves a gap between three
        // o'clock and 60 degrees. The arrow head sits at the arc's start, near (15.5, 5.9).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(15.5, 3.5), QPointF(15.5, 7.5), QPointF(19.5, 7.5)}));
        break;
    case K::copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        // The sheet behind shows just its left and top edges, as the front one would hide the
        // rest.
        p.drawPolyline(QPolygonF({QPointF(5, 15), QPointF(4, 15), QPointF(4, 4), QPointF(15, 4), QPointF(15, 5)}));
        break;
    case K::back:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case K::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case K::code:
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(3, 12), QPointF(8, 17)}));
        p.drawPolyline(QPolygonF({QPointF(16, 7), QPointF(21, 12), QPointF(16, 17)}));
        p.drawLine(QPointF(13.5, 5), QPointF(10.5, 19));
        break;
    case K::personFilled: {
        // Taken before the pen is dropped, as the fill needs it.
        const QColor color = p.pen().color();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // The pie's box is centred on y 20, so its upper half gives shoulders with a flat base
        // there.
        p.drawPie(QRectF(4, 13, 16, 14), 0, 180 * 16);
        break;
    }
    case K::history:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 12), QPointF(12, 7.5));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    case K::bookmark: {
        QPainterPath path;
        path.moveTo(7, 4);
        path.lineTo(17, 4);
        path.lineTo(17, 20);
        path.lineTo(12, 16);
        path.lineTo(7, 20);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case K::people:
        p.drawEllipse(QPointF(9, 8), 3, 3);
        // Both shoulder arcs have their centre line at y 18 (13 + 5 and 14 + 4), so the two
        // figures stand on one level.
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5);
        p.drawArc(QRectF(13, 14, 8, 8), 0, 180 * 16);
        break;
    case K::groups:
        p.drawEllipse(QPointF(12, 8), 2.8, 2.8);
        p.drawArc(QRectF(7, 13, 10, 9), 0, 180 * 16);
        p.drawEllipse(QPointF(5.5, 10), 2, 2);
        p.drawEllipse(QPointF(18.5, 10), 2, 2);
        break;
    case K::cog:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Saved and restored for each tooth, so that every angle counts from the upright grid;
            // otherwise the shifts and turns would add up from one tooth to the next.
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, 5.5), QPointF(0, 8.5));
            p.restore();
        }
        break;
    case K::help: {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath q;
        // The hook bulges up from the left to (14.5, 9.5), then curls back to the middle at y
        // 13.5, above the dot.
        q.moveTo(9.5, 9.5);
        q.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        q.cubicTo(14.5, 11.5, 12, 11.5, 12, 13.5);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 16.5));
        break;
    }
    case K::chevronRightSmall:
        p.drawLine(QPointF(10, 7), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(10, 17));
        break;
    case K::verified: {
        // A filled disc with the tick cut out in white.
        const QColor color = p.pen().color();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // Painted rather than erased, unlike the tick of verifiedUser, so it is white on whatever
        // lies behind.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(7.5, 12.5), QPointF(10.5, 15.5));
        p.drawLine(QPointF(10.5, 15.5), QPointF(16.5, 9));
        break;
    }
    case K::shield: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        path.cubicTo(19, 16, 15.5, 19.5, 12, 21);
        path.cubicTo(8.5, 19.5, 5, 16, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case K::trend:
        p.drawLine(QPointF(4, 19), QPointF(9, 12));
        p.drawLine(QPointF(9, 12), QPointF(13, 15));
        p.drawLine(QPointF(13, 15), QPointF(20, 6));
        break;
    case K::notes:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(16, 9));
        p.drawLine(QPointF(8, 13), QPointF(16, 13));
        p.drawLine(QPointF(8, 17), QPointF(12, 17));
        break;
    case K::trash:
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawRect(QRectF(7, 7, 10, 13));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        break;
    case K::trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        cup.cubicTo(17, 12.5, 14.5, 14.5, 12, 14.5);
        cup.cubicTo(9.5, 14.5, 7, 12.5, 7, 9);
        cup.closeSubpath();
        p.drawPath(cup);
        // The handles are half circles from the top: a positive sweep bends the left one outwards,
        // a negative one the right.
        p.drawArc(QRectF(3, 5.5, 5, 5), 90 * 16, 180 * 16);
        p.drawArc(QRectF(16, 5.5, 5, 5), 90 * 16, -180 * 16);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 18));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        p.drawLine(QPointF(9.5, 18), QPointF(14.5, 18));
        break;
    }
    case K::personSolid:
    case K::personAdd:
    case K::lock:
    case K::verifiedUser:
    case K::eye:
    case K::eyeOff:
    case K::login:
    case K::homeSolid:
    case K::questionList:
    case K::chatSolid:
        // The pen set by paint() goes along on the painter and gives the solid shapes their
        // colour.
        drawSolidGlyph(p, kind);
        break;
    }
}

} // namespace

void AppIcons::paint(QPainter &painter, Kind kind, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The largest centred square keeps the glyph's proportions. A box of 30 by 20 at the origin
    // gives side 20, an origin at (5, 0) and a scale of 20/24.
    const double side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units and scales with the icon: at side 20 it is 1.8 × 20 / 24 = 1.5.
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The outlined glyphs count on an empty brush; one left by the caller would fill them.
    painter.setBrush(Qt::NoBrush);
    drawGlyph(painter, kind);
    painter.restore();
}

// Renders the glyph for ordinary and for double-density screens and leaves the choice to QIcon.
// The colour is fixed in the pixels, so another colour needs a new icon.
QIcon AppIcons::icon(Kind kind, const QColor &color, int size)
{
    QIcon result;
    for (const double scale : {1.0, 2.0}) {
        QPixmap pixmap(int(size * scale), int(size * scale));
        // With the ratio set before the painter begins, both pixmaps measure `size` logical units,
        // so one box serves for 20 and for 40 pixels.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's pixels are undefined until filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, kind, QRectF(0, 0, size, size), color);
        // Painting must be over before the pixmap is copied into the icon.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace zl
