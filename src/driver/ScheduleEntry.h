#pragma once
// The notifications the driver plans at a pause, in the record the progress file keeps of them.
#include "persistence/ScheduleEntry.h"

namespace parlevo::driver {
using persistence::ScheduleEntry;
}  // namespace parlevo::driver
