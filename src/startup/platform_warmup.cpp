#include "startup/platform_warmup.h"

#include "startup/launch_splash.h"
#include "widgets/theme/app_theme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QThreadPool>

#include <atomic>

namespace zl {

void PlatformWarmup::start()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    const QString platform = QGuiApplication::platformName();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || platform == QLatin1String("offscreen")
        || platform == QLatin1String("minimal"))
        return;
    // A pool thread: the pool waits for it when the application ends.
    QThreadPool::globalInstance()->start([] {
        (void)QDBusConnection::sessionBus().isConnected();
        LaunchSplash::warmFonts(AppTheme::font(1.0));
    });
}

namespace {

// With the application object, before anything else can show a window.
void startWithTheApplication()
{
    PlatformWarmup::start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWithTheApplication)

} // namespace zl
