// A progress file as found in the data folder: plain, or (first byte odd) encrypted as the game
// writes it. Loaded over a small story, then saved again and played one pass.
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "driver/TypingInfo.h"
#include "platform/cryptor.h"
#include "persistence/progressSaving.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "driver/StoreRecord.h"

using namespace parlevo;

namespace {

// The driver's store, lent to every load and save here.
driver::StoreRecord store;
constexpr const char* Thread = R"({"MID":0,"MCurrentState":1,"StartState":[0],"MIDToIState":{
"1":{"$type":"core.stateDialogue, parlevo","origin":1,"MID":1,"MNextStates":[2],"MPhrases":[{"MPhrase":"a"}]},
"2":{"$type":"core.stateChoice, parlevo","origin":1,"MID":2,"MNextStates":[1,3],
     "MChoices":[{"MID":0,"MText":"x"},{"MID":1,"MText":"y"}],"MTitle":"?"},
"3":{"$type":"core.stateWait, parlevo","origin":1,"MID":3,"MNextStates":[null],"MEndThread":true,"MDelay":5}}})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Harness& h = fuzz::harness();
    h.clearData();
    h.resources.texts = {
        {"gc_Russian", R"({"Lang":"Russian","NPCs":[{"mName":"A","mId":1}]})"},
        {"achievements/achievements_Russian", R"({"achievements":{"3":{"title":"t","description":"d"}}})"},
        {"story/00", Thread},
    };
    std::string text;
    if (size > 0) {
        text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (data[0] & 1) text = platform::cryptor::encrypt(text);
    }
    std::ofstream(h.data / "Progress.json", std::ios::binary) << text;
    driver::CsGlobals::resetAllCsGlobals();
    scene::Canvas canvas(h.services);
    core::gameContext gc(canvas);
    gc.Load();
    gc.init();
    core::eventQueue eq(&canvas);
    driver::TypingInfo typing;
    persistence::progressSaving ps;
    if (ps.load(store, eq, gc, typing)) {
        ps.save(store, eq, gc, typing, "Progress", {});
        eq.recalculateTime();
        if (driver::CsGlobals::fastMode) eq.bringForward(platform::now());
        try {
            gc.startGame(eq);
        } catch (const core::StoryError&) {
            // A stored position the story does not have stops the pass with a message.
        }
        while (eq.popEvent()) {
        }
    }
    driver::CsGlobals::resetAllCsGlobals();
    return 0;
}
