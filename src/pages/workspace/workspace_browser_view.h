#pragma once

#include "widgets/web/web_surface.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QUrl;

namespace zl {

class AppLoadingIndicator;
class QuestionSolvingWorkspaceState;

// Browser mode: a framed box with the toolbar ("返回主工作区", back, forward,
// reload, developer tools, the address field and "打开") over the web view of
// the target. The web view is made at each entry into browser mode, loads the
// address then in the field, and is deleted on leaving; when the web module
// cannot be loaded, a notice says so instead.
class WorkspaceBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceBrowserView(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent = nullptr);
    ~WorkspaceBrowserView() override;

    // Draws the state: makes or deletes the web view as browser mode turns
    // on or off.
    void sync();

    QPushButton *exitButton() const { return m_exit; }
    QToolButton *goBackButton() const { return m_goBack; }
    QToolButton *goForwardButton() const { return m_goForward; }
    QToolButton *reloadButton() const { return m_reload; }
    QToolButton *devToolsButton() const { return m_devTools; }
    QLineEdit *addressField() const { return m_address; }
    QPushButton *openButton() const { return m_open; }
    AppLoadingIndicator *loadingRing() const { return m_ring; }
    // Shown in the view's place when the web module cannot be loaded.
    QLabel *unavailableNotice() const { return m_unavailable; }
    // The current web view; none outside browser mode.
    WebSurface *webView() const { return m_webView; }

private:
    void createWebView();
    void deleteWebView();
    void load(const QUrl &url);
    void reportHistory(bool loadStopped);
    void openDebugWindow();

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QPushButton *m_exit;
    QToolButton *m_goBack;
    QToolButton *m_goForward;
    QToolButton *m_reload;
    AppLoadingIndicator *m_ring;
    QToolButton *m_devTools;
    QLineEdit *m_address;
    QPushButton *m_open;
    QWidget *m_viewSlot;
    QLabel *m_unavailable;
    QPointer<WebSurface> m_webView;
    // A view was asked for in this entry into browser mode.
    bool m_entered = false;
};

} // namespace zl
