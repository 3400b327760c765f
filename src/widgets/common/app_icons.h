#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zl {

// The application's own line icons, drawn with the painter at any size and
// colour, so they follow the theme and need no image files.
struct AppIcons {
    enum class Kind {
        search,
        close,
        home,
        quiz,
        chat,
        person,
        settings,
        dashboard,
        article,
        graph,
        category,
        chevronLeft,
        chevronUp,
        chevronDown,
        restart,
        copy,
        back,
        gamepad,
        chevronRight,
        code,
        personFilled,
        history,
        bookmark,
        people,
        groups,
        cog,
        help,
        chevronRightSmall,
        verified,
        shield,
        trend,
        notes,
        trash,
        trophy,
        // The first-launch gate's set: solid shapes and a 2-unit stroke.
        personSolid,
        personAdd,
        lock,
        verifiedUser,
        eye,
        eyeOff,
        login,
        homeSolid,
        questionList,
        chatSolid,
    };

    static void paint(QPainter &painter, Kind kind, const QRectF &box, const QColor &color);
    static QIcon icon(Kind kind, const QColor &color, int size = 20);
};

} // namespace zl
