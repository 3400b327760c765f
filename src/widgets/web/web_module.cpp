#include "widgets/web/web_module.h"

#include "platform/user_paths.h"
#include "services/core/sign_in_scope.h"
#include "widgets/web/web_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QUuid>

// The toolkit's setter of the context every other one shares with. The web
// engine shares its textures through it; the public attribute that makes one
// would create it with the application object and so start the GL driver at
// every launch (on a software driver about 190 ms before the first frame).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace zl {

namespace {

// The entry point of the module; its name carries the interface's version,
// so a module of another build is refused instead of called.
constexpr const char *kEntry = "zldk_web_create_backend_v1";
using Entry = WebBackend *(*)(QObject *parent, const QString &storageDir);

// A removed profile is renamed to this first, so that it is gone from its
// place at once, then deleted.
const QString kDroppedPrefix = QStringLiteral("web-dropped-");

// Made once, before the engine's code is loaded, and kept for the life of
// the process as the toolkit would keep its own.
void ensureGlobalShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Kept even where it cannot be created (no GL, e.g. offscreen), as the
    // toolkit keeps its own: the engine needs one to exist and then draws in
    // software.
    context->create();
    qt_gl_set_global_share_context(context);
}

QString &buildDirSetting()
{
    static QString dir;
    return dir;
}

} // namespace

WebModule &WebModule::instance()
{
    // Owned by the application object, like the profile the module makes.
    static WebModule *module = new WebModule(QCoreApplication::instance());
    return *module;
}

QString WebModule::fileName()
{
    return QStringLiteral("zldk_web.so");
}

void WebModule::setBuildDir(const QString &dir)
{
    buildDirSetting() = dir;
}

QString WebModule::buildDir()
{
    return buildDirSetting();
}

QString WebModule::unavailableText()
{
    return QStringLiteral("浏览器组件加载失败，暂时无法打开网页");
}

QString WebModule::storageDir()
{
    return paths::userDataDir() + QStringLiteral("/web");
}

WebModule::WebModule(QObject *parent) : QObject(parent)
{
    connect(&SignInScope::instance(), &SignInScope::changed, this,
            [this](const QString &previousKey, const QString &) { onSignInChanged(previousKey); });
}

void WebModule::onSignInChanged(const QString &previousKey)
{
    if (m_backend) {
        m_backend->forgetVisits();
        return;
    }
    // A sign-in that starts from none finds the profile as the last sign-out
    // left it (emptied), or as its own user left it before a restart.
    if (!previousKey.isEmpty())
        removeStoredProfile();
}

void WebModule::removeStoredProfile()
{
    const QString stored = storageDir();
    if (!QFileInfo::exists(stored))
        return;
    const QString dropped = paths::userDataDir() + QLatin1Char('/') + kDroppedPrefix +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (QDir().rename(stored, dropped))
        QDir(dropped).removeRecursively();
    else
        QDir(stored).removeRecursively();
}

void WebModule::removeLeftovers()
{
    QDir data(paths::userDataDir());
    const QStringList dropped = data.entryList(QStringList{kDroppedPrefix + QStringLiteral("*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : dropped)
        QDir(data.filePath(name)).removeRecursively();
}

WebBackend *WebModule::backend()
{
    // A failed load is tried again at the next view: cheap, and it shows
    // the module once it is there.
    if (m_backend)
        return m_backend;
    QStringList dirs{QCoreApplication::applicationDirPath()};
    if (!buildDir().isEmpty() && !dirs.contains(buildDir()))
        dirs << buildDir();
    QStringList errors;
    for (const QString &dir : dirs) {
        const QString path = dir + QLatin1Char('/') + fileName();
        if (!QFileInfo(path).isFile()) {
            errors << path + QStringLiteral(": not found");
            continue;
        }
        ensureGlobalShareContext();
        QLibrary library(path);
        const auto entry = reinterpret_cast<Entry>(library.resolve(kEntry));
        if (!entry) {
            errors << library.errorString();
            continue;
        }
        // A profile removed whole at a sign-in change may have left its
        // renamed folder behind.
        removeLeftovers();
        // The library stays loaded for the life of the process.
        m_backend = entry(this, storageDir());
        if (m_backend)
            break;
        errors << path + QStringLiteral(": no web engine");
    }
    m_error = m_backend ? QString() : errors.join(QStringLiteral("; "));
    if (!m_backend)
        qWarning("web module not loaded: %s", qPrintable(m_error));
    return m_backend;
}

WebSurface *WebModule::createSurface(QWidget *parent)
{
    WebBackend *web = backend();
    return web ? web->createSurface(parent) : nullptr;
}

} // namespace zl
