/*
 * The notice is a label that floats over its parent and positions itself there. showMessage sets
 * the text, has place size and centre the label, raises it and starts a single-shot timer that
 * hides it again. While the label is visible, an event filter on the parent runs place after each
 * resize, so it stays centred near the bottom edge.
 */
#include "pages/workspace/workspace_snack_bar.h"

#include "pages/workspace/workspace_style.h"
#include "widgets/theme/app_theme.h"

#include <QEvent>
#include <QTimer>

namespace zl {

WorkspaceSnackBar::WorkspaceSnackBar(QWidget *parent) : QLabel(parent), m_hideTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("workspace-snack-bar"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const ColorScheme &s = AppTheme::current().scheme;
    setStyleSheet(QStringLiteral("#workspace-snack-bar { background: %1; color: %2; border-radius: 8px;"
                                 " padding: 10px 16px; }")
                      .arg(WorkspaceStyle::css(s.inverseSurface), WorkspaceStyle::css(s.onInverseSurface)));
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // The parent is used without a check, so it must not be null.
    parent->installEventFilter(this);
    hide();
}

void WorkspaceSnackBar::showMessage(const QString &text)
{
    setText(text);
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a second message gets its full time.
    m_hideTimer->start(kVisibleMs);
}

bool WorkspaceSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void WorkspaceSnackBar::place()
{
    const QWidget *host = parentWidget();
    // A host 1000 wide gives 560 at x = 220; one 400 wide gives 368 at x = 16.
    const int width = qMin(560, host->width() - 32);
    setFixedWidth(qMax(120, width));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - 24);
}

} // namespace zl
