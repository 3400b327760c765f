/*
 * Out-of-line definitions keep the abstract widget's destructor in this source file.
 */
#include "widgets/web/web_surface.h"

namespace zl {

WebSurface::WebSurface(QWidget *parent) : QWidget(parent) {}

WebSurface::~WebSurface() = default;

} // namespace zl
