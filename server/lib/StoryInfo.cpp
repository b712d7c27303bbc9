#include "StoryInfo.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "ScratchFolder.h"
#include "core/AState.h"
#include "core/gameContext.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Platform.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "scene/Canvas.h"
#include "statistic/managerAchievements.h"

namespace parlevo::server {
namespace fs = std::filesystem;

namespace {

// What the makers call a thread: the character it talks with most, and the file it comes from.
std::string threadName(const core::thread& th, const std::vector<core::NPC>& characters, const std::string& file,
                       size_t position) {
    std::map<int32_t, size_t> spoken;
    for (const auto& [key, istate] : th.MIDToIState())
        if (const auto* s = dynamic_cast<const core::AState*>(istate.get()); s && s->origin() >= 0)
            ++spoken[s->origin()];
    std::string character;
    size_t most = 0;
    for (const auto& [dialog, count] : spoken) {
        if (count <= most) continue;
        const auto it = std::find_if(characters.begin(), characters.end(),
                                     [d = dialog](const core::NPC& c) { return c.mId == d; });
        if (it == characters.end() || it->mName.empty()) continue;
        character = it->mName;
        most = count;
    }
    const std::string stem = fs::path(file).stem().string();
    if (!character.empty()) return stem.empty() ? character : character + " (" + stem + ")";
    if (!stem.empty()) return stem;
    return "Нить " + std::to_string(th.MID() ? *th.MID() : position);
}

}  // namespace

StoryInfo StoryInfo::load(const std::string& assetsDir) {
    if (!fs::is_directory(assetsDir)) throw std::runtime_error("story folder " + assetsDir + " does not exist");

    // The game's own loading, with services of its own for the time it runs.
    // The game context reads a statistics file from the device's data folder while it loads; the
    // server gives it an empty folder of its own, so nothing of a player's files comes into the story.
    ScratchFolder scratch("parlevo-server-story-");
    platform::SystemClock clock;
    platform::SystemRandom random;
    platform::FolderResources resources(assetsDir);
    platform::FixedDevice device("parlevo-server", scratch.path());
    platform::Platform services{&clock, &random, &resources, &device};
    platform::ScopedPlatform scope(services);
    scene::Canvas canvas(services);
    core::gameContext gc(canvas);
    gc.Load();
    // The scratch data folder holds no saved statistics, so these are the definitions as shipped.
    const auto& definitions = gc.Stat().Ma();

    StoryInfo info;
    for (const auto& [key, a] : definitions.Achievements())
        info.achievements.push_back({key, a.Title(), a.Description(), a.IDPrevious()});

    const auto& threads = gc.Threads();
    const auto& files = gc.ThreadFiles();
    for (size_t i = 0; i < threads.size(); ++i) {
        const auto& th = threads[i];
        const int64_t id = th.MID() ? static_cast<int64_t>(*th.MID()) : static_cast<int64_t>(i);
        const std::string file = i < files.size() ? files[i] : std::string();
        info.threads.push_back({id, threadName(th, gc.NPCs(), file, i), file});
        for (const auto& [key, istate] : th.MIDToIState()) {
            const auto* s = dynamic_cast<const core::AState*>(istate.get());
            if (!s) continue;
            State state;
            state.thread = id;
            state.description = s->MDescription();
            try {
                state.summary = s->getDescription();
            } catch (const std::exception&) {
                state.summary = s->getGeneralDescription();
            }
            state.endThread = s->isEndThread();
            state.endGame = s->isEndGame();
            info.states.emplace(static_cast<int32_t>(s->getID()), std::move(state));
        }
    }
    return info;
}

}  // namespace parlevo::server
