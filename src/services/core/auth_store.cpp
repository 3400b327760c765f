#include "services/core/auth_store.h"

#include "platform/atomic_file.h"
#include "platform/json_file.h"
#include "platform/token_sealer.h"
#include "platform/user_paths.h"
#include "services/core/sign_in_scope.h"

#include <QStringDecoder>

namespace zl {

namespace {

constexpr std::string_view kSealedKey = "token_sealed_v1";

std::optional<QString> unsealToken(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto plain = TokenSealer().unseal(*decoded);
    if (!plain)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = utf8.decode(*plain);
    if (utf8.hasError())
        return std::nullopt;
    return token;
}

} // namespace

QString AuthStore::authFile()
{
    return paths::userFile(QStringLiteral("auth.json"));
}

AuthState AuthStore::loadFromFile(bool *holdsPlainToken)
{
    *holdsPlainToken = false;
    try {
        const auto value = files::readJsonStrict(authFile());
        if (!value || !value->is_object())
            return {};
        AuthState state;
        state.username = json::optString(*value, "username");
        if (const auto sealed = json::optString(*value, kSealedKey)) {
            state.token = unsealToken(*sealed);
            if (!state.token)
                return {};
            *holdsPlainToken = json::member(*value, "token").is_string();
        } else {
            state.token = json::optString(*value, "token");
            *holdsPlainToken = state.token.has_value();
        }
        return state;
    } catch (...) {
        *holdsPlainToken = false;
        return {};
    }
}

void AuthStore::saveToFile(const AuthState &state)
{
    Json o = Json::object();
    o["username"] = state.username ? Json(json::toStd(*state.username)) : Json(nullptr);
    if (state.token) {
        const QByteArray sealed = TokenSealer().seal(state.token->toUtf8());
        o[std::string(kSealedKey)] = sealed.toBase64().toStdString();
    }
    files::writeJson(authFile(), o);
}

QCoro::Task<AuthState> AuthStore::load() const
{
    bool holdsPlainToken = false;
    const AuthState state = loadFromFile(&holdsPlainToken);
    if (holdsPlainToken) {
        // A token in the clear must not outlive its first read.
        try {
            saveToFile(state);
        } catch (...) {
            // Reads never fail; the next save tries again.
        }
    }
    SignInScope::instance().observe(state);
    co_return state;
}

QCoro::Task<> AuthStore::save(AuthState state) const
{
    saveToFile(state);
    SignInScope::instance().observe(state);
    co_return;
}

QCoro::Task<> AuthStore::clear() const
{
    files::remove(authFile());
    SignInScope::instance().observe(AuthState{});
    co_return;
}

} // namespace zl
