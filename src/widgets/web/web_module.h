#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace zl {

class WebBackend;
class WebSurface;

// The web engine's code, loaded at the first web view a user opens rather
// than with the client: it is large and only browser mode and the
// competition page need it. The module is taken from the executable's own
// folder only (and, for the build's tests and tools, the build folder named
// by setBuildDir), never from the working folder or an environment path.
//
// Made at start-up before the stored sign-in is read, it also keeps one
// sign-in's web data from the next: each sign-in has a profile of its own,
// in a folder named by its key (one for being signed out), and new views
// after a sign-in change use the new one. The folder of an ended sign-in is
// removed once nothing uses it: at once while the module is not loaded,
// else when the last view on its profile has closed (and again at later
// sign-in changes, as the engine may still write there for a moment);
// folders of other sign-ins left by an earlier run go when the module loads.
class WebModule : public QObject {
    Q_OBJECT
public:
    static WebModule &instance();

    // The module's file name, looked for in each folder.
    static QString fileName();
    // A second folder to look in, for executables that run from the build.
    static void setBuildDir(const QString &dir);
    static QString buildDir();
    // What a page shows in a view's place when the module cannot be loaded.
    static QString unavailableText();
    // Where the profiles store: "web" in the per-user data folder.
    static QString storageDir();
    // The folder of the profile of the sign-in with key `userKey`.
    static QString profileDir(const QString &userKey);

    // Loads the module on the first call; null when it cannot be loaded.
    WebBackend *backend();
    bool isLoaded() const { return m_backend != nullptr; }
    // Why the last load failed.
    QString errorString() const { return m_error; }
    // A new view on the profile; null when the module cannot be loaded.
    WebSurface *createSurface(QWidget *parent);

private:
    explicit WebModule(QObject *parent);
    void onSignInChanged(const QString &currentKey);
    void onStorageReleased(const QString &dir);
    void removeReleasedDirs();
    static void makePrivateDir(const QString &dir);
    static void removeProfileDir(const QString &dir);
    static void removeOtherProfiles(const QString &keep);

    WebBackend *m_backend = nullptr;
    QString m_error;
    QStringList m_releasedDirs;
};

} // namespace zl
