#pragma once

#include <QObject>
#include <QUrl>

namespace zl {

class WebSurface;

// What the runtime-loaded web module gives: views on the application's one
// web profile, and that profile's notices. See AppWebProfile for its rules.
class WebBackend : public QObject {
    Q_OBJECT
public:
    explicit WebBackend(QObject *parent = nullptr);
    ~WebBackend() override;

    virtual WebSurface *createSurface(QWidget *parent) = 0;
    // Where the profile stores on disk; empty for one kept in memory only.
    virtual QString persistentStoragePath() const = 0;
    virtual bool isOffTheRecord() const = 0;
    // Empties cookies, the cache and the visited links.
    virtual void forgetVisits() = 0;

signals:
    void downloadRefused(const QUrl &url);
    void frameCancelled(const QUrl &url);
};

} // namespace zl
