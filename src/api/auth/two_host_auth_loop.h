#pragma once

#include "api/auth/auth_api.h"
#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zl {

// When a failed sign-in or registration try moves on to the next path or
// host. Both owners move on for the network's failures and for 404, 405,
// 501-504; only the first-launch gate's registration also moves on after
// 401 and 403.
enum class AuthMoveOn {
    strict,               // every sign-in, the profile's registration
    alsoOnUnauthorized,   // the gate's registration
};

// The two-host walks of the sign-in service, shared by the start-up, the
// first-launch gate and the profile page. Each owner hands in its own client
// (its own time-outs); every request names its host in full, so walks that
// overlap on one client never send to each other's host. Nothing is stored
// here: the owners keep what they get.
class TwoHostAuthLoop {
public:
    using Post = QCoro::Task<Json> (AuthApi::*)(QString host, AuthCredentials credentials);

    static bool _shouldTryNextAuthEndpoint(const HttpError &error, AuthMoveOn policy);

    // Posts `credentials` to each of `posts` on each host until one answers
    // 2xx (its body as an object) or a failure may not move on (raised as it
    // is); after the last try the last failure is raised.
    static QCoro::Task<Json> _postAuthWithFallback(std::shared_ptr<AuthApi> api, AuthMoveOn policy,
                                                   AuthCredentials credentials, QList<Post> posts);

    // The token of a sign-in over both hosts; a 2xx answer without one fails
    // with PlainError "登录成功但未返回 token". The password goes into the
    // request body and nowhere else.
    static QCoro::Task<QString> login(std::shared_ptr<AuthApi> api, AuthCredentials credentials);
    // The answer of a registration; whether it holds a token is the caller's
    // reading (signInToken).
    static QCoro::Task<Json> registerAccount(std::shared_ptr<AuthApi> api, AuthMoveOn policy,
                                             AuthCredentials credentials);

    // The account answer of one host: "/api/auth/me", then "/api/auth/profile"
    // only when the first answered 404. Raises the failure of the host.
    static QCoro::Task<Json> accountOnHost(std::shared_ptr<AuthApi> api, QString host, QString token);
    // The account answer of the first host that gives one. Any failure of a
    // host (a time-out, a refused connection, an HTTP error) moves on to the
    // next; after the last host its failure is raised.
    static QCoro::Task<Json> fetchAccount(std::shared_ptr<AuthApi> api, QString token);
};

} // namespace zl
