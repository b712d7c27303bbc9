#pragma once
// What the driver holds at start-up before the progress is loaded, for the tests of the progress file.
#include "core/eventQueue.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "driver/StoreRecord.h"
#include "persistence/TypingInfo.h"
#include "scene/Canvas.h"

namespace parlevo::persistence {

// The driver's store, lent to every save and load here.
inline driver::StoreRecord store;

// The store back at the start of a story, the font factor and layout metrics included.
inline void resetStore() {
    driver::CsGlobals::resetAllCsGlobals();
    driver::CsGlobals::FontCoefficient = 1.0f;
    driver::CsGlobals::platformSettings = {};
}

// The story loaded and initialised, its characters appended to the store once, an empty queue and
// typing state.
struct Game {
    explicit Game(platform::Platform& p) : canvas(p), gc(canvas) {
        gc.Load();
        gc.init();
        for (const auto& npc : gc.NPCs()) driver::CsGlobals::names.push_back(npc);
    }
    scene::Canvas canvas;
    core::gameContext gc;
    core::eventQueue events;
    TypingInfo typing;
};

}  // namespace parlevo::persistence
