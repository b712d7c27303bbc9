#pragma once
// The look derives every size from the screen's metrics (platform/ScreenMetrics.h).
#include "platform/ScreenMetrics.h"

namespace parlevo::settings {
using platform::heightScale;
using platform::PlatformSettings;
using platform::platformMetrics;
}  // namespace parlevo::settings
