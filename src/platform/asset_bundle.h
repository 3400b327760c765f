#pragma once

#include <QByteArray>
#include <QString>

namespace zl::assets {

// Reads a file packed with the application, by its bundle path such as
// "assets/api/questions.json" (served from the Qt resource ":/assets/...").
// Throws PlainError when the bundle has no such file.
QByteArray read(const QString &bundlePath);
bool exists(const QString &bundlePath);
QString resourcePath(const QString &bundlePath);

} // namespace zl::assets
