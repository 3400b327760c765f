// Linked into the executables that run from the build (tests, benches,
// previews): before main, the web module's build folder is named as a second
// place to load it from, and the web engine is allowed to start after the
// application object.

#include "widgets/web/web_module.h"

#include <QCoreApplication>

namespace {

const bool kWebModuleFromBuild = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zl::WebModule::setBuildDir(QStringLiteral(ZLDK_WEB_MODULE_BUILD_DIR));
    return true;
}();

} // namespace
