#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zl {

// The rules for the addresses an embedded web view may open. Only http and
// https reach a page; everything else (mail links, local files, scripts,
// the application's own resources) is stopped before it loads.
class WebAddress {
public:
    // What a web view does with a navigation.
    enum class Decision {
        allow,
        // Stopped, and the user is told which scheme was refused.
        blockWithNotice,
        // Stopped without a word: an inner frame the user did not ask for.
        cancelSilently,
    };

    // The address typed by a user or handed over by the platform: trimmed,
    // "http://" put in front when it names no scheme, parsed leniently; none
    // when it is blank, does not parse, has no host part, or is neither http
    // nor https.
    static std::optional<QUrl> normalize(const QString &text);

    // The scheme lower-cased; empty for an empty address.
    static QString schemeOf(const QUrl &url);

    // Main frames pass http and https and name any other scheme; inner frames
    // pass http, https and about: (blank frames that scripts fill) and are
    // cancelled silently otherwise.
    static Decision navigation(const QUrl &url, bool mainFrame);

    // A new window's address: opened in the same view when this holds.
    static bool opensInSameView(const QUrl &url);
};

} // namespace zl
