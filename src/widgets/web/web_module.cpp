#include "widgets/web/web_module.h"

#include "platform/atomic_file.h"
#include "platform/user_paths.h"
#include "services/core/sign_in_scope.h"
#include "widgets/web/web_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
constexpr const char *kEntry = "zldk_web_create_backend_v2";
using Entry = WebBackend *(*)(QObject *parent, const QString &storageDir);

// A removed profile is renamed to this first, so that it is gone from its
// place at once, then deleted.
const QString kDroppedPrefix = QStringLiteral("web-dropped-");
// The profile's folder while no one is signed in.
const QString kSignedOutFolder = QStringLiteral("signed-out");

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

QString WebModule::profileDir(const QString &userKey)
{
    return storageDir() + QLatin1Char('/') + (userKey.isEmpty() ? kSignedOutFolder : userKey);
}

WebModule::WebModule(QObject *parent) : QObject(parent)
{
    connect(&SignInScope::instance(), &SignInScope::changed, this,
            [this](const QString &, const QString &currentKey) { onSignInChanged(currentKey); });
}

void WebModule::onSignInChanged(const QString &currentKey)
{
    if (m_backend) {
        // The previous profile's folder goes when its last view has closed.
        const QString dir = profileDir(currentKey);
        makePrivateDir(dir);
        m_backend->switchStorage(dir);
        removeReleasedDirs();
        return;
    }
    removeOtherProfiles(profileDir(currentKey));
}

void WebModule::onStorageReleased(const QString &dir)
{
    // The engine may still write there for a moment after it let go of the
    // profile: removed now and again at each later sign-in change (and with
    // the other sign-ins' folders at the next load).
    m_releasedDirs.append(dir);
    removeReleasedDirs();
}

void WebModule::removeReleasedDirs()
{
    // A sign-in may have come back to a folder meanwhile (the same token again).
    const QString current = profileDir(SignInScope::instance().userKey());
    m_releasedDirs.removeAll(current);
    for (const QString &dir : std::as_const(m_releasedDirs))
        removeProfileDir(dir);
    m_releasedDirs.removeIf([](const QString &dir) { return !QFileInfo::exists(dir); });
}

// Made before the engine sees it, which would make it readable by all.
void WebModule::makePrivateDir(const QString &dir)
{
    try {
        files::ensureDir(dir);
    } catch (const std::exception &) {
        // The engine makes it then, and keeps its pages in memory if it cannot.
    }
}

void WebModule::removeProfileDir(const QString &dir)
{
    if (!QFileInfo::exists(dir))
        return;
    // Beside the profiles' folder, in the data folder the profile was made in.
    const QString dataDir = QFileInfo(QFileInfo(dir).absolutePath()).absolutePath();
    const QString dropped = dataDir + QLatin1Char('/') + kDroppedPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (QDir().rename(dir, dropped))
        QDir(dropped).removeRecursively();
    else
        QDir(dir).removeRecursively();
}

// Everything under the profiles' folder but `keep`, and what a removal
// left half-done. A profile of an earlier layout (the folder's own
// "storage" and "cache") was shared by every sign-in and goes as well.
void WebModule::removeOtherProfiles(const QString &keep)
{
    QDir data(paths::userDataDir());
    const QStringList dropped = data.entryList(QStringList{kDroppedPrefix + QStringLiteral("*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : dropped)
        QDir(data.filePath(name)).removeRecursively();
    const QDir web(storageDir());
    const QFileInfoList entries = web.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (entry.isDir() && !entry.isSymLink())
            removeProfileDir(entry.absoluteFilePath());
        else
            QFile::remove(entry.absoluteFilePath());
    }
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
#ifdef Q_OS_UNIX
        // The engine makes some of its profile's files with the process's
        // mask; like everything else the client keeps, they are its user's
        // only. The client writes nothing for other users anywhere.
        ::umask(077);
#endif
        QLibrary library(path);
        const auto entry = reinterpret_cast<Entry>(library.resolve(kEntry));
        if (!entry) {
            errors << library.errorString();
            continue;
        }
        // What earlier runs left of other sign-ins.
        const QString current = profileDir(SignInScope::instance().userKey());
        removeOtherProfiles(current);
        makePrivateDir(current);
        // The library stays loaded for the life of the process.
        m_backend = entry(this, current);
        if (m_backend) {
            connect(m_backend, &WebBackend::storageReleased, this, &WebModule::onStorageReleased);
            break;
        }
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
