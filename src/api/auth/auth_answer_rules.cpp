/*
 * Reads the loosely shaped answers and failures of the sign-in service into plain values: a token,
 * an absolute avatar address, or one line of text for the screen. pickString does the reading for
 * both the token and the error detail, so a blank or non-string member counts as absent in either.
 * Nothing is kept between calls.
 */
#include "api/auth/auth_answer_rules.h"

#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/http_client.h"
#include "platform/text.h"

namespace zl {

std::optional<QString> pickString(const Json &map, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const Json &value = json::member(map, key);
        if (!value.is_string())
            continue;
        const QString text = trimText(json::toQString(value.get<std::string>()));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> signInToken(const Json &answer)
{
    // A blank token does not end the search: {"token": " ", "data": {"access_token": "abc"}} gives
    // "abc".
    if (auto token = pickString(answer, {"token", "access_token"}))
        return token;
    return pickString(json::asMap(json::member(answer, "data")), {"token", "access_token"});
}

QString resolveAvatarUrl(const QString &raw)
{
    const QString s = trimText(raw);
    if (s.isEmpty())
        return {};
    if (s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return s;
    // Has to come before the single-slash rule: "//cdn/a.png" also starts with "/" and would
    // become a path on the second API host.
    if (s.startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + s;
    const QString path = s.startsWith(QLatin1Char('/')) ? s : QLatin1Char('/') + s;
    return QStringLiteral("https://") + hosts::secondApiHost() + path;
}

namespace {

// An error line stays one readable line even when a server sends a page of text.
constexpr qsizetype kMaxDetail = 300;

// Callers redact first and cut second, so redactSecrets sees a secret that straddles the limit
// whole.
QString cutDetail(const QString &text)
{
    if (text.size() <= kMaxDetail)
        return text;
    return text.left(kMaxDetail) + QStringLiteral("…");
}

} // namespace

QString authFailureMessage(const std::exception_ptr &failure, const QString &word, const QString &fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &e) {
        QString detail = pickString(json::asMap(e.body()), {"message", "error", "detail"}).value_or(QString());
        if (detail.isEmpty())
            detail = isBlank(e.message()) ? fallback : e.message();
        // Server texts may quote what was sent; no token reaches the screen.
        return word + QStringLiteral("(%1): ").arg(e.status().value_or(0)) + cutDetail(redactSecrets(detail));
    } catch (...) {
        return word + QStringLiteral(": ") + cutDetail(redactSecrets(describeError(failure)));
    }
}

} // namespace zl
