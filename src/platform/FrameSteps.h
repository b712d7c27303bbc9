#pragma once
// Animations defined per frame of 1/60 s (a step of opacity, of scale, of a pulse) advance by the
// time since the last frame: a display at 144 Hz takes a step every 2 or 3 frames, one at 20 Hz takes
// 3 steps a frame, and a stalled frame catches up. The fraction of a step left over is carried.
#include <cmath>

#include "platform/Scheduler.h"

namespace parlevo::platform {

struct FrameSteps {
    // A frame a hair short of 1/60 s (sums of frame times are not exact) still counts as one.
    static constexpr double Slack = 1e-6;

    // The whole steps that `delta` seconds complete.
    int take(double delta) {
        carry += delta * FrameLoop::FrameRate;
        const double whole = std::floor(carry + Slack);
        if (whole < 1) return 0;
        carry -= whole;
        return static_cast<int>(whole);
    }
    void reset() { carry = 0; }

    // Steps owed, in frames.
    double carry = 0;
};

}  // namespace parlevo::platform
