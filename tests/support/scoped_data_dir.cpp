#include "scoped_data_dir.h"

#include <QtGlobal>

namespace zl::test {

ScopedDataDir::ScopedDataDir()
    : m_hadPrevious(qEnvironmentVariableIsSet("ZLDK_DATA_DIR")), m_previous(qgetenv("ZLDK_DATA_DIR"))
{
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
