#include "widgets/web/engine/app_web_profile.h"

#include "platform/web_address.h"
#include "widgets/web/web_backend.h"

#include <QFileInfo>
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
    FrameSchemeInterceptor(WebBackend &backend, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_backend(backend)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            return;
        if (WebAddress::navigation(info.requestUrl(), false) != WebAddress::Decision::cancelSilently)
            return;
        info.block(true);
        emit m_backend.frameCancelled(info.requestUrl());
    }

private:
    WebBackend &m_backend;
};

} // namespace

AppWebProfile::AppWebProfile(const QString &storageDir, WebBackend &backend, QObject *parent)
    : QObject(parent), m_storageDir(storageDir), m_backend(backend),
      // A named profile stores on disk; the name keeps two live profiles apart.
      m_profile(new QWebEngineProfile(QStringLiteral("zldk-") + QFileInfo(storageDir).fileName(), this))
{
    m_profile->setPersistentStoragePath(storageDir + QStringLiteral("/storage"));
    m_profile->setCachePath(storageDir + QStringLiteral("/cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_profile->setUrlRequestInterceptor(new FrameSchemeInterceptor(backend, this));
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        const QUrl url = download->url();
        download->cancel();
        emit m_backend.downloadRefused(url);
    });
}

AppWebProfile::~AppWebProfile()
{
    // The engine's profile goes before the interceptor it points to.
    delete m_profile;
}

void AppWebProfile::track(QObject *page)
{
    ++m_pages;
    connect(page, &QObject::destroyed, this, [this] {
        --m_pages;
        if (m_retired && m_pages == 0)
            emit unused(this);
    });
}

void AppWebProfile::forgetVisits()
{
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
    m_profile->clearAllVisitedLinks();
}

void AppWebProfile::setRetired(bool retired)
{
    m_retired = retired;
    if (m_retired && m_pages == 0)
        emit unused(this);
}

} // namespace zl
