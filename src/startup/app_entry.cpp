#include "startup/app_entry.h"

#include "platform/asset_bundle.h"
#include "services/core/error_log_service.h"
#include "widgets/common/app_icon_cache.h"
#include "startup/app_root.h"
#include "startup/guarded_application.h"
#include "startup/launch_splash.h"
#include "startup/my_app.h"
#include "startup/startup_trace.h"
#include "widgets/web/web_module.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace zl {

int runApplication(int argc, char *argv[])
{
    StartupTrace::begin();
    GuardedApplication app(argc, argv);
    // These names fix the per-user folder that QStandardPaths hands out.
    QCoreApplication::setOrganizationName(QStringLiteral("ZeltoLab"));
    QCoreApplication::setApplicationName(QStringLiteral("ZeltoLabDesk"));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(MyApp::kTitle));
    // Asking the bundle first registers its resources, which live in a static library.
    (void)assets::exists(QStringLiteral("assets/icon.png"));
    AppIconCache::warm();

    installGlobalErrorLogging();
    // Watches sign-in changes from the first one on, so that the web
    // profile is dropped even while its module is not loaded.
    WebModule::instance();

    MyApp window;
    QSize size(1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableSize();
        size = size.boundedTo(QSize(avail.width() * 9 / 10, avail.height() * 9 / 10));
    }
    window.resize(size);
    // The window icon is made from the pixels the splash draws: one built
    // from the file would look up icon and image plug-ins before the first
    // frame. It goes to the window system once that frame is out, as turning
    // it into the system's form and sending it holds up the window's mapping.
    const auto setWindowIcon = [] {
        if (AppIconCache::warm())
            QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(AppIconCache::icon())));
    };
    const auto *root = qobject_cast<const AppRoot *>(window.rootView());
    if (LaunchSplash *splash = root ? root->splash() : nullptr) {
        QObject::connect(
            splash, &LaunchSplash::firstFramePainted, &window,
            [setWindowIcon] { QTimer::singleShot(0, qApp, setWindowIcon); }, Qt::SingleShotConnection);
    } else {
        setWindowIcon();
    }
    window.show();
    return app.exec();
}

} // namespace zl
