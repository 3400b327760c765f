/*
 * Runs the browser toolbar and owns the web view below it, both following the shared state. The
 * toolbar passes the user's wishes to the state or straight to the view, and the view's load,
 * address and blocking signals go back to the state. sync makes or deletes the view as browser
 * mode changes and redraws the toolbar. Since the view comes and goes, the handlers that use it
 * check the pointer first.
 */
#include "pages/workspace/workspace_browser_view.h"

#include "platform/text.h"
#include "services/workspace/question_solving_workspace_state.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/theme/style_helper.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

// The button shows no text, so the tooltip's words also serve as its accessible name. The fixed
// size holds at once, before any layout runs, and the centring of the loading ring relies on that.
QToolButton *iconButton(AppIcons::Kind kind, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(AppIcons::icon(kind, StyleHelper::text(), 18));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    return button;
}

} // namespace

WorkspaceBrowserView::WorkspaceBrowserView(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-browser-mode"));
    // A plain QWidget subclass paints the background and border of its style sheet only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Needs the object name set above, which is handed to frameCss.
    setStyleSheet(StyleHelper::frameCss(objectName()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    m_exit = new QPushButton(AppIcons::icon(AppIcons::Kind::back, StyleHelper::text(), 16),
                             QStringLiteral("返回主工作区"), this);
    m_exit->setToolTip(m_exit->text());
    // Only the state is told here; the web view goes at the next sync that finds browser mode off.
    connect(m_exit, &QPushButton::clicked, this, [this] { m_state->_handleBrowserModeSelected(false); });
    row->addWidget(m_exit);

    m_goBack = iconButton(AppIcons::Kind::chevronLeft, QStringLiteral("后退"), this);
    connect(m_goBack, &QToolButton::clicked, this, [this] {
        if (m_webView)
            m_webView->back();
    });
    row->addWidget(m_goBack);
    m_goForward = iconButton(AppIcons::Kind::chevronRight, QStringLiteral("前进"), this);
    connect(m_goForward, &QToolButton::clicked, this, [this] {
        if (m_webView)
            m_webView->forward();
    });
    row->addWidget(m_goForward);
    m_reload = iconButton(AppIcons::Kind::restart, QStringLiteral("刷新"), this);
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_webView)
            m_webView->reload();
    });
    // While a page loads the button shows a small ring instead of its icon.
    m_ring = new AppLoadingIndicator(16, m_reload);
    // The ring is in no layout, so it is placed by hand: a hint of 16 in the button of 32 gives an
    // offset of 8.
    m_ring->move((m_reload->width() - m_ring->sizeHint().width()) / 2,
                 (m_reload->height() - m_ring->sizeHint().height()) / 2);
    // Clicks on the ring reach the reload button under it.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
    row->addWidget(m_reload);
    m_devTools = iconButton(AppIcons::Kind::code, QStringLiteral("调试窗口"), this);
    connect(m_devTools, &QToolButton::clicked, this, &WorkspaceBrowserView::openDebugWindow);
    row->addWidget(m_devTools);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("workspace-browser-address"));
    m_address->setPlaceholderText(QStringLiteral("输入 http:// 地址"));
    m_address->setClearButtonEnabled(false);
    m_address->setMinimumWidth(80);
    // Only what the user types counts as an edit; setText from the state does not.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setBrowserUrlText(text); });
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_state->_openBrowserUrlFromInput(); });
    row->addWidget(m_address, 1);
    m_open = new QPushButton(QStringLiteral("打开"), this);
    m_open->setToolTip(m_open->text());
    connect(m_open, &QPushButton::clicked, this, [this] { m_state->_openBrowserUrlFromInput(); });
    row->addWidget(m_open);
    column->addLayout(row);

    // Holds the notice and, in browser mode, the web view in one layout; at most one of the two is
    // shown.
    m_viewSlot = new QWidget(this);
    m_viewSlot->setObjectName(QStringLiteral("workspace-browser-view-slot"));
    (new QVBoxLayout(m_viewSlot))->setContentsMargins(0, 0, 0, 0);
    m_unavailable = new QLabel(WebModule::unavailableText(), m_viewSlot);
    m_unavailable->setObjectName(QStringLiteral("workspace-browser-unavailable"));
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setWordWrap(true);
    m_unavailable->setStyleSheet(QStringLiteral("color: %1;").arg(StyleHelper::muted().name()));
    m_unavailable->hide();
    m_viewSlot->layout()->addWidget(m_unavailable);
    column->addWidget(m_viewSlot, 1);

    connect(m_state.get(), &QuestionSolvingWorkspaceState::browserLoadRequested, this, &WorkspaceBrowserView::load);
    sync();
}

WorkspaceBrowserView::~WorkspaceBrowserView()
{
    // The state is shared and may outlive this widget, so its signals are cut first. The web view
    // is deleted here because its handlers use m_state, which would be gone by the time the
    // QWidget destructor deleted the children.
    m_state->disconnect(this);
    delete m_webView.data();
}

void WorkspaceBrowserView::sync()
{
    // The flag and not the pointer tells whether a view was asked for: when none could be made,
    // later syncs of the same entry do not try again. It is set first, so a sync reached while the
    // view is being made does not make another.
    if (m_state->_browserMode && !m_entered) {
        m_entered = true;
        createWebView();
    } else if (!m_state->_browserMode) {
        m_entered = false;
        m_unavailable->hide();
        if (m_webView)
            deleteWebView();
    }

    m_goBack->setEnabled(m_state->_browserCanGoBack);
    m_goForward->setEnabled(m_state->_browserCanGoForward);
    const bool loading = m_state->_browserLoading;
    m_reload->setIcon(loading ? QIcon() : AppIcons::icon(AppIcons::Kind::restart, StyleHelper::text(), 18));
    m_ring->setVisible(loading);
    // Equal text is left alone, because setText moves the cursor to the end. A focused field gets
    // its old position back, limited to the new length: position 12 becomes 8 in a text of 8.
    if (m_address->text() != m_state->_browserUrlText) {
        const int cursor = m_address->cursorPosition();
        m_address->setText(m_state->_browserUrlText);
        if (m_address->hasFocus())
            m_address->setCursorPosition(std::min(cursor, int(m_address->text().size())));
    }
}

void WorkspaceBrowserView::createWebView()
{
    // Without a surface only the notice appears and m_webView stays null, which the toolbar
    // handlers take as nothing to do.
    WebSurface *view = WebModule::instance().createSurface(m_viewSlot);
    if (!view) {
        m_unavailable->show();
        return;
    }
    m_unavailable->hide();
    view->setObjectName(QStringLiteral("workspace-browser-web-view"));
    // Set before the signals are connected and the page is loaded, since the handlers read
    // m_webView.
    m_webView = view;
    m_viewSlot->layout()->addWidget(view);
    connect(view, &WebSurface::loadStarted, this, [this] {
        if (m_webView)
            m_state->_onBrowserLoadStarted(m_webView->url());
    });
    // The end of a load and a changed address report the same three values, but to different
    // methods of the state.
    connect(view, &WebSurface::loadFinished, this, [this] { reportHistory(true); });
    connect(view, &WebSurface::urlChanged, this, [this] { reportHistory(false); });
    connect(view, &WebSurface::navigationBlocked, this,
            [this](const QString &scheme) { m_state->_onBrowserNavigationBlocked(scheme); });
    view->show();
    // A new view loads what the field holds: the automatic address just put
    // there, or what the user typed before leaving browser mode.
    if (const std::optional<QUrl> url = m_state->_normalizeBrowserUrl(trimText(m_state->_browserUrlText)))
        view->load(*url);
}

void WorkspaceBrowserView::deleteWebView()
{
    // Needs a view to be there, which sync checks. The pointer is cleared and the connections are
    // cut first, so nothing the old view still emits reaches the state through this widget.
    WebSurface *view = m_webView;
    m_webView = nullptr;
    view->disconnect(this);
    // The view lives on until the event loop deletes it, so it is taken out of sight now.
    view->hide();
    // Later, so that a signal of the view being handled now finishes first.
    view->deleteLater();
}

void WorkspaceBrowserView::load(const QUrl &url)
{
    // A request outside browser mode is dropped; the view made at the next entry takes its address
    // from the state.
    if (m_webView)
        m_webView->load(url);
}

void WorkspaceBrowserView::reportHistory(bool loadStopped)
{
    if (!m_webView)
        return;
    const QUrl url = m_webView->url();
    if (loadStopped)
        m_state->_onBrowserLoadStopped(url, m_webView->canGoBack(), m_webView->canGoForward());
    else
        m_state->_onBrowserHistoryUpdated(url, m_webView->canGoBack(), m_webView->canGoForward());
}

void WorkspaceBrowserView::openDebugWindow()
{
    // Without a view the click does nothing; the state hears only of a view that could not open
    // its tools.
    if (!m_webView)
        return;
    if (!m_webView->openDevTools())
        m_state->_onBrowserDebugWindowUnavailable();
}

} // namespace zl
