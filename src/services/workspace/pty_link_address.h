#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace zl {

// Where the shell of a runtime session is reached, and how its address is
// kept out of everything a person can read.
class PtyLinkAddress {
public:
    PtyLinkAddress() = delete;

    static constexpr const char *kPath = "/api/question-runtime/session/pty";

    // "wss://" + host + the PTY path, query "session_id" then "token", each
    // value percent-encoded ("+" too). The peer reads the token from the query.
    static QUrl url(const QString &apiHost, const QString &sessionId, const QString &token);
    // The connection request: the address above with the same token in the
    // Authorization header as well.
    static QNetworkRequest request(const QString &apiHost, const QString &sessionId, const QString &token);

    // The text with every URL's query (from "?" to the end of that URL) left
    // out, then with the usual secret patterns redacted, so that no token in
    // a socket error reaches the screen.
    static QString redact(const QString &text);
};

} // namespace zl
