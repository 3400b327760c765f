#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>

namespace zl::files {

// Lenient read of a local JSON file: none when the file is missing or
// unreadable, or its text is not valid UTF-8 or JSON.
std::optional<Json> readJson(const QString &path);

// None only when the file is missing; throws PlainError (unreadable) or
// JsonDecodeError (bad UTF-8 or JSON). For stores in which a damaged file
// must not count as absent.
std::optional<Json> readJsonStrict(const QString &path);

// Writes `value` indented by two spaces, UTF-8 without byte-order mark,
// non-ASCII as is, no line break after the last bracket; atomically.
void writeJson(const QString &path, const Json &value);

} // namespace zl::files
