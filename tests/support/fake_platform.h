#pragma once

#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QProcess;
class QTemporaryDir;

namespace zl::test {

// One request as the stand-in platform received it.
struct RecordedRequest {
    QString method;
    QString path;                                // percent-decoded
    QString rawPath;                             // as sent
    QList<std::pair<QString, QString>> query;    // decoded pairs in order ('+' kept as '+')
    QString rawQuery;
    QMap<QString, QString> headers;              // lower-case names
    QByteArray body;
    Json json;                                   // the body parsed as JSON, null when it is not
    bool aborted = false;                        // the client went away before the answer ended
    bool dropped = false;                        // a script dropped the connection
    qint64 sentBytes = 0;                        // body bytes of a streamed answer written so far
    double startedMs = 0;                        // the stand-in's monotonic clock: request in
    double endedMs = 0;                          // answer made (0 while it is not)

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
};

// The stand-in platform (tools/fake_platform/server.py) for one test process:
// the first instance() starts a private server on free ports and points
// ZLDK_API_HOST, ZLDK_SECOND_API_HOST, ZLDK_WEB_HOST and ZLDK_EXTRA_CA_FILE at
// it; it stops when the application object goes (or the process ends).
// Control calls block on a plain socket, so they work inside coroutines and
// without a running event loop.
class FakePlatform {
public:
    static FakePlatform &instance();
    // Stops the server when a test started it; every connection to it closes.
    static void stopIfStarted();

    QString apiHost() const { return hostOf(QStringLiteral("api")); }       // "127.0.0.1:port"
    QString secondHost() const { return hostOf(QStringLiteral("second")); }
    QString webHost() const { return hostOf(QStringLiteral("web")); }
    QString hostOf(const QString &name) const;
    QString baseUrl(const QString &name = QStringLiteral("api")) const;    // "https://127.0.0.1:port/"
    // "api", "second", "web", "control"; "mismatch" (trusted CA, other name)
    // and "untrusted" (unknown CA) serve certificates a client must refuse.
    quint16 port(const QString &name) const;
    QString caFile() const;

    // Clears scripts and recordings and restores the server state.
    void reset();
    // Scripts the answer of matching requests; `path` is exact or a prefix
    // ending in "*". rule: status, body, body_b64, content_type, headers,
    // delay_ms, drop, stall, stall_request, times, fallback, chunks,
    // chunk_delay_ms, split_at, drop_after, stall_after, repeat (see
    // tools/fake_platform/README.md). The first added matching script wins
    // until its `times` run out; fallback scripts only when nothing else matches.
    void script(const QString &host, const QString &method, const QString &path, Json rule = Json::object());
    // Merges the top-level keys into the named server state.
    void setState(const Json &state);
    Json state();
    QList<RecordedRequest> requests(const QString &host = QStringLiteral("api"));

    // One raw control call; throws std::runtime_error on a failed exchange or a status >= 400.
    Json control(const QByteArray &method, const QByteArray &path, const std::optional<Json> &body = std::nullopt);

    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

private:
    FakePlatform();
    void start();
    void stop();
    static void stopInstance();

    QString m_certDir;
    std::unique_ptr<QTemporaryDir> m_runDir;
    std::unique_ptr<QProcess> m_process;
    QMap<QString, quint16> m_ports;
};

} // namespace zl::test
