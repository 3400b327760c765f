#pragma once

#include "widgets/common/route_page.h"

#include <QPointer>
#include <QUrl>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace zl {

class CompetitionSpecialWebViewPageState;
class SnackBar;
class WebSurface;
class TimeSource;

// The competition page full-window: the web view under an exit button that
// hides itself and, in demo mode, a hint that goes at the first interaction.
// Pointer input is watched on the view's render child by an event filter,
// never taken from it; nothing covers the page but the two small overlays,
// and neither takes input while hidden.
class CompetitionSpecialWebViewPage : public RoutePage {
    Q_OBJECT
public:
    static constexpr int kExitFadeMs = 200;
    static constexpr int kHintFadeMs = 220;

    CompetitionSpecialWebViewPage(QUrl url, bool demoMode, TimeSource &timers, QWidget *parent = nullptr);
    ~CompetitionSpecialWebViewPage() override;

    CompetitionSpecialWebViewPageState *state() const { return m_state; }
    // Null when the web module cannot be loaded; the page then says so.
    WebSurface *webView() const { return m_view; }
    QLabel *unavailableNotice() const { return m_unavailable; }
    QToolButton *exitButton() const { return m_exit; }
    QLabel *demoHint() const { return m_hint; }
    SnackBar *snackBar() const { return m_snackBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sync();
    void watchRenderChild(QObject *child);
    void place();

    CompetitionSpecialWebViewPageState *m_state;
    WebSurface *m_view;
    QLabel *m_unavailable = nullptr;
    QToolButton *m_exit;
    QLabel *m_hint;
    SnackBar *m_snackBar;
    QGraphicsOpacityEffect *m_exitOpacity;
    QGraphicsOpacityEffect *m_hintOpacity;
    QPropertyAnimation *m_exitFade;
    QPropertyAnimation *m_hintFade;
    bool m_started = false;
};

} // namespace zl
