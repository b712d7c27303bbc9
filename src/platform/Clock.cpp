/*
 * Gives the system clock's time as a DateTime by adding the 100-nanosecond ticks since the Unix
 * epoch to UnixEpochTicks.
 */
#include "platform/Clock.h"

#include <chrono>

namespace parlevo::platform {

DateTime SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(since);
    return DateTime::fromTicks(DateTime::UnixEpochTicks + ticks.count());
}

}  // namespace parlevo::platform
