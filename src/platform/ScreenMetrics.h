#pragma once
// The pixel metrics every screen and template size is derived from, from the device's screen. The
// store keeps them (they are part of the progress file) and the look derives every size from them.
#include <cstdint>

namespace parlevo::platform {

struct PlatformSettings {
    int32_t FontSizeText = 0;
    int32_t FontSizeNavigationBar = 0;
    int32_t FontSizeForTime = 0;
    int32_t HeightStatusBar = 0;
    int32_t HeightTopPanel = 0;
    int32_t HeightBottomPanel = 0;
    int32_t HeightStatuBarImage = 0;

    template <class V>
    void fields(V& v) {
        v("FontSizeText", FontSizeText);
        v("FontSizeNavigationBar", FontSizeNavigationBar);
        v("FontSizeForTime", FontSizeForTime);
        v("HeightStatusBar", HeightStatusBar);
        v("HeightTopPanel", HeightTopPanel);
        v("HeightBottomPanel", HeightBottomPanel);
        v("HeightStatuBarImage", HeightStatuBarImage);
    }

    bool operator==(const PlatformSettings&) const = default;
};

// The scale of header and fonts by the screen height: 0.7 up to 1000 pixels, 1.0 to 1800, 1.3 to
// 2500, 1.7 to 2800, 1.8 above.
float heightScale(int32_t height);

// The seven metrics every size derives from.
PlatformSettings platformMetrics(int32_t height, int32_t statusBar, int32_t navigationBar);

}  // namespace parlevo::platform
