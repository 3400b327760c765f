#pragma once

#include <QString>

namespace zl::test {

// The source tree and the stand-in's certificate folder, as the build knows
// them. Only this file's object holds the paths, so that no test object
// changes with the clone's location and a compiler cache serves clean clones
// at other paths.
QString sourceDir();
QString fakeCertDir();

} // namespace zl::test
