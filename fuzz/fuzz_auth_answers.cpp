// Answers of the sign-in service as the profile page and the start-up read
// them: the token of a sign-in or registration answer, the account record of
// an account answer, and the error line a failed answer gives. None of them
// throws on any body; the texts they give are trimmed and hold no bearer token.

#include "api/auth/auth_answer_rules.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/two_host_auth_client.h"

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json body;
    try {
        body = json::parse(fuzz::bytesOf(data, size));
    } catch (...) {
        if (!fuzz::isJsonFailure(std::current_exception()))
            throw;
        body = Json(std::string(reinterpret_cast<const char *>(data), size));
    }

    if (const auto token = signInToken(json::asMap(body))) {
        ZLDK_FUZZ_CHECK(!token->isEmpty() && *token == trimText(*token), token->toUtf8());
    }

    const AuthState stored{QStringLiteral("tok"), QStringLiteral("stored")};
    const ProfileAccountData account = TwoHostAuthClient::readAccount(body, stored);
    for (const QString *field : {&account.displayName, &account.username, &account.role, &account.email,
                                 &account.avatarUrl})
        ZLDK_FUZZ_CHECK(*field == trimText(*field), field->toUtf8());
    ZLDK_FUZZ_CHECK(!account.displayName.isEmpty() && !account.username.isEmpty(), QByteArray());

    for (const int status : {0, 401, 500}) {
        const HttpError error(status ? HttpErrorKind::Response : HttpErrorKind::Connection,
                              QStringLiteral("HTTP %1").arg(status),
                              status ? std::optional<int>(status) : std::nullopt, body);
        const QString line = authFailureMessage(std::make_exception_ptr(error), QStringLiteral("登录失败"),
                                                QStringLiteral("unknown"));
        ZLDK_FUZZ_CHECK(line.startsWith(QStringLiteral("登录失败(")), line.toUtf8());
        ZLDK_FUZZ_CHECK(line.size() < 400, line.left(80).toUtf8());
        ZLDK_FUZZ_CHECK(!line.contains(QStringLiteral("Bearer tok-")), line.toUtf8());
    }
    return 0;
}
