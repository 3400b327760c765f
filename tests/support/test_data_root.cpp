#include "test_data_root.h"

#include "services/core/error_log_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace zl::test {

namespace {

QString programName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).fileName();
}

QString logFile(const QString &suffix)
{
    const QString dir = testDataRoot() + QStringLiteral("/error-logs");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + programName() + QLatin1Char('-') +
           QString::number(QCoreApplication::applicationPid()) + suffix;
}

QtMessageHandler g_previousHandler = nullptr;
FILE *g_messages = nullptr;

// Every message of the process goes to the log as well, as it comes (a crash
// keeps what came before it), then on to the handler installed before.
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_messages) {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), g_messages);
        std::fflush(g_messages);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

void writeErrorLog()
{
    QFile out(logFile(QStringLiteral(".txt")));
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
    g_messages = std::fopen(QFile::encodeName(logFile(QStringLiteral(".messages.txt"))).constData(), "a");
    g_previousHandler = qInstallMessageHandler(&keepMessage);
    // Written before the application object goes, and for tests without one at exit.
    if (QCoreApplication::instance())
        qAddPostRoutine(&writeErrorLog);
    else
        std::atexit(&writeErrorLog);
}

} // namespace zl::test
