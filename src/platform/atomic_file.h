#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zl::files {

bool exists(const QString &path);

// The whole file; none when it is missing or cannot be read.
std::optional<QByteArray> readAll(const QString &path);

// The whole file; none when it is missing. Throws PlainError when it exists
// but cannot be read.
std::optional<QByteArray> readAllStrict(const QString &path);

// Replaces the file's whole content in one step (QSaveFile): a crash or a
// full disk mid-write leaves the previous file intact, never half a file.
// Creates the missing parent folders first. Throws PlainError on failure.
void writeAtomic(const QString &path, const QByteArray &bytes);

// Creates `dir` with every missing parent; throws PlainError on failure.
void ensureDir(const QString &dir);

// Deletes the file when it exists; throws PlainError when that fails.
void remove(const QString &path);

} // namespace zl::files
