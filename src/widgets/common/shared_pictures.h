#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QPainter;

namespace zl::sharedpictures {

// Pictures that widgets draw themselves from (a pill's box and text, a
// card's rounded ground), shared by every widget that would draw the same
// one: a list's cards and tags repeat a few looks and sizes, and a page
// built anew finds them drawn. `key` names everything the picture shows.
// Drawing thread only; the least used go once they pass a few megabytes,
// and all of them when the sign-in changes.
QImage find(const QString &key);
void keep(const QString &key, const QImage &picture);
// The picture kept under `key`, else one of `size` (logical pixels) at
// `dpr` that `draw` paints on transparency, kept under `key`.
QImage drawn(const QString &key, QSize size, double dpr, const std::function<void(QPainter &)> &draw);

} // namespace zl::sharedpictures
