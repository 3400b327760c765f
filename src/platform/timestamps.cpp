/*
 * Converts between instants and ISO-8601 text. The writers split a microsecond count into whole
 * milliseconds, which QDateTime can hold, and a rest of 0 to 999 that isoText appends as further
 * digits. The reader goes the other way: it brings the accepted spellings into one form and leaves
 * the range checks to Qt.
 */
#include "platform/timestamps.h"

#include "platform/text.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace zl::timestamps {

namespace {

// Rounds down, where "/" rounds towards zero, so that times before 1970 leave a rest that is not
// negative: -1500 / 1000 gives -2, and the rest is -1500 + 2000 = 500.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Years outside 0..9999 get a sign and six digits, as in "+012026" or "-000005".
QString yearText(int year)
{
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
}

QString isoText(const QDateTime &time, int micros)
{
    const QDate d = time.date();
    const QTime t = time.time();
    QString out = yearText(d.year()) + QStringLiteral("-%1-%2T%3:%4:%5.%6")
                                           .arg(d.month(), 2, 10, QLatin1Char('0'))
                                           .arg(d.day(), 2, 10, QLatin1Char('0'))
                                           .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                           .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                           .arg(t.second(), 2, 10, QLatin1Char('0'))
                                           .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // These digits continue the milliseconds: .123 and 456 give .123456, and a rest of 7 must be
    // padded to 007 to keep its place.
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return out;
}

} // namespace

qint64 nowMicros(const Clock &clock)
{
    // Compares addresses, so it is the system clock object itself that takes the finer path, not
    // any clock that behaves like it.
    if (&clock == &Clock::system()) {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    return clock.nowMs() * 1000;
}

QString utcIso(qint64 microsSinceEpoch)
{
    const qint64 ms = floorDiv(microsSinceEpoch, 1000);
    const int micros = int(microsSinceEpoch - ms * 1000);
    return isoText(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), micros) + QLatin1Char('Z');
}

QString utcIso(const QDateTime &time)
{
    // Starts from milliseconds, so the result has exactly three fraction digits.
    return utcIso(time.toMSecsSinceEpoch() * 1000);
}

QString localIso(qint64 microsSinceEpoch)
{
    const qint64 ms = floorDiv(microsSinceEpoch, 1000);
    const int micros = int(microsSinceEpoch - ms * 1000);
    return isoText(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), micros);
}

QString localDate(const QDateTime &time)
{
    // The conversion comes first because the local day can differ from the day in the time's own
    // zone.
    const QDate d = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseIso(const QString &text)
{
    // Qt reads at most milliseconds; longer fractions are cut to three digits
    // first so that microsecond stamps parse too.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*([+-]?\\d{4,6}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}(?::\\d{2})?)(?:[.,](\\d+))?"
        "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        // A plain date is accepted too and means local midnight.
        const QDate dateOnly = QDate::fromString(trimText(text), Qt::ISODate);
        if (dateOnly.isValid())
            return QDateTime(dateOnly, QTime(0, 0), Qt::LocalTime);
        return std::nullopt;
    }
    QString fraction = m.captured(3);
    QString normalised = m.captured(1) + QLatin1Char('T') + m.captured(2);
    if (m.captured(2).size() == 5)
        normalised += QStringLiteral(":00");
    // Padding before the cut gives three digits in each case: "5" becomes "500", "123456" becomes
    // "123", and no fraction becomes "000".
    normalised += QLatin1Char('.') + (fraction + QStringLiteral("000")).left(3);
    QString zone = m.captured(4);
    if (zone == QLatin1String("z"))
        zone = QStringLiteral("Z");
    else if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    const QDateTime parsed = QDateTime::fromString(normalised + zone, Qt::ISODateWithMs);
    // The pattern checks only the shape, so a month of 13 gets this far and is refused here.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace zl::timestamps
