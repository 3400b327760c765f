#pragma once

#include <QObject>
#include <QUrl>

namespace zl {

class WebSurface;

// What the runtime-loaded web module gives: views on the web profile of the
// signed-in account, and the profiles' notices. See AppWebProfile for their
// rules.
class WebBackend : public QObject {
    Q_OBJECT
public:
    explicit WebBackend(QObject *parent = nullptr);
    ~WebBackend() override;

    // A new view on the current profile.
    virtual WebSurface *createSurface(QWidget *parent) = 0;
    // Where the current profile stores on disk; empty for one kept in memory only.
    virtual QString persistentStoragePath() const = 0;
    virtual bool isOffTheRecord() const = 0;
    // New views use the profile stored in `dir` from now on. A profile is
    // never shared by two folders: views still open on the previous one keep
    // it (emptied of cookies, cache and visited links) until they close,
    // and then it is shut and storageReleased() names its folder.
    virtual void switchStorage(const QString &dir) = 0;

signals:
    void downloadRefused(const QUrl &url);
    void frameCancelled(const QUrl &url);
    // Nothing of the engine uses `dir` any more; it may be removed.
    void storageReleased(const QString &dir);
};

} // namespace zl
