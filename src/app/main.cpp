#include "startup/app_entry.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // The web engine is loaded at the first web view, after the application
    // object; it needs this set before that object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return zl::runApplication(argc, argv);
}
