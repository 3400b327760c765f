#pragma once

#include <QString>

class QWidget;

namespace zl {

// Outside text (platform fields, other users' names and files, the AI's
// output) for the places where Qt would read it as more than text. A tooltip
// that looks like markup is guessed to be rich text, and rich text loads
// images, also from local paths; a window title reads "[*]" as the modified
// mark; a button or menu text reads "&" as a shortcut. Labels take outside
// text through StyleHelper::plainLabel (Qt::PlainText).
struct PlainText {
    // A tooltip that shows `text` exactly, line breaks and blanks kept; an
    // empty text gives an empty tooltip (none shown).
    static QString toolTip(const QString &text);
    static void setToolTip(QWidget *widget, const QString &text);
    // A window title that shows `text` exactly.
    static QString windowTitle(const QString &text);
    static void setWindowTitle(QWidget *widget, const QString &text);
    // A button or action text that shows `text` exactly, with no shortcut.
    static QString buttonText(const QString &text);
};

} // namespace zl
