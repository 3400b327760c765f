#pragma once

#include <QPointer>
#include <QWebEngineView>

namespace zl {

class AppWebPage;
class AppWebProfile;

// A web view on an AppWebPage, with developer tools in a window of their own
// that closes with the view.
class AppWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit AppWebView(AppWebProfile &profile, QWidget *parent = nullptr);
    ~AppWebView() override;

    AppWebPage *appPage() const { return m_page; }
    // Opens (or raises) the developer tools; false when they cannot be shown.
    bool openDevTools();
    QWidget *devToolsWindow() const { return m_devTools; }

private:
    AppWebPage *m_page;
    QPointer<QWebEngineView> m_devTools;
};

} // namespace zl
