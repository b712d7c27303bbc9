#pragma once
// What the engine needs to know of the delivery that runs it: the player's typing speed, whether the
// fast mode is on, and which threads are being delivered right now. The engine owns the record and
// reads only it; the driver, which knows these things, keeps it current (its store names them too).
#include <cstdint>
#include <vector>

#include "platform/Changed.h"

namespace parlevo::core {

struct Pace {
    // The player's typing-speed setting, 0.25 .. 0.7; the settings screen shows it.
    platform::Watched<float> typingSpeed{0.5f};
    // The story's long pauses take eventState::FastPause seconds.
    bool fastMode = false;
    // Threads whose event is being delivered; the queue holds back their further events.
    std::vector<int32_t> busyThreads;
};

// The one record of the process (the game runs one story at a time, on the main thread).
inline Pace& pace() {
    static Pace p;
    return p;
}

}  // namespace parlevo::core
