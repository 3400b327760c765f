#pragma once

#include <QWebEnginePage>

namespace zl {

class AppWebProfile;

// A page of one of the application's web profiles with its rules: main frames open
// http and https only (another scheme, a mail link say, is stopped and named
// by navigationBlocked), inner frames of other schemes are cancelled
// silently, a new window opens in this same page, every permission is
// denied and certificate errors are never accepted.
class AppWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit AppWebPage(AppWebProfile &profile, QObject *parent = nullptr);

    AppWebProfile &owner() const { return m_owner; }

signals:
    // The scheme, lower-cased (empty for a request without an address).
    void navigationBlocked(const QString &scheme);
    // A new window's web address, about to load in this page.
    void newWindowLoading(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    AppWebProfile &m_owner;
};

} // namespace zl
