#include "widgets/web/engine/app_web_view.h"

#include "widgets/web/engine/app_web_page.h"
#include "widgets/web/engine/app_web_profile.h"

namespace zl {

AppWebView::AppWebView(AppWebProfile &profile, QWidget *parent)
    : QWebEngineView(parent), m_page(new AppWebPage(profile, this))
{
    setPage(m_page);
}

AppWebView::~AppWebView()
{
    // The tools window is a top-level window of its own; it goes first, while
    // the page it inspects is still there.
    delete m_devTools.data();
}

bool AppWebView::openDevTools()
{
    if (!m_devTools) {
        auto *tools = new QWebEngineView(this);
        tools->setWindowFlag(Qt::Window);
        tools->setAttribute(Qt::WA_DeleteOnClose);
        tools->setWindowTitle(QStringLiteral("调试窗口"));
        auto *toolsPage = new QWebEnginePage(m_page->profile(), tools);
        m_page->owner().track(toolsPage);
        tools->setPage(toolsPage);
        m_page->setDevToolsPage(toolsPage);
        if (m_page->devToolsPage() != toolsPage) {
            delete tools;
            return false;
        }
        tools->resize(960, 640);
        m_devTools = tools;
    }
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
    return true;
}

} // namespace zl
