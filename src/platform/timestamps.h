#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zl::timestamps {

// Microseconds since 1970-01-01 UTC. The system clock gives full microsecond
// precision; any other clock (tests) gives its milliseconds * 1000.
qint64 nowMicros(const Clock &clock = Clock::system());

// "2026-12-15T05:55:50.123Z", or "...50.123456Z" when the microseconds are not
// zero: the form of every time stamp in the local files.
QString utcIso(qint64 microsSinceEpoch);
QString utcIso(const QDateTime &time);

// The same form in local time, without a zone mark (the error log).
QString localIso(qint64 microsSinceEpoch);

// Local calendar date as "2026-03-07": unpadded year, two-digit month and day.
QString localDate(const QDateTime &time);

// Reads an ISO-8601 date-time: with or without "Z" or an offset (none means
// local time), with any number of fraction digits (kept to milliseconds).
std::optional<QDateTime> parseIso(const QString &text);

} // namespace zl::timestamps
