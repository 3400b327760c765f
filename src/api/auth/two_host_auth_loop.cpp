/*
 * Walks a sign-in, a registration or an account lookup over the two API hosts until one answers.
 * Posts go through _postAuthWithFallback, which tries the paths of one host before going to the
 * next and asks _shouldTryNextAuthEndpoint after an HTTP failure; the account lookup has its own,
 * more lenient walk. Tries run one after another, never side by side. The shared pointer in the
 * coroutine frames keeps the AuthApi alive while a request is awaited.
 */
#include "api/auth/two_host_auth_loop.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/errors.h"

#include <exception>
#include <utility>

namespace zl {

bool TwoHostAuthLoop::_shouldTryNextAuthEndpoint(const HttpError &error, AuthMoveOn policy)
{
    switch (error.kind()) {
    case HttpErrorKind::ConnectTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::Connection:
        return true;
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::Redirect:
        return false;
    case HttpErrorKind::Response:
        break;
    }
    // A missing status counts as 0 and ends the walk, as do 400 and 500. Under the strict policy a
    // wrong password answered with 401 on the first path is raised at once, and no other endpoint
    // is sent the password.
    switch (error.status().value_or(0)) {
    case 404:
    case 405:
    case 501:
    case 502:
    case 503:
    case 504:
        return true;
    case 401:
    case 403:
        return policy == AuthMoveOn::alsoOnUnauthorized;
    default:
        return false;
    }
}

QCoro::Task<Json> TwoHostAuthLoop::_postAuthWithFallback(std::shared_ptr<AuthApi> api, AuthMoveOn policy,
                                                         AuthCredentials credentials, QList<Post> posts)
{
    std::exception_ptr last;
    for (const QString &host : AuthApi::hostBaseUrls()) {
        // Login has two paths, so at most four tries. If the first host answers 404 twice and the
        // second 503 and then 404, that last 404 is raised.
        for (const Post post : posts) {
            try {
                // Host and credentials are copied, not moved, because a later try needs them
                // again. The pointer is dereferenced first since shared_ptr has no ->* operator.
                QCoro::Task<Json> answer = ((*api).*post)(host, credentials);
                co_return co_await std::move(answer);
            } catch (const HttpError &e) {
                if (!_shouldTryNextAuthEndpoint(e, policy))
                    throw;
                last = std::current_exception();
            }
            // Any other failure is not the network's: it leaves at once.
        }
    }
    if (last)
        std::rethrow_exception(last);
    // Reached only with an empty `posts`: without a try there is no failure to raise.
    throw HttpError(HttpErrorKind::Connection, QStringLiteral("all auth endpoints failed"));
}

QCoro::Task<QString> TwoHostAuthLoop::login(std::shared_ptr<AuthApi> api, AuthCredentials credentials)
{
    QCoro::Task<Json> posting = _postAuthWithFallback(std::move(api), AuthMoveOn::strict, std::move(credentials),
                                                      {&AuthApi::login, &AuthApi::loginLegacy});
    const Json answer = co_await std::move(posting);
    const auto token = signInToken(answer);
    // Checked after the walk has ended, so a 2xx answer without a token does not send the password
    // on to another endpoint.
    if (!token)
        throw PlainError(QStringLiteral("登录成功但未返回 token"));
    co_return *token;
}

QCoro::Task<Json> TwoHostAuthLoop::registerAccount(std::shared_ptr<AuthApi> api, AuthMoveOn policy,
                                                   AuthCredentials credentials)
{
    QCoro::Task<Json> posting = _postAuthWithFallback(std::move(api), policy, std::move(credentials),
                                                      {&AuthApi::registerAccount, &AuthApi::registerLegacy});
    co_return co_await std::move(posting);
}

QCoro::Task<Json> TwoHostAuthLoop::accountOnHost(std::shared_ptr<AuthApi> api, QString host, QString token)
{
    try {
        QCoro::Task<Json> me = api->getMe(host, token);
        co_return co_await std::move(me);
    } catch (const HttpError &e) {
        if (e.kind() != HttpErrorKind::Response || e.status() != 404)
            throw;
    }
    // Stands after the handler because co_await is not allowed inside a catch block.
    QCoro::Task<Json> profile = api->getProfile(host, token);
    co_return co_await std::move(profile);
}

QCoro::Task<Json> TwoHostAuthLoop::fetchAccount(std::shared_ptr<AuthApi> api, QString token)
{
    std::exception_ptr last;
    for (const QString &host : AuthApi::hostBaseUrls()) {
        // Any failure of a host, the network's or not, ends its try.
        try {
            QCoro::Task<Json> answer = accountOnHost(api, host, token);
            co_return co_await std::move(answer);
        } catch (...) {
            last = std::current_exception();
        }
    }
    if (last)
        std::rethrow_exception(last);
    throw HttpError(HttpErrorKind::Connection, QStringLiteral("no account host"));
}

} // namespace zl
