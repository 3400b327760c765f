/*
 * Translates between the link's JSON messages and typed frames: decode sorts a received message by
 * its "type" key, and encodeInput wraps typed text for sending.
 */
#include "services/workspace/pty_link_frame.h"

#include "platform/json.h"

namespace zl {

namespace {

// The text form of a key's value; none when it is missing or null.
std::optional<QString> textOf(const Json &frame, std::string_view key)
{
    const Json &value = json::member(frame, key);
    if (value.is_null())
        return std::nullopt;
    return json::textForm(value);
}

} // namespace

PtyLinkFrame PtyLinkFrame::decode(const QString &message)
{
    if (message.isEmpty())
        return {};
    const std::optional<Json> parsed = json::tryParse(message.toUtf8());
    // Valid JSON such as 42 or [1] also counts as raw, so shell output that happens to parse is
    // still shown.
    if (!parsed || !parsed->is_object())
        return {Kind::raw, message};

    const Json &frame = *parsed;
    const QString type = textOf(frame, "type").value_or(QString());
    if (type == QLatin1String("ready"))
        return {Kind::ready, {}};
    if (type == QLatin1String("output")) {
        const QString data = textOf(frame, "data").value_or(QString());
        // Empty output becomes none, so the writer is not called for it.
        return data.isEmpty() ? PtyLinkFrame{} : PtyLinkFrame{Kind::output, data};
    }
    if (type == QLatin1String("exit"))
        return {Kind::exit, textOf(frame, "code").value_or(QStringLiteral("0"))};
    if (type == QLatin1String("error"))
        return {Kind::error, textOf(frame, "error").value_or(QStringLiteral("unknown"))};
    // An object without a type ends up here too and shows nothing.
    return {};
}

QString PtyLinkFrame::encodeInput(const QString &data)
{
    Json frame = Json::object();
    frame["type"] = "input";
    frame["data"] = json::toStd(data);
    // Serializing escapes control characters, so Enter travels as \r inside the JSON string.
    return QString::fromUtf8(json::dump(frame));
}

} // namespace zl
