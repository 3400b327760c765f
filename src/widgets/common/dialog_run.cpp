#include "widgets/common/dialog_run.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

namespace zl {

QCoro::Task<int> runDialog(QDialog *dialog)
{
    const QPointer<QDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return result;
}

} // namespace zl
