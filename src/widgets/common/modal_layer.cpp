#include "widgets/common/modal_layer.h"

#include <QApplication>
#include <QEvent>
#include <QList>

#include <algorithm>

namespace zl {

namespace {

QList<ModalLayer *> &allLayers()
{
    static QList<ModalLayer *> layers;
    return layers;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

// Whether `a` is drawn above `b`: inside it, or after it among the children
// of their nearest common ancestor (raise() moves a widget to the end).
bool liesAbove(const QWidget *a, const QWidget *b)
{
    if (b->isAncestorOf(a))
        return true;
    if (a->isAncestorOf(b))
        return false;
    for (const QWidget *pa = a; pa->parentWidget(); pa = pa->parentWidget()) {
        for (const QWidget *pb = b; pb->parentWidget(); pb = pb->parentWidget()) {
            if (pb->parentWidget() == pa->parentWidget()) {
                const QObjectList &siblings = pa->parentWidget()->children();
                return siblings.indexOf(const_cast<QWidget *>(pa)) > siblings.indexOf(const_cast<QWidget *>(pb));
            }
        }
    }
    return false;
}

bool takesTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisible() && widget->isEnabled()
        && !widget->focusProxy();
}

bool canHoldFocus(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

} // namespace

ModalLayer::ModalLayer(QWidget *parent) : QWidget(parent)
{
    allLayers().append(this);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        onFocusChanged(now);
    });
}

ModalLayer::~ModalLayer()
{
    // The widget part still changes the focus while it goes; this part is gone by then.
    disconnect(m_focusWatch);
    allLayers().removeAll(this);
}

bool ModalLayer::holdsInput() const
{
    if (!isVisible())
        return false;
    const QWidget *win = window();
    return std::none_of(allLayers().cbegin(), allLayers().cend(), [&](const ModalLayer *other) {
        return other != this && other->isVisible() && other->window() == win && liesAbove(other, this);
    });
}

bool ModalLayer::contains(const QWidget *widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

bool ModalLayer::event(QEvent *event)
{
    if (isInput(event->type())) {
        // The layer and its own handlers see it; the widgets beneath and the
        // parent do not.
        QWidget::event(event);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool ModalLayer::focusNextPrevChild(bool next)
{
    // Hiding moves the focus on through here too; then the window's rule applies.
    if (!holdsInput())
        return QWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // The layer and its widgets in the order of the window's focus chain.
    QList<QWidget *> inside;
    QWidget *w = this;
    do {
        if (contains(w))
            inside.append(w);
        w = w->nextInFocusChain();
    } while (w && w != this);
    QWidget *current = window()->focusWidget();
    const qsizetype n = inside.size();
    const qsizetype at = std::max<qsizetype>(0, inside.indexOf(current));
    for (qsizetype step = 1; step < n; ++step) {
        QWidget *candidate = inside.at((next ? at + step : at + n - step) % n);
        if (candidate != this && takesTabFocus(candidate)) {
            candidate->setFocus(reason);
            return true;
        }
    }
    // Nothing else to go to: the focus stays in the layer.
    if (!contains(current))
        setFocus(reason);
    return true;
}

void ModalLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!holdsInput())
        return;
    QWidget *focused = window()->focusWidget();
    if (contains(focused))
        return;
    if (focused)
        m_returnFocus = returnTargetFor(focused);
    pullFocusBack();
}

void ModalLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only when the layer itself goes, not when its window hides.
    if (!isHidden() || !contains(window()->focusWidget()))
        return;
    if (canHoldFocus(m_returnFocus))
        m_returnFocus->setFocus(Qt::OtherFocusReason);
}

void ModalLayer::onFocusChanged(QWidget *now)
{
    if (!now || !holdsInput())
        return;
    if (contains(now)) {
        m_lastInside = now;
        return;
    }
    // Other windows (dialogs, pop-ups) keep what they take.
    if (now->window() != window())
        return;
    m_returnFocus = returnTargetFor(now);
    pullFocusBack();
}

void ModalLayer::pullFocusBack()
{
    QWidget *target = canHoldFocus(m_lastInside) && contains(m_lastInside) ? m_lastInside.data() : this;
    target->setFocus(Qt::OtherFocusReason);
}

QWidget *ModalLayer::returnTargetFor(QWidget *widget) const
{
    // Focus taken from a layer beneath goes back to where that layer would return it.
    for (const ModalLayer *other : allLayers()) {
        if (other != this && other->contains(widget))
            return other->m_returnFocus;
    }
    return widget;
}

} // namespace zl
