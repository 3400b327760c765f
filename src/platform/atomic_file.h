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
// Creates the missing parent folders first. The file is the owner's only
// (0600), whatever rights an earlier file of that name had: everything the
// client keeps is one user's. Throws PlainError on failure.
void writeAtomic(const QString &path, const QByteArray &bytes);

// Creates `dir` with every missing parent, each one the owner's only (0700);
// folders that exist keep their rights. Throws PlainError on failure.
void ensureDir(const QString &dir);

// Takes the group's and others' rights from `dir` and from every folder and
// file below it, for what an earlier version left readable by all. Symbolic
// links are neither followed nor changed. Best effort: what cannot be
// changed stays as it is.
void makeOwnerOnly(const QString &dir);

// Deletes the file when it exists; throws PlainError when that fails.
void remove(const QString &path);

} // namespace zl::files
