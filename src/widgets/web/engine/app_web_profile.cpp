#include "widgets/web/engine/app_web_profile.h"

#include "platform/web_address.h"
#include "widgets/web/engine/engine_web_surface.h"

#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace zl {

namespace {

// Inner frames reach the network stack without a navigation the user made;
// one of the application's own schemes would show its resources to the page.
class FrameSchemeInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit FrameSchemeInterceptor(AppWebProfile *owner) : QWebEngineUrlRequestInterceptor(owner), m_owner(owner) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            return;
        if (WebAddress::navigation(info.requestUrl(), false) != WebAddress::Decision::cancelSilently)
            return;
        info.block(true);
        emit m_owner->frameCancelled(info.requestUrl());
    }

private:
    AppWebProfile *m_owner;
};

} // namespace

AppWebProfile::AppWebProfile(const QString &storageDir, QObject *parent)
    : WebBackend(parent), m_profile(new QWebEngineProfile(QStringLiteral("zldk"), this))
{
    // A named profile stores on disk; the default one is off the record.
    m_profile->setPersistentStoragePath(storageDir + QStringLiteral("/storage"));
    m_profile->setCachePath(storageDir + QStringLiteral("/cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_profile->setUrlRequestInterceptor(new FrameSchemeInterceptor(this));
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        const QUrl url = download->url();
        download->cancel();
        emit downloadRefused(url);
    });
}

WebSurface *AppWebProfile::createSurface(QWidget *parent)
{
    return new EngineWebSurface(*this, parent);
}

QString AppWebProfile::persistentStoragePath() const
{
    return m_profile->isOffTheRecord() ? QString() : m_profile->persistentStoragePath();
}

bool AppWebProfile::isOffTheRecord() const
{
    return m_profile->isOffTheRecord();
}

void AppWebProfile::forgetVisits()
{
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
    m_profile->clearAllVisitedLinks();
}

} // namespace zl
