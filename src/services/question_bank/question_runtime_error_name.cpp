/*
 * Turns a failed HTTP call into the short name and number that failure messages are built from,
 * preferring the name in the answer's body to the bare status.
 */
#include "services/question_bank/question_runtime_error_name.h"

#include "platform/json.h"

namespace zl {

QString apiErrorName(const HttpError &error)
{
    const Json &body = error.body();
    if (!body.is_object())
        return {};
    const auto it = body.find("error");
    if (it == body.end() || it->is_null())
        return {};
    return json::textForm(*it);
}

int apiErrorStatus(const HttpError &error)
{
    return error.status().value_or(0);
}

QString apiErrorNameOrStatus(const HttpError &error)
{
    const QString name = apiErrorName(error);
    if (!name.isEmpty())
        return name;
    // With no answer at all this gives "server_error(0)".
    return QStringLiteral("server_error(") + QString::number(apiErrorStatus(error)) + QLatin1Char(')');
}

} // namespace zl
