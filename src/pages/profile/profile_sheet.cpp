/*
 * Covers the window with a dimmed layer and keeps a panel at its bottom edge, which callers fill
 * through body() before calling open(). An event filter on the window has place() recompute the
 * geometry at each resize. Every way of closing ends in closeSheet(), which reports once and then
 * schedules the deletion, so a sheet cannot be reused.
 */
#include "pages/profile/profile_sheet.h"

#include "widgets/theme/style_helper.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zl {

ProfileSheet::ProfileSheet(QWidget *host, double heightShare, const QString &title)
    : ModalLayer(host ? host->window() : nullptr), m_share(heightShare)
{
    setObjectName(QStringLiteral("profileSheet"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("profileSheetPanel"));
    m_panel->setStyleSheet(QStringLiteral("#profileSheetPanel { background: %1; border: 1px solid %2;"
                                          " border-top-left-radius: 20px; border-top-right-radius: 20px;"
                                          " border-bottom: none; }")
                                   .arg(StyleHelper::css(StyleHelper::surface()),
                                        StyleHelper::css(StyleHelper::border())));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(10);
    QLabel *heading = StyleHelper::title(title);
    heading->setObjectName(QStringLiteral("profileSheetTitle"));
    column->addWidget(heading);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    // A child widget does not follow its parent's size by itself. Without a host there is no
    // window, and place() does nothing.
    if (QWidget *window = parentWidget())
        window->installEventFilter(this);
    hide();
}

void ProfileSheet::open()
{
    place();
    show();
    raise();
    // Escape arrives as a key event, which needs the focus here.
    setFocus(Qt::OtherFocusReason);
}

void ProfileSheet::closeSheet()
{
    if (m_closed)
        return;
    // Set before the signal, so a listener that calls closeSheet() again returns at once.
    m_closed = true;
    hide();
    emit closed();
    deleteLater();
}

void ProfileSheet::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // A 1280 x 800 window with share 0.72 gives a 960 x 576 panel at x 160, y 224.
    const int width = qMin(window->width(), 960);
    const int height = int(window->height() * m_share);
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

bool ProfileSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closed)
        place();
    return ModalLayer::eventFilter(watched, event);
}

void ProfileSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        closeSheet();
    // Accepted in either case, so the press does not travel on to the window.
    event->accept();
}

void ProfileSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeSheet();
        event->accept();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void ProfileSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace zl
