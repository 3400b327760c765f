// The module's one entry point, found by name when WebModule loads it.

#include "widgets/web/engine/app_web_backend.h"

extern "C" Q_DECL_EXPORT zl::WebBackend *zldk_web_create_backend_v2(QObject *parent, const QString &storageDir)
{
    return new zl::AppWebBackend(storageDir, parent);
}
