#pragma once

#include "widgets/web/web_backend.h"

#include <QList>

namespace zl {

class AppWebProfile;

// The module's backend: the current account's profile for new views, and
// the profiles of earlier sign-ins until their last view has gone.
class AppWebBackend : public WebBackend {
    Q_OBJECT
public:
    AppWebBackend(const QString &storageDir, QObject *parent);

    AppWebProfile &current() const { return *m_current; }

    WebSurface *createSurface(QWidget *parent) override;
    QString persistentStoragePath() const override;
    bool isOffTheRecord() const override;
    void switchStorage(const QString &dir) override;

private:
    AppWebProfile *makeProfile(const QString &dir);
    void release(AppWebProfile *profile);

    AppWebProfile *m_current = nullptr;
    QList<AppWebProfile *> m_retired;
};

} // namespace zl
