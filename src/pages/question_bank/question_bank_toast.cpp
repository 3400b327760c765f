/*
 * Shows a passing message over the parent widget. showMessage() fades the label in and starts a
 * timer, whose timeout fades it out through the same animation. An event filter on the parent,
 * which must not be null, repositions the label on resize.
 */
#include "pages/question_bank/question_bank_toast.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace zl {

QuestionBankToast::QuestionBankToast(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("qbToast"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("#qbToast { background: rgba(32,34,40,230); color: white;"
                                 " border-radius: 10px; padding: 10px 18px; }"));
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(180);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        m_fade->stop();
        // Starting from the present opacity lets a fade reverse midway without a jump.
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    });
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // Both fades end here; only the one out reaches 0 and hides the label.
        if (m_opacity->opacity() <= 0.0)
            hide();
    });
    parent->installEventFilter(this);
    hide();
}

void QuestionBankToast::showMessage(const QString &text, int visibleMs)
{
    setText(text);
    place();
    show();
    raise();
    m_fade->stop();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(1.0);
    m_fade->start();
    // Restarts a running timer, so a new message gets its full time.
    m_hideTimer->start(visibleMs);
}

void QuestionBankToast::setBottomOffset(int offset)
{
    m_bottomOffset = offset;
    place();
}

bool QuestionBankToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void QuestionBankToast::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Kept between 120 and 480: a parent 400 wide gives 368.
    const int width = qMin(480, host->width() - 32);
    setFixedWidth(qMax(120, width));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - m_bottomOffset - height() - 20);
}

} // namespace zl
