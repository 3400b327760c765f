#pragma once

#include <QApplication>

namespace zl {

// The application object. An exception thrown by an event handler (building,
// layout, painting, input) must not unwind through Qt's event loop; it is
// caught here and handed to the error log, and the event counts as handled.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace zl
