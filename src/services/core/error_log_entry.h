#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zl {

// One caught error; fixed at creation.
struct ErrorLogEntry {
    qint64 timeMicros = 0;            // when it was added, microseconds since the epoch
    QString source{};                   // fixed label of the channel that caught it
    QString message{};
    std::optional<QString> stack{};

    QDateTime time() const;           // local time
    // "[<local ISO time>][<source>] <message>", then "\n" + stack when the
    // stack is not blank.
    QString toDisplayText() const;

    bool operator==(const ErrorLogEntry &) const = default;
};

} // namespace zl
