/*
 * Turns a screen height into layout sizes: the height picks a scale, which multiplies fixed base
 * sizes, while the two system bar heights pass through unscaled.
 */
#include "platform/ScreenMetrics.h"

namespace parlevo::platform {

namespace {

// Drops the fraction of a 32-bit product.
int32_t toInt(float v) { return static_cast<int32_t>(v); }

}  // namespace

float heightScale(int32_t height) {
    if (height <= 1000) return 0.7f;
    if (height <= 1800) return 1.0f;
    if (height <= 2500) return 1.3f;
    if (height <= 2800) return 1.7f;
    return 1.8f;
}

PlatformSettings platformMetrics(int32_t height, int32_t statusBar, int32_t navigationBar) {
    const float x = heightScale(height);
    PlatformSettings ps;
    ps.HeightStatusBar = statusBar;
    ps.HeightBottomPanel = navigationBar;
    // At height 2400 the scale is 1.3, so 162.5 is cut to 162 and the text size 41.6 to 41.
    ps.HeightTopPanel = toInt(x * 125);
    ps.FontSizeText = toInt(x * 32);
    ps.FontSizeNavigationBar = toInt(x * 38);
    ps.FontSizeForTime = toInt(x * 22);
    ps.HeightStatuBarImage = toInt(x * 40);
    return ps;
}

}  // namespace parlevo::platform
