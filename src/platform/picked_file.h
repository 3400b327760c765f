#pragma once

#include <QByteArray>
#include <QString>

namespace zl {

// A file the user picked to send: read whole, but only a regular file and
// only up to a bound, so a pipe, a device or a huge file never stalls or
// exhausts the client.
struct PickedFile {
    enum class Outcome { taken, empty, tooLarge, notRegular, unreadable };

    Outcome outcome = Outcome::unreadable;
    QByteArray bytes;
    QString fileName;   // the base name
    QString error;      // for unreadable: the system's text

    static PickedFile read(const QString &path, qint64 maxBytes);
};

} // namespace zl
