/*
 * Turns bytes into JSON and back, and reads typed values out of parsed objects. Parsing starts
 * with a scan of the raw bytes for nesting depth; then either the whole tree is built, or a SAX
 * reader builds part of it: the objects of one array, handed on one at a time, or the document
 * without one member's value. The typed readers go through one lookup that yields null for an
 * absent key, so absent and null mean the same, while a value of the wrong type throws
 * JsonTypeError. Failed parsing surfaces as JsonDecodeError, an empty optional or false, depending
 * on the entry point.
 */
#include "platform/json.h"

#include "platform/errors.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace zl::json {

namespace {

// The library calls integers and fractions alike "number", so a fraction read as an integer is
// reported as type 'number'.
const char *typeName(const Json &v)
{
    return v.type_name();
}

[[noreturn]] void typeError(std::string_view key, const char *expected, const Json &v)
{
    throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type '%2' (key \"%3\")")
                            .arg(QString::fromLatin1(typeName(v)), QString::fromLatin1(expected),
                                 QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

const Json &nullJson()
{
    // One object for the whole process, so that member() can return a reference that stays valid
    // when there is nothing to point at.
    static const Json n;
    return n;
}

// Far deeper than any answer or file of ours. Copying or writing a value takes
// stack once per level, so a few hundred kilobytes of brackets from a server
// or in a damaged file would otherwise overflow the stack.
constexpr int kMaxDepth = 512;

// Runs in a flat loop, so the check itself costs no stack however deep the input is. It doesn't
// validate: unbalanced or mismatched brackets are left for the parser to reject. Going byte by
// byte works for UTF-8, where the bytes of a multi-byte character never equal a quote, backslash
// or bracket.
bool nestsTooDeep(const QByteArray &bytes)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // A backslash shields just the next byte: in "a\"[" the inner quote doesn't end the
            // string, so the bracket after it isn't counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 512 open containers pass; the 513th ends the scan.
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The shortest digits that read back as the same double, laid out as the
// compact JSON of a number: plain from 1e-4 up to 15 integer digits, with an
// exponent outside that, and a fraction kept on whole numbers (3.0 -> "3.0").
QString floatText(double d)
{
    // The text of infinity or NaN has no exponent part, which the splitting below depends on.
    if (!std::isfinite(d))
        return QString::number(d);
    // The longest shortest-form double takes 24 characters: sign, 17 digits, point, and an
    // exponent such as e-308.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    Q_ASSERT(ec == std::errc());
    // buf holds [-]d[.ddd]e(+|-)x
    const std::string_view text(buf, size_t(end - buf));
    const bool negative = text.front() == '-';
    const size_t e = text.find('e');
    // Split into bare digits and a decimal position: -125 is written as -1.25e+02, which gives
    // digits "125", exponent 2 and point 3.
    std::string digits(text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)));
    std::erase(digits, '.');
    const int exponent = std::stoi(std::string(text.substr(e + 1)));
    const int k = int(digits.size());
    const int point = exponent + 1;   // digits before the decimal point
    std::string out = negative ? "-" : "";
    if (k <= point && point <= 15) {
        // Whole numbers: 1500 has digits "15" and point 4, so two zeros are appended, giving
        // "1500.0". Zero has digits "0" and point 1 and comes out as "0.0".
        out += digits + std::string(size_t(point - k), '0') + ".0";
    } else if (0 < point && point <= 15) {
        // The point falls inside the digits: "125" with point 2 gives "12.5".
        out += digits.substr(0, size_t(point)) + '.' + digits.substr(size_t(point));
    } else if (-4 < point && point <= 0) {
        // 0.00025 is 2.5e-04, so point is -3 and three zeros go before "25".
        out += "0." + std::string(size_t(-point), '0') + digits;
    } else {
        // Exponent form, with at least two exponent digits: 1e15 has point 16 and gives "1e+15",
        // 0.000025 gives "2.5e-05".
        out += digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        const int x = point - 1;
        out += x < 0 ? "e-" : "e+";
        out += (std::abs(x) < 10 ? "0" : "") + std::to_string(std::abs(x));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

Json parse(const QByteArray &bytes)
{
    if (nestsTooDeep(bytes))
        throw JsonDecodeError(QStringLiteral("FormatException: JSON nested deeper than %1 levels").arg(kMaxDepth));
    // Library exceptions are translated here, so callers need to catch only JsonDecodeError;
    // tryParse() relies on that. Empty input fails this way too.
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception &e) {
        throw JsonDecodeError(QStringLiteral("FormatException: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// Follows `path` through the document; inside the target array each object
// goes to a tree builder of its own, handed on when it closes.
class ObjectsAtPath {
public:
    using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

    // Path and callbacks are kept by reference and must outlive the reader.
    ObjectsAtPath(const std::vector<std::string> &path, const std::function<void(Json &&)> &element,
                  const std::function<void()> &restart)
        : m_path(path), m_element(element), m_restart(restart)
    {
    }

    // While an element's tree is open, events go to its builder. Outside one, a scalar only uses
    // up its place on the path, so scalars in the target array are passed over without a callback.
    bool null() { return m_dom ? m_dom->null() : scalar(); }
    bool boolean(bool v) { return m_dom ? m_dom->boolean(v) : scalar(); }
    bool number_integer(Json::number_integer_t v) { return m_dom ? m_dom->number_integer(v) : scalar(); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_dom ? m_dom->number_unsigned(v) : scalar(); }
    bool number_float(Json::number_float_t v, const std::string &s) { return m_dom ? m_dom->number_float(v, s) : scalar(); }
    bool string(std::string &v) { return m_dom ? m_dom->string(v) : scalar(); }
    bool binary(Json::binary_t &v) { return m_dom ? m_dom->binary(v) : scalar(); }

    bool start_object(std::size_t n)
    {
        if (m_dom) {
            ++m_domDepth;
            return m_dom->start_object(n);
        }
        const int level = takeLevel();
        if (level == kElement) {
            // The builder writes into m_tree by reference, so the tree is emptied first and must
            // stay in place until the builder is gone.
            m_tree = Json();
            m_dom.emplace(m_tree);
            m_domDepth = 1;
            return m_dom->start_object(n);
        }
        // Only objects lead further along the path; the target itself must be an array.
        m_frames.push_back(level >= 0 && size_t(level) < m_path.size() ? level : kOff);
        return true;
    }
    bool end_object()
    {
        if (m_dom) {
            const bool ok = m_dom->end_object();
            // The depth counts the element's own object too, so it reaches zero exactly when that
            // object closes, not at the end of a nested one.
            if (--m_domDepth == 0) {
                // The builder goes before the tree it refers to is moved out; from here on, events
                // are matched against the path again.
                m_dom.reset();
                m_element(std::move(m_tree));
                m_tree = Json();
            }
            return ok;
        }
        m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t n)
    {
        if (m_dom) {
            ++m_domDepth;
            return m_dom->start_array(n);
        }
        // An array is the target only once the whole path is used up. With an empty path that is
        // the root array, at level 0.
        const int level = takeLevel();
        m_frames.push_back(level >= 0 && size_t(level) == m_path.size() ? kTarget : kOff);
        return true;
    }
    bool end_array()
    {
        if (m_dom) {
            --m_domDepth;
            return m_dom->end_array();
        }
        m_frames.pop_back();
        return true;
    }
    bool key(std::string &k)
    {
        if (m_dom)
            return m_dom->key(k);
        // Cleared first, so a key off the path leads nowhere. The index below is in range because
        // start_object() stores only levels smaller than the path's length. The restart callback
        // runs at each match, the first included, and at each step of the path, so it must cope
        // with being called before any element.
        m_nextLevel = kOff;
        const int level = m_frames.empty() ? kOff : m_frames.back();
        if (level >= 0 && k == m_path[size_t(level)]) {
            // A repeated key replaces the value read before.
            m_restart();
            m_nextLevel = level + 1;
        }
        return true;
    }
    // Returning false stops the parse, so malformed text makes sax_parse() return false instead of
    // throwing.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // The markers are negative so that `level >= 0` tells a real path position from them.
    static constexpr int kOff = -1;
    static constexpr int kTarget = -2;
    static constexpr int kElement = -3;

    // What the value now starting is: its level on the path, an element of
    // the target array, or off the path.
    int takeLevel()
    {
        // With the path data, items: the root object is level 0, the key "data" makes its value
        // level 1, "items" inside that makes level 2. Level 2 equals the path's length, so an
        // array there is the target and the objects directly in it are elements.
        int level = kOff;
        if (m_frames.empty())
            level = m_started ? kOff : 0;
        else if (m_frames.back() == kTarget)
            level = kElement;
        else
            level = m_nextLevel;
        m_started = true;
        // A level is good for one value. If it stayed set, an object inside an array found under
        // "data" would wrongly be taken for the value of "data" itself.
        m_nextLevel = kOff;
        return level;
    }
    bool scalar()
    {
        takeLevel();
        return true;
    }

    const std::vector<std::string> &m_path;
    const std::function<void(Json &&)> &m_element;
    const std::function<void()> &m_restart;
    std::vector<int> m_frames;   // per open container outside an element: its path level, kTarget or kOff
    int m_nextLevel = kOff;
    bool m_started = false;
    Json m_tree;
    std::optional<DomParser> m_dom;
    int m_domDepth = 0;
};

// Builds the document with one top-level member's value skipped.
class WithoutMember {
public:
    using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

    // The tree is built straight into `root`; both arguments are held by reference and must
    // outlive the reader.
    WithoutMember(Json &root, const std::string &key) : m_dom(root, true), m_key(key) {}

    bool null() { return scalar([&] { return m_dom.null(); }); }
    bool boolean(bool v) { return scalar([&] { return m_dom.boolean(v); }); }
    bool number_integer(Json::number_integer_t v) { return scalar([&] { return m_dom.number_integer(v); }); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar([&] { return m_dom.number_unsigned(v); }); }
    bool number_float(Json::number_float_t v, const std::string &s)
    {
        return scalar([&] { return m_dom.number_float(v, s); });
    }
    bool string(std::string &v) { return scalar([&] { return m_dom.string(v); }); }
    bool binary(Json::binary_t &v) { return scalar([&] { return m_dom.binary(v); }); }
    bool start_object(std::size_t n) { return open([&] { return m_dom.start_object(n); }); }
    bool end_object() { return close([&] { return m_dom.end_object(); }); }
    bool start_array(std::size_t n) { return open([&] { return m_dom.start_array(n); }); }
    bool end_array() { return close([&] { return m_dom.end_array(); }); }
    bool key(std::string &k)
    {
        if (m_skipping > 0)
            return true;
        // Depth 1 means a key of the root object; the same name further down is kept. The key
        // itself is still forwarded, because the null that replaces its value needs a place:
        // without "a", {"a":[1,2],"b":3} becomes {"a":null,"b":3}.
        m_skipNext = m_depth == 1 && k == m_key;
        return m_dom.key(k);
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    template <typename F>
    bool scalar(F forward)
    {
        if (m_skipping > 0)
            return true;
        // Taking the flag also clears it, so only the value right after the key is replaced.
        if (std::exchange(m_skipNext, false))
            return m_dom.null();
        return forward();
    }
    template <typename F>
    bool open(F forward)
    {
        // m_skipping counts the open containers of the skipped value, its outermost included;
        // m_depth counts only those passed to the builder, so it stays put meanwhile.
        if (m_skipping > 0 || std::exchange(m_skipNext, false)) {
            ++m_skipping;
            return true;
        }
        ++m_depth;
        return forward();
    }
    template <typename F>
    bool close(F forward)
    {
        if (m_skipping > 0) {
            // The skipped value ends: null takes its place.
            return --m_skipping > 0 || m_dom.null();
        }
        --m_depth;
        return forward();
    }

    DomParser m_dom;
    const std::string &m_key;
    int m_depth = 0;
    int m_skipping = 0;
    bool m_skipNext = false;
};

} // namespace

// The skipped value costs no tree but is still parsed, so a syntax error inside it also yields
// nullopt. A root that isn't an object comes back unchanged.
std::optional<Json> tryParseWithout(const QByteArray &bytes, const std::string &key)
{
    if (nestsTooDeep(bytes))
        return std::nullopt;
    Json root;
    WithoutMember reader(root, key);
    try {
        if (!Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader))
            return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    return root;
}

// Elements are handed out while parsing goes on, so a false result may follow calls already made,
// and the caller must discard what it gathered. True means only that the text was well formed: a
// path that leads nowhere gives true and no elements.
bool forEachObjectAt(const QByteArray &bytes, const std::vector<std::string> &path,
                     const std::function<void(Json &&)> &element, const std::function<void()> &restart)
{
    if (nestsTooDeep(bytes))
        return false;
    ObjectsAtPath reader(path, element, restart);
    try {
        return Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader);
    } catch (const nlohmann::json::exception &) {
        return false;
    }
}

std::optional<Json> tryParse(const QByteArray &bytes)
{
    try {
        return parse(bytes);
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

QByteArray dump(const Json &value, int indent)
{
    // Invalid UTF-8 in a string is written as the replacement character, where the library's
    // default would throw. Other non-ASCII text stays as UTF-8 instead of being escaped.
    const std::string s = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString toQString(const std::string &s)
{
    // The length is passed explicitly, so a NUL inside the text doesn't cut it short.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toStd(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

Json asMap(const Json &value)
{
    // Anything else, null included, becomes an empty object without an error; checkObject() is the
    // way to have a wrong type reported.
    return value.is_object() ? value : Json::object();
}

Json asList(const Json &value)
{
    return value.is_array() ? value : Json::array();
}

// The result points into `object` or at the shared null, so it must not outlive `object`; a
// temporary passed here would leave it dangling. A missing key, an explicit null and a non-object
// parent all look alike to the caller.
const Json &member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullJson();
    auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

// The default stands in for an absent or null value only; a value of another type still throws.
QString string(const Json &object, std::string_view key, const QString &def)
{
    auto v = optString(object, key);
    return v ? *v : def;
}

std::optional<QString> optString(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        typeError(key, "String?", v);
    return toQString(v.get_ref<const std::string &>());
}

// Fractions are refused even when whole, such as 3.0. 9223372036854775807 is the largest value
// accepted; one more is a type error.
std::optional<qint64> optInteger(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (v.is_null())
        return std::nullopt;
    // An unsigned value past the signed range is no int of this client: read
    // through a cast it would wrap to a negative number.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        return v.get<qint64>();
    typeError(key, "int?", v);
}

qint64 integer(const Json &object, std::string_view key, qint64 def)
{
    auto v = optInteger(object, key);
    return v ? *v : def;
}

// Integers are accepted as well; beyond 2^53 they may be rounded.
double number(const Json &object, std::string_view key, double def)
{
    const Json &v = member(object, key);
    if (v.is_null())
        return def;
    if (v.is_number())
        return v.get<double>();
    typeError(key, "num?", v);
}

// No conversion takes place: 0, 1 or "true" throw like any other non-boolean.
std::optional<bool> optBoolean(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        typeError(key, "bool?", v);
    return v.get<bool>();
}

bool boolean(const Json &object, std::string_view key, bool def)
{
    auto v = optBoolean(object, key);
    return v ? *v : def;
}

void checkObject(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_null() && !v.is_object())
        typeError(key, "Map<String, dynamic>?", v);
}

void checkList(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_null() && !v.is_array())
        typeError(key, "List<dynamic>?", v);
}

void checkString(const Json &object, std::string_view key)
{
    (void)optString(object, key);
}

// More lenient than the readers above: a value that isn't an array gives an empty list, and
// elements of other types are turned into text, so a null element becomes "null".
QStringList stringList(const Json &object, std::string_view key)
{
    QStringList out;
    const Json &v = member(object, key);
    if (!v.is_array())
        return out;
    out.reserve(qsizetype(v.size()));
    for (const Json &e : v)
        out.push_back(textForm(e));
    return out;
}

QString textForm(const Json &value)
{
    // A string on its own comes out without quotes, while strings inside an array or object keep
    // them, since those are written as compact JSON. Unsigned numbers have their own case because
    // they may exceed the signed range.
    switch (value.type()) {
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return floatText(value.get<double>());
    default:
        return toQString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

} // namespace zl::json
