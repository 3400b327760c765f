#pragma once

#include <QString>

namespace zl {

// The wording of the platform's command guard for the workspace's lines and
// notices.
class WorkspaceGuardReason {
public:
    WorkspaceGuardReason() = delete;

    // The Chinese label of a reason code: trimmed and compared exactly; an
    // unknown code reads with its "_" as blanks, a blank one as "未提供风控理由".
    static QString label(const QString &reason);
    // Control characters shown in caret form (ESC "^[", CR "^M", DEL "^?",
    // C1 as ESC and its 7-bit letter), so that a command cannot move the
    // cursor and draw a harmless text over the one that ran.
    static QString visibleControls(const QString &text);
};

} // namespace zl
