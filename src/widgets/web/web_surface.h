#pragma once

#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace zl {

// A web view as the pages see it, free of the web engine: the engine's code
// is loaded at the first view a user opens (see WebModule), so the client
// starts without it. Views are made by WebModule::createSurface.
class WebSurface : public QWidget {
    Q_OBJECT
public:
    using ScriptResult = std::function<void(const QVariant &)>;

    explicit WebSurface(QWidget *parent = nullptr);
    ~WebSurface() override;

    virtual void load(const QUrl &url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;

    // Opens (or raises) the developer tools in a window of their own that
    // closes with the view; false when they cannot be shown.
    virtual bool openDevTools() = 0;
    virtual QWidget *devToolsWindow() const = 0;

    // The widget that shows the page; the one taking pointer input is its
    // focus proxy, which the engine may make again at any time.
    virtual QWidget *contentView() const = 0;

    // Runs a script in the main frame; `done` gets its value.
    virtual void runJavaScript(const QString &script, ScriptResult done) = 0;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void urlChanged(const QUrl &url);
    void titleChanged(const QString &title);
    // A main-frame address of another scheme than http and https was
    // stopped: the scheme, lower-cased (empty for a request without one).
    void navigationBlocked(const QString &scheme);
    // A new window's web address, about to load in this same view.
    void newWindowLoading(const QUrl &url);
};

} // namespace zl
