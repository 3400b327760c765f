#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;

namespace zl {

class WebBackend;

// One web profile of the application, for the embedded web views of one
// signed-in account: its own storage in the folder it is given, so pages may
// keep their sign-ins and caches between runs of the same sign-in; nothing
// shared with the platform client (no token, no Authorization header, no
// platform cookie ever reaches it) nor with another account's profile.
//
// It counts the pages made on it: once retired (another account signed in)
// and without pages, it announces unused() and its owner deletes it. Deleting
// a profile while one of its pages lives takes the process down when that
// page loads again.
//
// Downloads are refused; inner frames of schemes other than http, https and
// about: are cancelled before they load. Both are reported by its backend.
class AppWebProfile : public QObject {
    Q_OBJECT
public:
    AppWebProfile(const QString &storageDir, WebBackend &backend, QObject *parent);
    ~AppWebProfile() override;

    QWebEngineProfile *profile() const { return m_profile; }
    WebBackend &backend() const { return m_backend; }
    QString storageDir() const { return m_storageDir; }

    // `page` is a page on this profile; it counts until it is destroyed.
    void track(QObject *page);
    void setRetired(bool retired);
    // Empties cookies, the cache and the visited links.
    void forgetVisits();
    bool isRetired() const { return m_retired; }
    int pageCount() const { return m_pages; }

signals:
    void unused(AppWebProfile *profile);

private:
    QString m_storageDir;
    WebBackend &m_backend;
    QWebEngineProfile *m_profile;
    int m_pages = 0;
    bool m_retired = false;
};

} // namespace zl
