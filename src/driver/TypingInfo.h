#pragma once
// The driver's typing indicators, kept in the record the progress file saves as it is.
#include "persistence/TypingInfo.h"

namespace parlevo::driver {
using persistence::TypingInfo;
}  // namespace parlevo::driver
