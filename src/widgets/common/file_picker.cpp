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

} // namespace

void FilePicker::setOverride(Override pick)
{
    override() = std::move(pick);
}

QCoro::Task<QString> FilePicker::pickOne(QWidget *parent)
{
    if (override())
        co_return override()();
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(QStringLiteral("选择文件"));
    // Shared: the dialog may outlive this frame.
    auto chosen = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &file) { *chosen = file; });
    QCoro::Task<int> showing = runDialog(dialog);
    const bool accepted = co_await std::move(showing) == QDialog::Accepted;
    co_return accepted ? *chosen : QString();
}

} // namespace zl
