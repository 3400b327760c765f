#pragma once

#include <QImage>

namespace zl {

// The application's packed icon, decoded once for the process, so that the
// record disc of the splash and of the first-launch gate draws its label
// without a decode on the frame it first appears, and the question bank's
// tab row its logo without one each time the page is built.
class AppIconCache {
public:
    // Decodes the icon when it is not held yet; false when it cannot be read.
    static bool warm();
    // The decoded icon; null when it cannot be read (the disc then shows a
    // shield in its label).
    static QImage icon();
    // The icon scaled to `side` pixels and cut to a circle; null when there is
    // no icon. The last size asked for is kept, as it is asked for every frame.
    static QImage roundLabel(int side, qreal devicePixelRatio);
    // The icon scaled smoothly to `side` pixels square; null when there is
    // no icon. The last size asked for is kept.
    static QImage square(int side, qreal devicePixelRatio);
};

} // namespace zl
