/*
 * Puts the browsing rules on a single page. The constructor registers the page with its profile,
 * then connects handlers that refuse permission, file system, protocol handler and certificate
 * requests as the engine raises them. Navigations pass through acceptNavigationRequest(), where
 * WebAddress decides and a refusal is reported by a signal.
 */
#include "widgets/web/engine/app_web_page.h"

#include "platform/web_address.h"
#include "widgets/web/engine/app_web_profile.h"
#include "widgets/web/web_backend.h"

#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace zl {

AppWebPage::AppWebPage(AppWebProfile &profile, QObject *parent)
    : QWebEnginePage(profile.profile(), parent), m_owner(profile)
{
    // The profile counts this page until its destroyed() signal, so a retired profile is not given
    // up while the page lives.
    profile.track(this);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        // No second window: the address, when it is one a page may open,
        // loads here; leaving the request unanswered makes no window.
        const QUrl url = request.requestedUrl();
        if (WebAddress::opensInSameView(url)) {
            // Emitted before load(), so listeners know the address before the page starts on it.
            emit newWindowLoading(url);
            load(url);
        }
    });
}

bool AppWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    switch (WebAddress::navigation(url, isMainFrame)) {
    case WebAddress::Decision::allow:
        return true;
    case WebAddress::Decision::blockWithNotice:
        emit navigationBlocked(WebAddress::schemeOf(url));
        return false;
    case WebAddress::Decision::cancelSilently:
        // Reported through the backend, the same signal the profile's request interceptor emits,
        // not through this page.
        emit m_owner.backend().frameCancelled(url);
        return false;
    }
    // A decision matching no case above refuses the navigation.
    return false;
}

} // namespace zl
