#include "test_data_root.h"

#include "services/error_log_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace zl::test {

namespace {

QString programName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).fileName();
}

void writeErrorLog()
{
    const QString dir = testDataRoot() + QStringLiteral("/error-logs");
    QDir().mkpath(dir);
    QFile out(dir + QLatin1Char('/') + programName() + QLatin1Char('-') +
              QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".txt"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const ErrorLogEntry &entry : ErrorLogService::instance().entries())
        out.write(entry.toDisplayText().toUtf8() + "\n");
}

} // namespace

QString testDataRoot()
{
    return qEnvironmentVariable("ZLDK_TEST_DATA_ROOT");
}

void keepErrorLogAtExit()
{
    static bool registered = false;
    if (registered || testDataRoot().isEmpty())
        return;
    registered = true;
    ErrorLogService::instance();   // made before the exit hook, so it is still there when the hook runs
    // Written before the application object goes, and for tests without one at exit.
    if (QCoreApplication::instance())
        qAddPostRoutine(&writeErrorLog);
    else
        std::atexit(&writeErrorLog);
}

} // namespace zl::test
