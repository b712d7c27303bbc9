/*
 * Holds the pixel sizes, which start at zero and can be visited by name or compared as a whole.
 */
#pragma once
// The pixel metrics every screen and template size is derived from.
#include <cstdint>

namespace parlevo::settings {

struct PlatformSettings {
    int32_t FontSizeText = 0;
    int32_t FontSizeNavigationBar = 0;
    int32_t FontSizeForTime = 0;
    int32_t HeightStatusBar = 0;
    int32_t HeightTopPanel = 0;
    int32_t HeightBottomPanel = 0;
    int32_t HeightStatuBarImage = 0;

    // Calls v with each field's name and a reference it may write to. A new field needs a line
    // here too, or visitors miss it while operator== still compares it.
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

}  // namespace parlevo::settings
