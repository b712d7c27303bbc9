#pragma once
// One local notification planned when the game is paused, as the progress file records it.
#include <string>

#include "platform/DateTime.h"
#include "platform/Json.h"

namespace parlevo::persistence {

struct ScheduleEntry {
    std::string Title;
    std::string Text;
    // Icon resources of the application package.
    std::string SmallIcon;
    std::string LargeIcon;
    // When the notification is shown; an instant, written in UTC.
    platform::DateTime FireTime;

    bool operator==(const ScheduleEntry&) const = default;
};

}  // namespace parlevo::persistence

namespace parlevo::platform::json {

// The progress file keeps only the text and the fire time of a planned notification, and the
// game never reads them back: there is no reader.
template <>
struct Codec<persistence::ScheduleEntry> {
    static void write(Writer& w, const persistence::ScheduleEntry& e) {
        w.startObject();
        w.key("Text");
        w.string(e.Text);
        w.key("FireTime");
        w.string(e.FireTime.toIsoUtc());
        w.endObject();
    }
};

}  // namespace parlevo::platform::json
