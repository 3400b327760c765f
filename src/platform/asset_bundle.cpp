/*
 * Maps bundle paths to Qt resource paths and reads or tests the files there, registering the
 * resource before either access.
 */
#include "platform/asset_bundle.h"

#include "platform/errors.h"

#include <QFile>

// The resource lives in the static platform library; make sure it is registered.
static void ensureAssetsRegistered()
{
    // A static local is initialised once, even with several threads. The function stands outside
    // the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    (void)done;
}

namespace zl::assets {

QString resourcePath(const QString &bundlePath)
{
    QString p = bundlePath;
    // "/assets/a.json" and "assets/a.json" both give ":/assets/a.json".
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return QStringLiteral(":/") + p;
}

bool exists(const QString &bundlePath)
{
    ensureAssetsRegistered();
    return QFile::exists(resourcePath(bundlePath));
}

QByteArray read(const QString &bundlePath)
{
    ensureAssetsRegistered();
    QFile f(resourcePath(bundlePath));
    if (!f.open(QIODevice::ReadOnly))
        throw PlainError(QStringLiteral("Unable to load asset: \"%1\".").arg(bundlePath));
    return f.readAll();
}

} // namespace zl::assets
