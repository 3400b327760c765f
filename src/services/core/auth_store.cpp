#include "services/core/auth_store.h"

#include "platform/atomic_file.h"
#include "platform/json_file.h"
#include "platform/token_sealer.h"
#include "platform/user_paths.h"
#include "services/core/error_log_service.h"
#include "services/core/sign_in_scope.h"

#include <QStringDecoder>

namespace zl {

namespace {

constexpr std::string_view kSealedKey = "token_sealed_v1";

struct UnsealedToken {
    QString token;
    bool underFileKey = false;
};

// Where the sealing key is kept goes to the error log once: whether the
// token is protected by the desktop's secret service or by a file beside it.
void logKeyPlace()
{
    const QString notice = TokenSealer::takeKeyPlaceNotice();
    if (!notice.isEmpty())
        ErrorLogService::instance().add(notice, QStringLiteral("TokenSealer"));
}

QCoro::Task<std::optional<UnsealedToken>> unsealToken(QString base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    const TokenSealer sealer;
    const auto plain = co_await sealer.unseal(*decoded);
    logKeyPlace();
    if (!plain)
        co_return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = utf8.decode(plain->plain);
    if (utf8.hasError())
        co_return std::nullopt;
    UnsealedToken result;
    result.token = token;
    result.underFileKey = plain->underFileKey;
    co_return result;
}

} // namespace

QString AuthStore::authFile()
{
    return paths::userFile(QStringLiteral("auth.json"));
}

QCoro::Task<AuthStore::Loaded> AuthStore::loadFromFile()
{
    const Loaded signedOut;
    Loaded loaded;
    try {
        const auto value = files::readJsonStrict(authFile());
        if (!value || !value->is_object())
            co_return signedOut;
        AuthState &state = loaded.state;
        state.username = json::optString(*value, "username");
        if (const auto sealed = json::optString(*value, kSealedKey)) {
            const std::optional<UnsealedToken> token = co_await unsealToken(*sealed);
            if (!token)
                co_return signedOut;
            state.token = token->token;
            // A plain copy beside it, or a key the file's only: sealed anew.
            loaded.needsRewrite = json::member(*value, "token").is_string() || token->underFileKey;
        } else {
            state.token = json::optString(*value, "token");
            loaded.needsRewrite = state.token.has_value();
        }
        co_return loaded;
    } catch (...) {
        co_return signedOut;
    }
}

QCoro::Task<> AuthStore::saveToFile(AuthState state)
{
    Json o = Json::object();
    o["username"] = state.username ? Json(json::toStd(*state.username)) : Json(nullptr);
    const TokenSealer sealer;
    if (state.token) {
        const QByteArray sealed = co_await sealer.seal(state.token->toUtf8());
        logKeyPlace();
        o[std::string(kSealedKey)] = sealed.toBase64().toStdString();
    }
    files::writeJson(authFile(), o);
    // Once the token is stored under the store's key, a key file left from
    // before opens nothing current.
    sealer.retireKeyFile();
}

QCoro::Task<AuthState> AuthStore::load() const
{
    const Loaded loaded = co_await loadFromFile();
    if (loaded.needsRewrite) {
        // A token in the clear must not outlive its first read.
        try {
            co_await saveToFile(loaded.state);
        } catch (...) {
            // Reads never fail; the next save tries again.
        }
    } else if (loaded.state.token) {
        TokenSealer().retireKeyFile();
    }
    SignInScope::instance().observe(loaded.state);
    co_return loaded.state;
}

QCoro::Task<> AuthStore::save(AuthState state) const
{
    co_await saveToFile(state);
    SignInScope::instance().observe(state);
}

QCoro::Task<> AuthStore::clear() const
{
    files::remove(authFile());
    SignInScope::instance().observe(AuthState{});
    co_return;
}

} // namespace zl
