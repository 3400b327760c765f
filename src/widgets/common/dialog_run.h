#pragma once

#include <QCoroTask>

class QDialog;

namespace zl {

// Shows a dialog with open(), never exec(): a nested event loop would let a
// page go under a step that is still running. Resumes once the dialog has
// finished and gives its result code. The dialog is deleted on the next
// turn, not on close: deleted on close, it would go before the awaiting step
// resumes and leave that step waiting for ever. Read what is needed from it
// before the next co_await.
QCoro::Task<int> runDialog(QDialog *dialog);

} // namespace zl
