/*
 * Covers the parent window with a dimmed layer and keeps a panel placed on it. A subclass fills
 * the panel's column and calls openOverlay(); from then on the event filter follows the window's
 * size and places the panel again. Outside presses and Escape lead to closeOverlay(), which hides
 * the layer, emits closed() and deletes it later.
 */
#include "pages/question_bank/question_bank_overlay.h"

#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zl {

QuestionBankOverlay::QuestionBankOverlay(QWidget *host, Placement placement, QWidget *parent)
    : ModalLayer(parent ? parent : (host ? host->window() : nullptr)), m_placement(placement)
{
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("qbOverlayPanel"));
    const QString radius = placement == Placement::bottom
        ? QStringLiteral("border-top-left-radius: 20px; border-top-right-radius: 20px; border-bottom: none;")
        : QStringLiteral("border-radius: 16px;");
    m_panel->setStyleSheet(QStringLiteral("#qbOverlayPanel { background: %1; border: 1px solid %2; %3 }")
                               .arg(StyleHelper::css(StyleHelper::surface()),
                                    StyleHelper::css(StyleHelper::border()), radius));
    m_column = new QVBoxLayout(m_panel);
    m_column->setContentsMargins(24, 20, 24, 20);
    m_column->setSpacing(10);
    m_snackBar = new SnackBar(this);
    // The layer is a child of the window and gets no resize of its own when the window changes, so
    // it watches the window's events.
    if (QWidget *window = parentWidget())
        window->installEventFilter(this);
}

void QuestionBankOverlay::openOverlay()
{
    place();
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent().
    setFocus(Qt::OtherFocusReason);
}

void QuestionBankOverlay::setPanelWidth(int width)
{
    m_width = width;
    place();
}

void QuestionBankOverlay::closeOverlay()
{
    if (m_closed)
        return;
    // Set before the signal, so a handler of closed() that calls closeOverlay() again returns at
    // once and the signal is emitted a single time.
    m_closed = true;
    hide();
    emit closed();
    QTimer::singleShot(kDisposeDelayMs, this, &QObject::deleteLater);
}

void QuestionBankOverlay::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // Brings the column up to date with widgets added since the last pass, so the height read
    // below fits the present content.
    m_panel->layout()->activate();
    if (m_placement == Placement::centered) {
        // At least 16 stays free on either side and 24 above and below: with the default width of
        // 760, a window 600 wide gives a panel of 568.
        const int width = qMin(m_width, window->width() - 32);
        const int hint = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->heightForWidth(width)
                                                                : m_panel->sizeHint().height();
        const int height = qMin(hint, window->height() - 48);
        m_panel->setGeometry((window->width() - width) / 2, (window->height() - height) / 2, width, height);
        return;
    }
    const int width = qMin(window->width(), 960);
    // 78 % of the height, kept between 360 and 720.
    const int height = qMin(window->height(), qBound(360, int(window->height() * 0.78), 720));
    // The sheet sits on the bottom edge and does not use m_width. A window 800 high gives 624, one
    // 1000 high stops at 720, and one 300 high gives 300, because the outer qMin wins over the
    // lower limit.
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

bool QuestionBankOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closed) {
        // Runs first so that a subclass can adapt its content before place() measures it.
        windowMetricsChanged();
        place();
    }
    return ModalLayer::eventFilter(watched, event);
}

void QuestionBankOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_held && !m_panel->geometry().contains(event->position().toPoint()))
        closeOverlay();
    // Accepted even when nothing closes, so the press does not travel on to the page below.
    event->accept();
}

void QuestionBankOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_held)
            closeOverlay();
        event->accept();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void QuestionBankOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace zl
