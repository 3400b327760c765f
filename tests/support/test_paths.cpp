/*
 * Returns two folder paths fixed at compile time by macros.
 */
#include "test_paths.h"

namespace zl::test {

QString sourceDir()
{
    return QStringLiteral(ZLDK_SOURCE_DIR);
}

QString fakeCertDir()
{
    return QStringLiteral(ZLDK_FAKE_CERT_DIR);
}

} // namespace zl::test
