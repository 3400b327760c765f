/*
 * Loads a picked path in steps that go from metadata checks to the actual read, each returning
 * early. Where only the error text is set, the default outcome, unreadable, stands.
 */
#include "platform/picked_file.h"

#include <QFile>
#include <QFileInfo>

namespace zl {

PickedFile PickedFile::read(const QString &path, qint64 maxBytes)
{
    PickedFile out;
    const QFileInfo info(path);
    out.fileName = info.fileName();
    if (!info.exists()) {
        out.error = QStringLiteral("file not found");
        return out;
    }
    // Tested before opening, since opening a pipe can block. A directory ends here too.
    if (!info.isFile()) {
        out.outcome = Outcome::notRegular;
        return out;
    }
    if (info.size() > maxBytes) {
        out.outcome = Outcome::tooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    // One byte past the bound tells a file that grew since it was measured.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        out.outcome = Outcome::tooLarge;
        return out;
    }
    // A failed read can also give no bytes, so this comes before an empty result counts as an
    // empty file.
    if (file.error() != QFileDevice::NoError) {
        out.error = file.errorString();
        return out;
    }
    out.outcome = bytes.isEmpty() ? Outcome::empty : Outcome::taken;
    out.bytes = std::move(bytes);
    return out;
}

} // namespace zl
