#pragma once

#include "widgets/web/web_backend.h"

#include <QUrl>

class QWebEngineProfile;

namespace zl {

// The one web profile of the application, for every embedded web view: its
// own storage in the folder it is given (the per-user data folder's "web"),
// so pages may keep their sign-ins and caches between runs; nothing shared
// with the platform client (no token, no Authorization header, no platform
// cookie ever reaches it). It lives as long as the application object, so it
// outlives every page that uses it; a profile deleted before its pages takes
// the process down when one of them loads again.
//
// Downloads are refused; inner frames of schemes other than http, https and
// about: are cancelled before they load.
class AppWebProfile : public WebBackend {
    Q_OBJECT
public:
    AppWebProfile(const QString &storageDir, QObject *parent);

    QWebEngineProfile *profile() const { return m_profile; }

    WebSurface *createSurface(QWidget *parent) override;
    QString persistentStoragePath() const override;
    bool isOffTheRecord() const override;
    void forgetVisits() override;

private:
    QWebEngineProfile *m_profile;
};

} // namespace zl
