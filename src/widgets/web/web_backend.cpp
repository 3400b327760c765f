/*
 * Defines the backend interface's constructor and destructor outside its header.
 */
#include "widgets/web/web_backend.h"

namespace zl {

WebBackend::WebBackend(QObject *parent) : QObject(parent) {}

WebBackend::~WebBackend() = default;

} // namespace zl
