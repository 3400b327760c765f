#pragma once

#include <QtGlobal>

namespace zl {

// The application icon (assets/icon.png) decoded at build time: row after
// row of premultiplied ARGB32 words, kAppIconPixelsWidth by
// kAppIconPixelsHeight.
extern const int kAppIconPixelsWidth;
extern const int kAppIconPixelsHeight;
extern const quint32 kAppIconPixels[];

} // namespace zl
