/*
 * Holds two views in one place and shows one of them, moving the incoming view with a single
 * animation whose value runs from 0 to 1. setBrowserMode swaps the views and starts the animation,
 * and place turns its value into geometry and opacity. There is no layout, so resizeEvent has to
 * call place as well.
 */
#include "pages/workspace/workspace_mode_switcher.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace zl {

WorkspaceModeSwitcher::WorkspaceModeSwitcher(QWidget *mainView, QWidget *browserView, QWidget *parent)
    : QWidget(parent), m_main(mainView), m_browser(browserView), m_animation(new QVariantAnimation(this))
{
    m_main->setParent(this);
    m_browser->setParent(this);
    m_main->show();
    m_browser->hide();
    m_animation->setDuration(kSwitchMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The effect costs on every paint; it is there only while switching.
        if (QWidget *view = current())
            view->setGraphicsEffect(nullptr);
        place(1.0);
    });
}

void WorkspaceModeSwitcher::setBrowserMode(bool on, bool animate)
{
    if (on == m_browserMode)
        return;
    // Set before current() is asked, which then names the incoming view.
    m_browserMode = on;
    m_animation->stop();
    QWidget *incoming = current();
    QWidget *outgoing = on ? m_main : m_browser;
    if (outgoing) {
        // An interrupted animation does not emit finished, so an effect left from its fade is
        // removed here.
        outgoing->setGraphicsEffect(nullptr);
        outgoing->hide();
    }
    if (!incoming)
        return;
    incoming->show();
    incoming->raise();
    if (!animate || !isVisible()) {
        incoming->setGraphicsEffect(nullptr);
        place(1.0);
        return;
    }
    incoming->setGraphicsEffect(new QGraphicsOpacityEffect(incoming));
    place(0.0);
    m_animation->start();
}

void WorkspaceModeSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize during the switch keeps the progress reached, so the slide goes on instead of
    // snapping to its end.
    place(m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble() : 1.0);
}

void WorkspaceModeSwitcher::place(double progress)
{
    for (QWidget *view : {m_main.data(), m_browser.data()}) {
        // The views are held by QPointer and read as null once destroyed elsewhere.
        if (!view)
            continue;
        const bool coming = view == current();
        // In a width of 1000 the incoming view starts 30 pixels to the right, stands at 15 at
        // progress 0.5 and ends at 0.
        const int offset = coming ? qRound((1.0 - progress) * 0.03 * width()) : 0;
        view->setGeometry(offset, 0, width(), height());
        if (coming) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect()))
                effect->setOpacity(progress);
        }
    }
}

} // namespace zl
