/*
 * Gives the social pages their shared decisions about errors and text. Errors come as
 * exception_ptr and become a status check or a line for the user. Both builders of failure text
 * pass through cut(), which redacts and limits the length.
 */
#include "services/social/social_rules.h"

#include "api/social/social_http.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"

namespace zl::social {

bool isAuthRefusal(const std::exception_ptr &error)
{
    const std::optional<int> status = httpStatusOf(error);
    return status && (*status == 401 || *status == 403);
}

QStringList splitMembers(const QString &text)
{
    QStringList ids;
    // For "a, ,b,a" the result is a, b, a.
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString id = trimText(piece);
        if (!id.isEmpty())
            ids.push_back(id);
    }
    return ids;
}

namespace {

QString cut(QString text)
{
    // Redacted before cutting, since a secret cut in half might no longer be recognised.
    text = redactSecrets(text);
    if (text.size() > kInviteReasonMax) {
        qsizetype at = kInviteReasonMax;
        // If the 300th unit is the first half of a surrogate pair, the text ends at 299 units.
        if (text.at(at - 1).isHighSurrogate())
            --at;
        text.truncate(at);
    }
    return text;
}

} // namespace

QString inviteFailureReason(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        const Json &body = e.body();
        if (body.is_object()) {
            for (const char *key : {"error", "message"}) {
                const Json &value = json::member(body, key);
                // A null "error" falls through to "message"; any other value settles it.
                if (!value.is_null())
                    return cut(SocialHttp::text(body, key));
            }
        }
        const QString own = e.message();
        return cut(own.isEmpty() ? QStringLiteral("邀请失败") : own);
    } catch (...) {
        return cut(describeError(error));
    }
}

QString failureText(const std::exception_ptr &error)
{
    return cut(describeError(error));
}

QString avatarLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // An unpaired surrogate counts as one unit.
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(n).toUpper();
}

} // namespace zl::social
