#include "scoped_data_dir.h"

#include "test_data_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

namespace zl::test {

namespace {

// Under the CTest run's data root when there is one (kept for the last test's
// scan), else in the system's temporary folder.
QString folderTemplate()
{
    const QString root = testDataRoot();
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("zldk-test")
                                                                        : QCoreApplication::applicationName();
    const QString parent = root.isEmpty() ? QDir::tempPath() : root + QStringLiteral("/data-dirs");
    QDir().mkpath(parent);
    return parent + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

} // namespace

ScopedDataDir::ScopedDataDir()
    : m_dir(folderTemplate()), m_hadPrevious(qEnvironmentVariableIsSet("ZLDK_DATA_DIR")),
      m_previous(qgetenv("ZLDK_DATA_DIR"))
{
    if (!testDataRoot().isEmpty()) {
        m_dir.setAutoRemove(false);
        keepErrorLogAtExit();
    }
    qputenv("ZLDK_DATA_DIR", m_dir.path().toLocal8Bit());
}

ScopedDataDir::~ScopedDataDir()
{
    if (m_hadPrevious)
        qputenv("ZLDK_DATA_DIR", m_previous);
    else
        qunsetenv("ZLDK_DATA_DIR");
}

} // namespace zl::test
