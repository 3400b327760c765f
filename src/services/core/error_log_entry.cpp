/*
 * Turns an entry's stored microseconds and texts into a local date and a display text.
 */
#include "services/core/error_log_entry.h"

#include "platform/text.h"
#include "platform/timestamps.h"

namespace zl {

QDateTime ErrorLogEntry::time() const
{
    // The division drops what is below a millisecond: 1500999 microseconds become 1500 ms.
    return QDateTime::fromMSecsSinceEpoch(timeMicros / 1000, Qt::LocalTime);
}

QString ErrorLogEntry::toDisplayText() const
{
    QString text = QLatin1Char('[') + timestamps::localIso(timeMicros) + QStringLiteral("][") + source
        + QStringLiteral("] ") + message;
    if (stack && !isBlank(*stack))
        text += QLatin1Char('\n') + *stack;
    return text;
}

} // namespace zl
