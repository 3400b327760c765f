/*
 * Shows a short text at the bottom of a host widget and fades it through an opacity effect.
 * showMessage styles, sizes and places the label, starts the fade in and arms a one-shot timer;
 * its timeout starts the fade out, and the end of that fade hides the label. The label follows the
 * host's size through an event filter.
 */
#include "widgets/common/snack_bar.h"

#include "widgets/common/dialog_run.h"

#include "widgets/theme/color_scheme.h"
#include "widgets/theme/style_helper.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace zl {

namespace {
constexpr int kMaxWidth = 560;
constexpr int kMinWidth = 120;
constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 24;
constexpr int kPaddingX = 18;
constexpr int kPaddingY = 10;
} // namespace

SnackBar::SnackBar(QWidget *host) : QLabel(host)
{
    setObjectName(QStringLiteral("snackBar"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    // Fades in and out both end here; only one that reached zero hides the label.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity->opacity() <= 0.0)
            hide();
    });
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] { fadeTo(0.0); });
    host->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString &text, int visibleMs)
{
    // Under an open dialog the notice would go unseen: the dialog shows it.
    if (QDialog *dialog = openDialogOver(this); dialog && !dialog->isAncestorOf(this)) {
        // Only direct children count, so a notice made here is found again and one deeper in the
        // dialog is not taken. The dialog owns it and deletes it with itself.
        auto *own = dialog->findChild<SnackBar *>(QString(), Qt::FindDirectChildrenOnly);
        if (!own)
            own = new SnackBar(dialog);
        own->showMessage(text, visibleMs);
        return;
    }
    // The colours of the theme shown now, also after a switch since the last message.
    const ColorScheme &s = StyleHelper::scheme();
    setStyleSheet(QStringLiteral("#snackBar { background: %1; color: %2; border-radius: 10px;"
                                 " padding: %3px %4px; }")
                      .arg(StyleHelper::css(s.inverseSurface), StyleHelper::css(s.onInverseSurface))
                      .arg(kPaddingY)
                      .arg(kPaddingX));
    setText(text);
    place();
    show();
    raise();
    fadeTo(1.0);
    // Starting a running timer restarts it, so a second message gets its full stay.
    m_hideTimer->start(visibleMs);
}

int SnackBar::visibleMs() const
{
    return m_hideTimer->interval();
}

void SnackBar::setBottomOffset(int offset)
{
    m_bottomOffset = offset;
    place();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::fadeTo(double opacity)
{
    m_fade->stop();
    // Starting from the opacity reached so far keeps a message that arrives during a fade out from
    // jumping.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void SnackBar::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    // As wide as the text needs, within the host and the limit; longer texts wrap.
    const int limit = std::max(kMinWidth, std::min(kMaxWidth, host->width() - 2 * kSideMargin));
    // A host 400 wide gives a limit of 368, and a text 200 wide asks for 200 + 36 + 2 = 238. The
    // limit never falls below kMinWidth, as std::clamp needs its bounds in order.
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 2 * kPaddingX + 2;
    setFixedWidth(std::clamp(textWidth, kMinWidth, limit));
    adjustSize();
    move((host->width() - width()) / 2, host->height() - m_bottomOffset - height() - kBottomMargin);
}

} // namespace zl
