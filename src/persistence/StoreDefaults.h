#pragma once
// Values the conversation store starts from, which its record in the progress file takes for a
// member an older file lacks.
#include <cstdint>

namespace parlevo::persistence {

// The quiet hours in minutes after local midnight: 23:00 until 08:00.
inline constexpr int32_t QuietFromDefault = 23 * 60;
inline constexpr int32_t QuietUntilDefault = 8 * 60;

}  // namespace parlevo::persistence
