#include "widgets/common/dialog_run.h"

#include "widgets/common/modal_layer.h"

#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <functional>

namespace zl {

namespace {

QList<QPointer<QDialog>> &openDialogs()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

// Lies over the dialog's parent window and takes every press there as a
// dismissal. Input stays with it (ModalLayer), so nothing under the dialog
// is reached while the dialog is open.
class OutsideBarrier : public ModalLayer {
public:
    OutsideBarrier(QWidget *window, std::function<void()> onPress)
        : ModalLayer(window), m_onPress(std::move(onPress))
    {
        setObjectName(QStringLiteral("dialogOutsideBarrier"));
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return ModalLayer::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_onPress)
            m_onPress();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 80));
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

QCoro::Task<int> runDialog(QDialog *dialog, OutsidePress outside)
{
    const QPointer<QDialog> guard(dialog);
    openDialogs().append(guard);
    QPointer<OutsideBarrier> barrier;
    QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (outside == OutsidePress::cancels && window) {
        // The barrier blocks the window instead of Qt's modality, which would
        // drop the press before anything could see it.
        barrier = new OutsideBarrier(window, [guard] {
            if (guard)
                guard->reject();
        });
        QObject::connect(dialog, &QObject::destroyed, barrier, &QObject::deleteLater);
        barrier->show();
        barrier->raise();
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
    } else {
        dialog->open();
    }
    const int result = co_await qCoro(dialog, &QDialog::finished);
    openDialogs().removeAll(guard);
    openDialogs().removeAll(QPointer<QDialog>());
    if (barrier) {
        barrier->hide();
        barrier->deleteLater();
    }
    if (guard)
        guard->deleteLater();
    co_return result;
}

QDialog *openDialogOver(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QWidget *window = widget->window();
    QDialog *top = nullptr;
    // Follows dialogs opened from open dialogs up to the last one.
    for (bool found = true; found;) {
        found = false;
        for (auto it = openDialogs().crbegin(); it != openDialogs().crend(); ++it) {
            QDialog *dialog = it->data();
            if (!dialog || dialog == top || !dialog->isVisible() || !dialog->parentWidget()
                || dialog->parentWidget()->window() != window)
                continue;
            top = dialog;
            window = dialog;
            found = true;
            break;
        }
    }
    return top;
}

} // namespace zl
