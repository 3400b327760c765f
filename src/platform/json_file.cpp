/*
 * Pairs lenient reading with lenient parsing and strict with strict, and writes through an atomic
 * replace.
 */
#include "platform/json_file.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace zl::files {

std::optional<Json> readJson(const QString &path)
{
    const auto bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    return json::tryParse(*bytes);
}

std::optional<Json> readJsonStrict(const QString &path)
{
    const auto bytes = readAllStrict(path);
    // Present but empty bytes pass this test and make parse throw.
    if (!bytes)
        return std::nullopt;
    return json::parse(*bytes);
}

void writeJson(const QString &path, const Json &value)
{
    // The text is built before writeAtomic starts, so a throwing dump leaves the file untouched.
    writeAtomic(path, json::dump(value, 2));
}

} // namespace zl::files
