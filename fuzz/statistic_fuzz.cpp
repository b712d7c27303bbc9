// A statistics file as found in the data folder: plain, or (first byte odd) encrypted as the game writes it.
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "platform/cryptor.h"
#include "scene/Canvas.h"
#include "statistic/statistic.h"

using namespace parlevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Harness& h = fuzz::harness();
    h.clearData();
    h.resources.texts = {{"achievements/achievements_Russian",
                          R"({"achievements":{"3":{"title":"t","description":"d","IDPrevious":2}}})"}};
    std::string text;
    if (size > 0) {
        text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (data[0] & 1) text = platform::cryptor::encrypt(text);
    }
    std::ofstream(h.data / "statistic.json", std::ios::binary) << text;
    scene::Canvas canvas(h.services);
    statistic::statistic st(&canvas);
    st.init();
    st.addStateID(3);
    st.checkCurrentAchiev(3);
    st.deleteTrackDuplicates();
    st.saveStatistic();
    (void)st.getReachedAchiev();
    return 0;
}
