/*
 * Reads, replaces and deletes whole files, and keeps what it creates to the owner's rights.
 * Failures are raised as PlainError with the path, except in readAll, which turns them into an
 * empty optional, and makeOwnerOnly, which passes over them. writeAtomic relies on ensureDir for
 * the parent folders and then writes through a temporary file that takes the target's place only
 * on commit.
 */
#include "platform/atomic_file.h"

#include "platform/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace zl::files {

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kGroupAndOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
    QFileDevice::WriteOther | QFileDevice::ExeOther;

void dropGroupAndOthers(const QFileInfo &info)
{
    // Setting permissions through a link would change its target, which may lie outside the folder
    // being treated.
    if (info.isSymLink())
        return;
    const QFileDevice::Permissions now = info.permissions();
    // Only group and other bits are cleared: 0755 becomes 0700 and 0644 becomes 0600. Entries
    // without such bits are not touched.
    if (now & kGroupAndOthers)
        QFile::setPermissions(info.absoluteFilePath(), now & ~kGroupAndOthers);
}

} // namespace

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

std::optional<QByteArray> readAll(const QString &path)
{
    try {
        return readAllStrict(path);
    } catch (const PlainError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> readAllStrict(const QString &path)
{
    // A link whose target is gone also counts as missing, since exists follows links.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlainError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only error() tells a broken read from a
    // short or empty file. An empty file gives an empty array, not nullopt.
    if (file.error() != QFileDevice::NoError)
        throw PlainError(QStringLiteral("Cannot read file, path = '%1' (%2)").arg(path, file.errorString()));
    return bytes;
}

void ensureDir(const QString &dir)
{
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return;
    // Each missing folder is made with its rights at once (QDir::mkpath would
    // make them readable by all first), outermost first.
    QStringList missing;
    // Walks up to the nearest existing ancestor. For /a/b/c where only /a exists, the list becomes
    // /a/b, /a/b/c.
    for (QString at = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        // A root is its own parent; without this check a root that does not exist would loop
        // forever.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Another writer may make the same folder meanwhile; only its absence counts.
        if (!QDir().mkdir(folder, kOwnerOnlyDir) && !QFileInfo(folder).isDir())
            throw PlainError(QStringLiteral("Creation failed, path = '%1'").arg(dir));
    }
    // Also catches a path that exists but is a file: the walk then finds nothing missing and no
    // mkdir is tried.
    if (!QFileInfo(dir).isDir())
        throw PlainError(QStringLiteral("Creation failed, path = '%1'").arg(dir));
}

void makeOwnerOnly(const QString &dir)
{
    const QFileInfo root(dir);
    if (!root.isDir() || root.isSymLink())
        return;
    dropGroupAndOthers(root);
    // Hidden is needed to reach dot files. Without the FollowSymlinks flag the iterator lists
    // links but does not descend into them.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        dropGroupAndOthers(it.fileInfo());
    }
}

void writeAtomic(const QString &path, const QByteArray &bytes)
{
    ensureDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlainError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
    // On the temporary file, before a byte is in it; the rename keeps them.
    if (!file.setPermissions(kOwnerOnlyFile)) {
        // The reason is saved first, because cancelWriting may replace the error text.
        const QString why = file.errorString();
        file.cancelWriting();
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, why));
    }
    // A short write, as on a full disk, counts as a failure too; cancelling keeps the partial data
    // from ever replacing the target.
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, why));
    }
    // Until this succeeds the old file is still in place. Late write errors also surface here, so
    // the result must be checked.
    if (!file.commit())
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, file.errorString()));
}

void remove(const QString &path)
{
    QFile file(path);
    // A file that is already gone is a success, so removing twice does no harm.
    if (!file.exists())
        return;
    if (!file.remove())
        throw PlainError(QStringLiteral("Cannot delete file, path = '%1' (%2)").arg(path, file.errorString()));
}

} // namespace zl::files
