// Linked into the executables that run from the build (tests, benches,
// previews): before main, the web module's build folder is named as a second
// place to load it from.

#include "widgets/web/web_module.h"

namespace {

const bool kWebModuleFromBuild = [] {
    zl::WebModule::setBuildDir(QStringLiteral(ZLDK_WEB_MODULE_BUILD_DIR));
    return true;
}();

} // namespace
