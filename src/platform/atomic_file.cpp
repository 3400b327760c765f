#include "platform/atomic_file.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zl::files {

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
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlainError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlainError(QStringLiteral("Cannot read file, path = '%1' (%2)").arg(path, file.errorString()));
    return bytes;
}

void ensureDir(const QString &dir)
{
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return;
    if (!QDir().mkpath(dir))
        throw PlainError(QStringLiteral("Creation failed, path = '%1'").arg(dir));
}

void writeAtomic(const QString &path, const QByteArray &bytes)
{
    ensureDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlainError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, why));
    }
    if (!file.commit())
        throw PlainError(QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, file.errorString()));
}

void remove(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove())
        throw PlainError(QStringLiteral("Cannot delete file, path = '%1' (%2)").arg(path, file.errorString()));
}

} // namespace zl::files
