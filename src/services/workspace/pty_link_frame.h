#pragma once

#include <QString>

namespace zl {

// One text message of the PTY link, read as what the workspace does with it.
// Messages hold one JSON object each; anything else is shell output that the
// platform sent without a frame and is shown as it came.
struct PtyLinkFrame {
    enum class Kind {
        none,     // empty, or a frame of a type the link does not know
        ready,    // the shell is ready for input
        output,   // `text`: shell output, exactly as received
        exit,     // `text`: the exit status ("0" when not given)
        error,    // `text`: the platform's error ("unknown" when not given)
        raw,      // `text`: a message that is not a JSON object, as received
    };

    Kind kind = Kind::none;
    QString text;

    static PtyLinkFrame decode(const QString &message);
    // {"type":"input","data":...}, keys in that order.
    static QString encodeInput(const QString &data);

    bool operator==(const PtyLinkFrame &) const = default;
};

} // namespace zl
