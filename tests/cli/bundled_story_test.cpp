// The story the game ships: clean for the lint, and played to its ends by the autoplayer.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "Run.h"
#include "StoryTools.h"
#include "driver/CsGlobals.h"
#include "core/gameContext.h"
#include "platform/Json.h"
#include "scene/Canvas.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace {

using parlevo::testing::sourceDir;

std::filesystem::path assets() { return sourceDir() / "assets"; }

TEST(BundledStory, LintFindsNoError) {
    std::ostringstream out, err;
    EXPECT_EQ(parlevo::cli::lintStory(assets(), out, err), 0) << out.str() << err.str();
    EXPECT_EQ(out.str().find("error:"), std::string::npos) << out.str();
}

// The states that end the game, and the track a finished run left in its statistics file.
struct Endings {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    std::set<int> states;
    Endings() {
        parlevo::core::gameContext gc(canvas);
        gc.Load();
        for (const auto& th : gc.Threads())
            for (const auto& [key, s] : th.MIDToIState())
                if (dynamic_cast<const parlevo::core::AState&>(*s).isEndGame()) states.insert(static_cast<int>(s->getID()));
    }
    std::vector<int32_t> track(const std::filesystem::path& data) {
        parlevo::platform::DesktopDevice device(data);
        parlevo::platform::Platform services = p.services;
        services.device = &device;
        parlevo::platform::ScopedPlatform scope(services);
        parlevo::statistic::statistic st(&canvas);
        st.init();
        return st.Track();
    }
};

TEST(BundledStory, AutoplayEndsWithoutErrorsAndReachesEveryEndingAndAchievement) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    Endings endings;
    ASSERT_GE(endings.states.size(), 2u);
    std::set<int> endingsReached;
    std::set<int> all;
    parlevo::statistic::managerAchievements definitions;
    definitions.loadAchievFromFile("achievements");
    for (const auto& [key, a] : definitions.Achievements()) all.insert(key);
    ASSERT_GE(all.size(), 10u);
    std::set<int> reached;
    const std::regex achievement(R"("event":"achievement","id":(\d+))");
    int runs = 0;
    for (uint64_t seed = 1; seed <= 40 && (reached != all || endingsReached != endings.states); ++seed, ++runs) {
        parlevo::testing::TempDir data;
        parlevo::cli::RunOptions o;
        o.assets = assets();
        o.data = data.path();
        o.start = parlevo::platform::DateTime::parse("2024-03-15T09:00:00+03:00");
        o.seed = seed;
        std::istringstream script("autoplay " + std::to_string(seed) + " 604800\n");
        std::ostringstream out;
        ASSERT_EQ(parlevo::cli::runScript(o, script, out), 0) << "seed " << seed;
        const std::string played = out.str();
        EXPECT_NE(played.find("\"event\":\"end\""), std::string::npos) << "seed " << seed;
        EXPECT_EQ(played.find("\"event\":\"error\""), std::string::npos) << "seed " << seed;
        for (std::sregex_iterator it(played.begin(), played.end(), achievement), end; it != end; ++it)
            reached.insert(std::stoi((*it)[1]));
        parlevo::driver::CsGlobals::resetCsGlobals();
        for (int32_t id : endings.track(data.path()))
            if (endings.states.contains(id)) endingsReached.insert(id);
    }
    EXPECT_EQ(reached, all) << "after " << runs << " runs";
    EXPECT_EQ(endingsReached, endings.states) << "after " << runs << " runs";
}

}  // namespace
