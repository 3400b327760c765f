/*
 * Declares the WebSurface implementation that hands its work to a web view, naming the view and
 * profile types by forward declaration only.
 */
#pragma once

#include "widgets/web/web_surface.h"

namespace zl {

class AppWebProfile;
class AppWebView;

// The web surface over an AppWebView, which fills it.
class EngineWebSurface : public WebSurface {
    Q_OBJECT
public:
    EngineWebSurface(AppWebProfile &profile, QWidget *parent);
    ~EngineWebSurface() override;

    void load(const QUrl &url) override;
    void back() override;
    void forward() override;
    void reload() override;
    QUrl url() const override;
    QString title() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool openDevTools() override;
    QWidget *devToolsWindow() const override;
    QWidget *contentView() const override;
    void runJavaScript(const QString &script, ScriptResult done) override;

private:
    // Child of this surface, set in the constructor and not replaced, so the overrides use it
    // without a null check.
    AppWebView *m_view;
};

} // namespace zl
