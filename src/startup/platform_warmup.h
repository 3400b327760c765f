#pragma once

namespace zl {

// Work the window system asks of the first window, started on a worker as
// soon as the application object exists: the session bus, which the
// platform's accessibility bridge connects to when the first widget shows
// (without a bus that means forking a launcher, and the fork holds every
// page fault of the drawing thread meanwhile), and the font database with
// the fallbacks the splash's texts need. The first window then finds both
// done instead of waiting for them in the turn that maps it.
class PlatformWarmup {
public:
    // Starts the warm-up once per process; later calls do nothing. Called
    // by itself when the application object is made; nothing is started on
    // the offscreen and minimal platforms, which have neither bridge nor window.
    static void start();
};

} // namespace zl
