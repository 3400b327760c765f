#pragma once

#include <QString>

namespace zl {

// Text that the client writes into a terminal on its own account (the output
// of a command run for the user, the assistant's tool logs, the client's
// notes), made safe to write: SGR colour sequences and line breaks stay, and
// every other control character and escape sequence is shown in caret form
// (ESC as "^[", CR as "^M", BEL as "^G", DEL as "^?", C1 as ESC and its 7-bit
// letter). Such text can then neither move the cursor to draw over a line
// already written nor make the terminal answer into the shell's input.
class TerminalVisibleText {
public:
    TerminalVisibleText() = delete;

    // Longest SGR parameter run kept; a longer one is shown, not obeyed.
    static constexpr qsizetype kMaxSgrParameters = 64;

    // `text` ready for TerminalModel::write: CR LF and LF become CR LF, tabs
    // stay; when an SGR sequence was kept, a reset follows at the end so that
    // its colours do not run on into the next line.
    static QString render(const QString &text);
};

} // namespace zl
