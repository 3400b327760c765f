#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace zl {

// The one way pages ask for a file to send: a modal picker for one file of
// any type that opens without a nested event loop. Gives the path, empty when
// cancelled. Tests and previews may install a stand-in.
class FilePicker {
public:
    using Override = std::function<QString()>;
    static void setOverride(Override pick);
    static QCoro::Task<QString> pickOne(QWidget *parent);
};

} // namespace zl
