/*
 * Fits a web view into a plain widget and passes calls and signals between it and the WebSurface
 * interface. Calls go down to the view, its page or its history; signals come back up through
 * connections made in the constructor. No browsing state is copied here, so the address, title and
 * history are read from the view at each call.
 */
#include "widgets/web/engine/engine_web_surface.h"

#include "widgets/web/engine/app_web_page.h"
#include "widgets/web/engine/app_web_view.h"

#include <QVBoxLayout>
#include <QWebEngineHistory>

namespace zl {

EngineWebSurface::EngineWebSurface(AppWebProfile &profile, QWidget *parent)
    : WebSurface(parent), m_view(new AppWebView(profile, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Focus given to the surface goes to the view, so key presses reach the web page.
    setFocusProxy(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, &WebSurface::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebSurface::loadFinished);
    connect(m_view, &QWebEngineView::urlChanged, this, &WebSurface::urlChanged);
    connect(m_view, &QWebEngineView::titleChanged, this, &WebSurface::titleChanged);
    connect(m_view->appPage(), &AppWebPage::navigationBlocked, this, &WebSurface::navigationBlocked);
    connect(m_view->appPage(), &AppWebPage::newWindowLoading, this, &WebSurface::newWindowLoading);
}

EngineWebSurface::~EngineWebSurface()
{
    // The view's signals end here, before the base class's go.
    m_view->disconnect(this);
    // The page is a sender of its own: disconnecting the view leaves the page's two connections in
    // place.
    m_view->appPage()->disconnect(this);
}

void EngineWebSurface::load(const QUrl &url)
{
    m_view->load(url);
}

void EngineWebSurface::back()
{
    m_view->back();
}

void EngineWebSurface::forward()
{
    m_view->forward();
}

void EngineWebSurface::reload()
{
    m_view->reload();
}

QUrl EngineWebSurface::url() const
{
    return m_view->url();
}

QString EngineWebSurface::title() const
{
    return m_view->title();
}

bool EngineWebSurface::canGoBack() const
{
    return m_view->history()->canGoBack();
}

bool EngineWebSurface::canGoForward() const
{
    return m_view->history()->canGoForward();
}

bool EngineWebSurface::openDevTools()
{
    return m_view->openDevTools();
}

QWidget *EngineWebSurface::devToolsWindow() const
{
    return m_view->devToolsWindow();
}

QWidget *EngineWebSurface::contentView() const
{
    return m_view;
}

void EngineWebSurface::runJavaScript(const QString &script, ScriptResult done)
{
    // The result comes by callback, so `done` is moved into the lambda to outlive this call.
    m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &value) {
        // With an empty `done` the script still runs and its value is dropped.
        if (done)
            done(value);
    });
}

} // namespace zl
