#pragma once

#include <QObject>
#include <QString>

namespace zl {

class WebBackend;
class WebSurface;

// The web engine's code, loaded at the first web view a user opens rather
// than with the client: it is large and only browser mode and the
// competition page need it. The module is taken from the executable's own
// folder only (and, for the build's tests and tools, the build folder named
// by setBuildDir), never from the working folder or an environment path.
//
// Made at start-up before the stored sign-in is read, it also keeps the
// previous user's web data from the next one: a loaded profile is emptied on
// every sign-in change; while the module is not loaded, the profile stored
// on disk is removed when a sign-in ends or is replaced.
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
    // Where the profile stores: "web" in the per-user data folder.
    static QString storageDir();

    // Loads the module on the first call; null when it cannot be loaded.
    WebBackend *backend();
    bool isLoaded() const { return m_backend != nullptr; }
    // Why the last load failed.
    QString errorString() const { return m_error; }
    // A new view on the profile; null when the module cannot be loaded.
    WebSurface *createSurface(QWidget *parent);

private:
    explicit WebModule(QObject *parent);
    void onSignInChanged(const QString &previousKey);
    static void removeStoredProfile();
    static void removeLeftovers();

    WebBackend *m_backend = nullptr;
    QString m_error;
};

} // namespace zl
