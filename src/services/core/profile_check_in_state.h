#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// The days of the daily check-in ("checkin.json"); days are local dates like
// "2026-03-07", unique and sorted ascending.
struct ProfileCheckInState {
    QStringList days{};
    QString lastCheckInDate{};

    bool hasCheckedIn(const QString &date) const { return days.contains(date); }
    int totalDays() const { return int(days.size()); }

    // "days" is read leniently (each element's text form, blanks and repeats
    // dropped, sorted); "last_check_in_date" must be a string or null, else
    // throws JsonTypeError.
    static ProfileCheckInState fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const ProfileCheckInState &) const = default;
};

} // namespace zl
