/*
 * Picks one file through a Qt dialog driven as a coroutine, or through an installed override that
 * replaces the dialog. Both the override and the kind last asked for live in function-local
 * statics, so the whole process shares them.
 */
#include "widgets/common/dialog_run.h"
#include "widgets/common/file_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace zl {

namespace {

FilePicker::Override &override()
{
    static FilePicker::Override pick;
    return pick;
}

FilePicker::Kind &lastPickKind()
{
    static FilePicker::Kind kind = FilePicker::Kind::any;
    return kind;
}

} // namespace

FilePicker::Kind FilePicker::lastKind()
{
    return lastPickKind();
}

void FilePicker::setOverride(Override pick)
{
    override() = std::move(pick);
}

QCoro::Task<QString> FilePicker::pickOne(QWidget *parent, Kind kind)
{
    // Recorded ahead of the override branch, which returns early and would otherwise leave the old
    // kind in place.
    lastPickKind() = kind;
    if (override())
        co_return override()();
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(QStringLiteral("选择文件"));
    if (kind == Kind::images)
        dialog->setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    // Shared: the dialog may outlive this frame.
    auto chosen = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &file) { *chosen = file; });
    QCoro::Task<int> showing = runDialog(dialog);
    const bool accepted = co_await std::move(showing) == QDialog::Accepted;
    // The selection signal fills the string; a dialog that is not accepted gives an empty path
    // whatever was selected before.
    co_return accepted ? *chosen : QString();
}

} // namespace zl
