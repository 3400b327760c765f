/*
 * Shows one label and runs Qt's event loop; QApplication must exist before the label.
 */
#include "main/app_entry.h"

#include <QApplication>
#include <QLabel>

namespace zl {
int runApplication(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ZeltoLab"));
    label.show();
    return app.exec();
}
}
