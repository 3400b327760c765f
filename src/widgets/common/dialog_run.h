#pragma once

#include <QCoroTask>

class QDialog;
class QWidget;

namespace zl {

// What a press on the window under an open dialog does.
enum class OutsidePress {
    ignored,   // the window under it is blocked, as for any modal dialog
    cancels,   // the dialog closes as with its "取消" (rejected)
};

// Shows a dialog with open(), never exec(): a nested event loop would let a
// page go under a step that is still running. Resumes once the dialog has
// finished and gives its result code. The dialog is deleted on the next
// turn, not on close: deleted on close, it would go before the awaiting step
// resumes and leave that step waiting for ever. Read what is needed from it
// before the next co_await.
// With OutsidePress::cancels a dimmed layer lies over the dialog's parent
// window while it is open; a press on it rejects the dialog.
QCoro::Task<int> runDialog(QDialog *dialog, OutsidePress outside = OutsidePress::ignored);

// The dialog shown through runDialog that lies on top over `widget`'s window
// (a dialog opened from an open dialog counts as lying over it); none when
// there is none. Notices go there, where the user is looking.
QDialog *openDialogOver(const QWidget *widget);

} // namespace zl
