#pragma once

#include <QFlags>

namespace zl {

// Keys that are not characters; the model encodes them for the program
// (cursor keys follow the application cursor mode, and so on).
enum class TerminalKey {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum class TerminalModifier {
    None = 0,
    Shift = 1,
    Alt = 2,
    Ctrl = 4,
};
Q_DECLARE_FLAGS(TerminalModifiers, TerminalModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(TerminalModifiers)

} // namespace zl
