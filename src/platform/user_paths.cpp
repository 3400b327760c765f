/*
 * Works out the data, older and key folders from environment variables, with platform locations as
 * the fallback. Looking up one of these folders also queues, once per process, a job on the global
 * thread pool that tightens its access rights; the path is returned without waiting for that job.
 */
#include "platform/user_paths.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

namespace zl::paths {

namespace {

QString envDir(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return {};
    return QDir::fromNativeSeparators(qEnvironmentVariable(name));
}

QString withoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" as it is, while "/data//" becomes "/data".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString join(const QString &dir, const QString &name)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Once per folder and process, off the calling thread: the folder may hold
// a web profile of many files, and nothing waits for this.
QString tightenedOnce(const QString &dir)
{
    static QMutex mutex;
    static QSet<QString> done;
    {
        const QMutexLocker lock(&mutex);
        if (dir.isEmpty() || done.contains(dir))
            return dir;
        // Entered before the job is queued and under the lock, so two threads asking at once queue
        // one job between them.
        done.insert(dir);
    }
    QThreadPool::globalInstance()->start([dir] { files::makeOwnerOnly(dir); });
    return dir;
}

} // namespace

QString userDataDir()
{
    // Set but empty counts as not set here, unlike HOME in legacyHomeDir().
    const QString overridden = envDir("ZLDK_DATA_DIR");
    if (!overridden.isEmpty())
        return tightenedOnce(withoutTrailingSlash(overridden));
    return tightenedOnce(
        join(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QStringLiteral("zldk")));
}

QString userFile(const QString &fileName)
{
    return join(userDataDir(), fileName);
}

QString legacyHomeDir()
{
    // Set counts, even when empty: the first variable that exists decides.
    if (qEnvironmentVariableIsSet("HOME"))
        return envDir("HOME");
    if (qEnvironmentVariableIsSet("USERPROFILE"))
        return envDir("USERPROFILE");
    return QDir::currentPath();
}

QString legacyDataDir()
{
    return tightenedOnce(join(join(legacyHomeDir(), QStringLiteral(".config")), QStringLiteral("zldk")));
}

QString legacyFile(const QString &fileName)
{
    return join(legacyDataDir(), fileName);
}

QString tokenKeyDir()
{
    const QString keyDir = envDir("ZLDK_KEY_DIR");
    if (!keyDir.isEmpty())
        return tightenedOnce(withoutTrailingSlash(keyDir));
    // Relies on a data folder without a trailing slash: "/data" gives "/data-keys", but "/data/"
    // would give "/data/-keys", inside the folder the key must stay out of.
    return tightenedOnce(userDataDir() + QStringLiteral("-keys"));
}

} // namespace zl::paths
