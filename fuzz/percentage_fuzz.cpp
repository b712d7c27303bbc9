// The percentage text from the statistics server.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "statistic/managerAchievements.h"

using namespace parlevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Harness& h = fuzz::harness();
    h.resources.texts = {{"achievements/achievements_Russian",
                          R"({"achievements":{"3":{"title":"t","description":"d"},"7":{"title":"u","description":"e"}}})"}};
    statistic::managerAchievements ma;
    ma.loadAchievFromFile("achievements");
    // Achievements 3 and 7 are loaded first, so the input is applied to a filled list. A
    // std::runtime_error counts as a refusal, and the string is built afterwards either way,
    // including after a rejected update.
    try {
        ma.updateAchievments(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
    }
    (void)ma.buildAchivStr();
    return 0;
}
