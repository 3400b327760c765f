#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

using Json = nlohmann::ordered_json;

namespace json {

// Decodes UTF-8 JSON text; throws JsonDecodeError on bad UTF-8, bad JSON, or
// arrays and objects nested deeper than 512 levels.
Json parse(const QByteArray &bytes);
std::optional<Json> tryParse(const QByteArray &bytes);

// Reads `bytes` as `parse` does without keeping the whole document: each
// object inside the array reached through the object keys `path` is built on
// its own and handed to `element`, in order; the rest is only checked. A
// repeated key on the path replaces the earlier value, as in `parse`, so
// `restart` is called and what was handed before no longer counts. Gives
// false (after any elements) where `parse` throws.
bool forEachObjectAt(const QByteArray &bytes, const std::vector<std::string> &path,
                     const std::function<void(Json &&)> &element, const std::function<void()> &restart);

// Reads `bytes` as `tryParse` does, with the value under the top-level key
// `key` only checked and read as null: a caller about to replace it need not
// build it.
std::optional<Json> tryParseWithout(const QByteArray &bytes, const std::string &key);

// Compact text, or indented by `indent` spaces (local files use 2).
// Non-ASCII characters are written as they are.
QByteArray dump(const Json &value, int indent = -1);

QString toQString(const std::string &s);
std::string toStd(const QString &s);

// Lenient access: a value that is not an object (list) reads as an empty one.
Json asMap(const Json &value);
Json asList(const Json &value);

// The value under `key` of an object; a null Json when absent or not an object.
const Json &member(const Json &object, std::string_view key);

// Strict access to a key of an object: absent or null gives the default; a value
// of another JSON type throws JsonTypeError. Integers must be JSON integers
// (3.0 is not one); numbers accept both.
QString string(const Json &object, std::string_view key, const QString &def = {});
std::optional<QString> optString(const Json &object, std::string_view key);
qint64 integer(const Json &object, std::string_view key, qint64 def = 0);
std::optional<qint64> optInteger(const Json &object, std::string_view key);
double number(const Json &object, std::string_view key, double def = 0);
bool boolean(const Json &object, std::string_view key, bool def = false);
std::optional<bool> optBoolean(const Json &object, std::string_view key);
// Reads the key only to check its type (object expected); throws on another type.
void checkObject(const Json &object, std::string_view key);
void checkList(const Json &object, std::string_view key);
void checkString(const Json &object, std::string_view key);

// Lenient list of texts: a non-list reads empty; each element in its text form.
QStringList stringList(const Json &object, std::string_view key);

// The text form of any JSON value: strings unquoted, 7 -> "7", null -> "null",
// true -> "true", doubles in the shortest form that reads back (0.1 -> "0.1",
// 3.0 -> "3.0"), objects and lists as compact JSON.
QString textForm(const Json &value);

} // namespace json
} // namespace zl
