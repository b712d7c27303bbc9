// A thread file as it could come from a story author: loaded, checked, and played through one pass.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "platform/Json.h"
#include "scene/Canvas.h"

using namespace parlevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Harness& h = fuzz::harness();
    h.clearData();
    h.resources.texts = {
        {"gc_Russian", R"({"Lang":"Russian","NPCs":[{"mName":"A","mId":1}]})"},
        {"achievements/achievements_Russian",
         R"({"achievements":{"3":{"title":"t","description":"d","IDPrevious":2}}})"},
        {"story/00", std::string(reinterpret_cast<const char*>(data), size)},
    };
    driver::CsGlobals::resetCsGlobals();
    scene::Canvas canvas(h.services);
    core::gameContext gc(canvas);
    try {
        gc.Load();
    } catch (const core::StoryError&) {
        return 0;
    } catch (const platform::json::Error&) {
        return 0;
    }
    gc.init();
    core::eventQueue eq(&canvas);
    gc.startGame(eq);
    // Answer whatever is asked, a few times.
    for (int round = 0; round < 3 && !eq.Queue().empty(); ++round) {
        const auto& last = eq.Queue().back();
        if (last.Choices->empty()) break;
        gc.continueGame(last.Choices->begin()->second, last.Th, eq);
    }
    return 0;
}
