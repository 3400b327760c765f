#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace zl {

// The one way pages ask for a file to send: a modal picker for one file (of
// any type, or pictures only) that opens without a nested event loop. Gives the path, empty when
// cancelled. Tests and previews may install a stand-in.
class FilePicker {
public:
    enum class Kind { any, images };
    using Override = std::function<QString()>;
    static void setOverride(Override pick);
    // Kind::images offers picture files only.
    static QCoro::Task<QString> pickOne(QWidget *parent, Kind kind = Kind::any);
    // What the latest pick offered (seen by tests through a stand-in too).
    static Kind lastKind();
};

} // namespace zl
