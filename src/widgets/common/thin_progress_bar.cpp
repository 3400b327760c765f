#include "widgets/common/thin_progress_bar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace zl {

ThinProgressBar::ThinProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(kHeight);
}

ThinProgressBar::Look ThinProgressBar::look() const
{
    return Look{size(), devicePixelRatioF(), palette().cacheKey(), minimum(), maximum(), value(), isEnabled()};
}

bool ThinProgressBar::event(QEvent *event)
{
    // Left unaccepted, the style's animation stops itself.
    if (event->type() == QEvent::StyleAnimationUpdate) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::StyleChange)
        m_picture = QPixmap();
    return QProgressBar::event(event);
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    const Look now = look();
    if (m_picture.isNull() || !(now == m_drawn)) {
        m_drawn = now;
        m_picture = QPixmap((QSizeF(now.size) * now.ratio).toSize());
        m_picture.setDevicePixelRatio(now.ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

} // namespace zl
