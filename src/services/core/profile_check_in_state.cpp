/*
 * Converts the check-in record to and from its JSON object. Writing emits the list as it stands,
 * so the sorting and the dropping of repeats happen on reading.
 */
#include "services/core/profile_check_in_state.h"

#include <algorithm>

namespace zl {

ProfileCheckInState ProfileCheckInState::fromJson(const Json &o)
{
    ProfileCheckInState s;
    const Json &days = json::member(o, "days");
    if (days.is_array()) {
        for (const Json &d : days) {
            // A null element becomes the empty text here, so the test below drops it like a blank.
            const QString text = d.is_null() ? QString() : json::textForm(d);
            if (!text.isEmpty() && !s.days.contains(text))
                s.days.push_back(text);
        }
        std::sort(s.days.begin(), s.days.end());
    }
    s.lastCheckInDate = json::string(o, "last_check_in_date");
    return s;
}

Json ProfileCheckInState::toJson() const
{
    Json list = Json::array();
    for (const QString &d : days)
        list.push_back(json::toStd(d));
    Json o = Json::object();
    o["days"] = std::move(list);
    o["last_check_in_date"] = json::toStd(lastCheckInDate);
    return o;
}

} // namespace zl
