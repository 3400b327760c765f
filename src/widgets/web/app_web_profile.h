#pragma once

#include <QObject>
#include <QUrl>

class QWebEngineProfile;

namespace zl {

// The one web profile of the application, for every embedded web view: its
// own storage under the per-user data folder (pages may keep their sign-ins
// and caches between runs), nothing shared with the platform client (no
// token, no Authorization header, no platform cookie ever reaches it). It is
// made on first use and lives as long as the application object, so it
// outlives every page that uses it; a profile deleted before its pages takes
// the process down when one of them loads again.
//
// Downloads are refused; inner frames of schemes other than http, https and
// about: are cancelled before they load. What the previous sign-in's pages
// stored is dropped when the sign-in changes.
class AppWebProfile : public QObject {
    Q_OBJECT
public:
    static AppWebProfile &instance();
    QWebEngineProfile *profile() const { return m_profile; }

    // The folder of the profile's storage: "web" in the per-user data folder.
    static QString storageDir();

signals:
    void downloadRefused(const QUrl &url);
    void frameCancelled(const QUrl &url);

private:
    explicit AppWebProfile(QObject *parent);
    void forgetVisits();

    QWebEngineProfile *m_profile;
};

} // namespace zl
