#include "widgets/web/app_web_profile.h"

#include "platform/user_paths.h"
#include "platform/web_address.h"
#include "services/core/sign_in_scope.h"

#include <QCoreApplication>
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

AppWebProfile &AppWebProfile::instance()
{
    // Owned by the application object: gone only after every window and page.
    static AppWebProfile *profile = new AppWebProfile(QCoreApplication::instance());
    return *profile;
}

QString AppWebProfile::storageDir()
{
    return paths::userDataDir() + QStringLiteral("/web");
}

AppWebProfile::AppWebProfile(QObject *parent)
    : QObject(parent), m_profile(new QWebEngineProfile(QStringLiteral("zldk"), this))
{
    // A named profile stores on disk; the default one is off the record.
    m_profile->setPersistentStoragePath(storageDir() + QStringLiteral("/storage"));
    m_profile->setCachePath(storageDir() + QStringLiteral("/cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_profile->setUrlRequestInterceptor(new FrameSchemeInterceptor(this));
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        const QUrl url = download->url();
        download->cancel();
        emit downloadRefused(url);
    });
    connect(&SignInScope::instance(), &SignInScope::changed, this, [this] { forgetVisits(); });
}

void AppWebProfile::forgetVisits()
{
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
    m_profile->clearAllVisitedLinks();
}

} // namespace zl
