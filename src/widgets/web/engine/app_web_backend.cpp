#include "widgets/web/engine/app_web_backend.h"

#include "widgets/web/engine/app_web_profile.h"
#include "widgets/web/engine/engine_web_surface.h"

#include <QWebEngineProfile>

namespace zl {

AppWebBackend::AppWebBackend(const QString &storageDir, QObject *parent) : WebBackend(parent)
{
    m_current = makeProfile(storageDir);
}

AppWebProfile *AppWebBackend::makeProfile(const QString &dir)
{
    auto *profile = new AppWebProfile(dir, *this, this);
    connect(profile, &AppWebProfile::unused, this, &AppWebBackend::release);
    return profile;
}

WebSurface *AppWebBackend::createSurface(QWidget *parent)
{
    return new EngineWebSurface(*m_current, parent);
}

QString AppWebBackend::persistentStoragePath() const
{
    QWebEngineProfile *profile = m_current->profile();
    return profile->isOffTheRecord() ? QString() : profile->persistentStoragePath();
}

bool AppWebBackend::isOffTheRecord() const
{
    return m_current->profile()->isOffTheRecord();
}

void AppWebBackend::switchStorage(const QString &dir)
{
    if (m_current->storageDir() == dir)
        return;
    AppWebProfile *previous = m_current;
    // The same folder again while its profile is still open (its views not
    // closed yet): that profile serves again, never a second one on the folder.
    AppWebProfile *next = nullptr;
    for (AppWebProfile *profile : std::as_const(m_retired)) {
        if (profile->storageDir() == dir)
            next = profile;
    }
    if (next) {
        m_retired.removeOne(next);
        next->setRetired(false);
    } else {
        next = makeProfile(dir);
    }
    m_current = next;
    // Views of the previous sign-in still open lose its site sign-ins too.
    previous->forgetVisits();
    m_retired.append(previous);
    previous->setRetired(true);
}

void AppWebBackend::release(AppWebProfile *profile)
{
    if (!m_retired.removeOne(profile))
        return;
    const QString dir = profile->storageDir();
    // Later, not inside the destruction of its last page.
    connect(profile, &QObject::destroyed, this, [this, dir] { emit storageReleased(dir); });
    profile->deleteLater();
}

} // namespace zl
