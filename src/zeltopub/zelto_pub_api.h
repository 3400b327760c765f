#pragma once

#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zl {

enum class ZeltoPubMode { network, staticAssets };

using QueryList = QList<std::pair<QString, QString>>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// The one client of the platform REST API: one operation per endpoint.
// Cheap, never shared; most instances live for one operation. The object
// must outlive every task it returns.
class ZeltoPubApi {
public:
    explicit ZeltoPubApi(ZeltoPubMode mode = ZeltoPubMode::network);
    ~ZeltoPubApi();
    ZeltoPubApi(const ZeltoPubApi &) = delete;
    ZeltoPubApi &operator=(const ZeltoPubApi &) = delete;

    static std::unique_ptr<ZeltoPubApi> staticAssets();

    ZeltoPubMode mode() const { return m_mode; }
    // Trimmed; an empty result stores none.
    void setToken(const std::optional<QString> &token);
    const std::optional<QString> &token() const { return m_token; }
    HttpClient &client() { return *m_client; }
    // Closes the HTTP client at once, aborting requests in flight.
    void dispose();

    // Headers of an authenticated request; StateError
    // "Missing auth token for authenticated endpoint" without a token.
    HeaderList _authOpt() const;
    // The same header when a token is set, none otherwise.
    HeaderList _authIfPresent() const;
    // Shared read of the content endpoints (token required in network mode;
    // the packed file in staticAssets mode, query ignored).
    QCoro::Task<Json> _getJson(QString path, QString assetPath, QueryList query = {});
    // Refusal of staticAssets mode: StateError "<operation> is unavailable in static assets mode".
    [[noreturn]] static void _refuseStatic(const char *operation);
    static Json _asMap(const Json &value) { return json::asMap(value); }
    static Json _asList(const Json &value) { return json::asList(value); }

    // ---- content reads, blog writes, question progress (zelto_pub_api_content.cpp) ----
    // BEGIN content operations

    // END content operations

    // ---- forum and social groups (zelto_pub_api_forum.cpp) ----
    // BEGIN forum operations

    // END forum operations

    // ---- question runtime and event streams (zelto_pub_api_runtime.cpp) ----
    // BEGIN runtime operations

    // END runtime operations

private:
    ZeltoPubMode m_mode;
    std::optional<QString> m_token;
    std::unique_ptr<HttpClient> m_client;
};

} // namespace zl
