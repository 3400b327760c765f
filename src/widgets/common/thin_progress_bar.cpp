/*
 * Draws a progress bar once through the style and repaints it from the kept picture. paintEvent
 * builds a key from the bar's size, scale, palette, range, value and style, and asks the shared
 * pictures for a drawing only when that key changed or no picture is held.
 */
#include "widgets/common/thin_progress_bar.h"

#include "widgets/common/shared_pictures.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace zl {

ThinProgressBar::ThinProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // Equal minimum and maximum of zero make QProgressBar show itself as busy.
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(kHeight);
}

QString ThinProgressBar::look() const
{
    return QStringLiteral("thinbar|%1x%2@%3|%4|%5|%6|%7|%8|%9")
        .arg(width())
        .arg(height())
        .arg(devicePixelRatioF())
        .arg(palette().cacheKey())
        .arg(minimum())
        .arg(maximum())
        .arg(value())
        .arg(isEnabled())
        .arg(quintptr(style()));
}

bool ThinProgressBar::event(QEvent *event)
{
    // Left unaccepted, the style's animation stops itself.
    if (event->type() == QEvent::StyleAnimationUpdate) {
        event->ignore();
        return true;
    }
    return QProgressBar::event(event);
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    // An empty size gives a null picture, which has nothing to paint on and would not be kept.
    if (size().isEmpty())
        return;
    QString now = look();
    if (m_picture.isNull() || now != m_drawn) {
        m_picture = sharedpictures::drawn(now, size(), devicePixelRatioF(), [this](QPainter &painter) {
            QStyleOptionProgressBar option;
            initStyleOption(&option);
            style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
        });
        m_drawn = std::move(now);
    }
    QPainter(this).drawImage(QPointF(0, 0), m_picture);
}

} // namespace zl
