// A game saved with one story, loaded with a changed one: what moved follows the moves, what is
// gone goes back to a point the story still has, and nothing read is lost.
#include "persistence/carryOver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "persistence/progressSaving.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "scene/Canvas.h"
#include "support/TestPlatform.h"
#include "ProgressGame.h"

namespace parlevo::persistence {
namespace {

namespace fs = std::filesystem;
using driver::CsGlobals;
using platform::DateTime;


// The small story of the fixtures, changed state by state and written to a folder of its own.
class Story {
public:
    Story() {
        for (const char* name : {"00_main", "01_terminal", "02_group"}) {
            const auto text = platform::files::read(testing::fixture("story/story/" + std::string(name) + ".json"));
            auto th = std::make_unique<core::thread>();
            platform::json::fromText(*text, *th, name);
            threads.emplace(name, std::move(th));
        }
        context = *platform::files::read(testing::fixture("story/gc_Russian.json"));
    }
    core::thread& operator[](const std::string& name) { return *threads.at(name); }
    // Gives a state another identifier, and every successor that names it too.
    void rename(const std::string& name, uint32_t from, uint32_t to) {
        auto& states = (*this)[name].MIDToIState();
        auto node = states.extract(from);
        node.mapped()->storyState()->MID(to);
        node.key() = to;
        states.insert(std::move(node));
        for (auto& [key, s] : states) {
            std::vector<core::OptionalId> next(s->storyState()->MNextStates().begin(), s->storyState()->MNextStates().end());
            std::replace(next.begin(), next.end(), core::OptionalId(from), core::OptionalId(to));
            s->storyState()->MNextStates(next);
        }
    }
    // The story's release and the moves of that release.
    void release(int release, const std::map<int32_t, int32_t>& moves) {
        std::string m;
        for (const auto& [from, to] : moves) m += (m.empty() ? "" : ", ") + ("\"" + std::to_string(from) + "\": " + std::to_string(to));
        context.insert(context.rfind('}'), ",\n  \"Release\": " + std::to_string(release) + ",\n  \"Fingerprint\": \"r" +
                                               std::to_string(release) + "\",\n  \"Moves\": {\"" + std::to_string(release) +
                                               "\": {" + m + "}}\n");
    }
    fs::path write(const fs::path& folder) {
        fs::create_directories(folder / "story");
        platform::files::writeAtomic(folder / "gc_Russian.json", context);
        fs::copy(testing::fixture("story/achievements"), folder / "achievements");
        for (const auto& [name, th] : threads) platform::files::writeAtomic(folder / "story" / (name + ".json"), platform::json::toText(*th));
        return folder;
    }
    std::map<std::string, std::unique_ptr<core::thread>> threads;
    std::string context;
};

// The game the saves are made in: the answer "Да" given, so thread 0 waits at its second choice
// (state 7), thread 1 went through the lock state 426 to its end, thread 2 ended; every event
// delivered, the choice offered.
void playToTheSecondChoice(Game& g) {
    g.gc.startGame(g.events);
    g.gc.continueGame(3, 0, g.events);
    DateTime at = DateTime::fromLocal(2024, 3, 15, 12, 0, 0);
    for (const auto& ev : g.events.Queue()) {
        for (const auto& m : ev.Messages) {
            CsGlobals::allMessage[ev.Origin].push_back(m);
            CsGlobals::allTime[ev.Origin].push_back(at = at.addSeconds(5));
        }
        if (ev.Choices && !ev.Choices->empty()) CsGlobals::allCurrentChoices[ev.Origin][ev.Th] = *ev.Choices;
    }
    g.events.Clear();
}

class CarryOver : public ::testing::Test {
protected:
    void SetUp() override { resetStore(); }
    void TearDown() override { resetStore(); }
    // Saves the played game with the fixture story, then loads it with `changed`.
    void saveThenLoadWith(Story& changed) {
        {
            Game g(p.services);
            playToTheSecondChoice(g);
            progressSaving().save(store, g.events, g.gc, g.typing, "Progress", {});
            read = CsGlobals::allMessage;
            readTimes = CsGlobals::allTime;
            saved = *platform::files::read(progressSaving::fileFor("Progress"));
        }
        resetStore();
        resources = std::make_unique<platform::FolderResources>(changed.write(folder.path() / "assets"));
        p.services.resources = resources.get();
        game = std::make_unique<Game>(p.services);
        ASSERT_TRUE(progressSaving().load(store, game->events, game->gc, game->typing));
    }
    core::thread& thread(size_t i) { return game->gc.Threads()[i]; }
    // The answers of the choice the next navigation pass queues.
    std::map<std::string, int32_t> queuedChoice() {
        game->gc.startGame(game->events);
        if (game->events.Queue().empty()) return {};
        return *game->events.Queue().back().Choices;
    }
    // The answers offered in a dialog, as the player sees them.
    std::map<std::string, int32_t> offered(int32_t dialog, int32_t th) { return CsGlobals::allCurrentChoices[dialog][th]; }

    testing::TestPlatform p;
    testing::TempDir folder;
    std::unique_ptr<platform::FolderResources> resources;
    std::unique_ptr<Game> game;
    std::map<int32_t, std::vector<std::string>> read;
    std::map<int32_t, std::vector<DateTime>> readTimes;
    std::string saved;
    platform::LogCapture log;
};

TEST_F(CarryOver, ARenamedStateWithAMoveKeepsItsWaitingChoiceAndItsStatistics) {
    Story story;
    story.rename("00_main", 7, 70);
    story.release(2, {{7, 70}});
    saveThenLoadWith(story);
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(70));
    EXPECT_TRUE(thread(0).MLock());
    EXPECT_EQ(offered(1, 0), (std::map<std::string, int32_t>{{"В терминал", 402}, {"Включи уведомления", 37}}));
    const auto& track = game->gc.Stat().Track();
    EXPECT_NE(std::find(track.begin(), track.end(), 70), track.end());
    EXPECT_EQ(std::find(track.begin(), track.end(), 7), track.end());
    EXPECT_TRUE(log.contains("thread 0: state 7 is now state 70"));
    // The file as it was stays beside; nothing is set aside as unreadable.
    EXPECT_EQ(platform::files::read(p.data.path() / "Progress.json.release-1"), saved);
    for (const auto& e : fs::directory_iterator(p.data.path()))
        EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos) << e.path();
    EXPECT_EQ(CsGlobals::allMessage, read);
    EXPECT_EQ(CsGlobals::allTime, readTimes);
}

TEST_F(CarryOver, ARenamedStateWithoutAMoveGoesBackToTheLatestStateReachedAndOffersItsChoiceAgain) {
    Story story;
    story.rename("00_main", 7, 70);
    story.release(2, {});
    saveThenLoadWith(story);
    // 6 is the last state of thread 0 the player reached that the story still has.
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(6));
    EXPECT_FALSE(thread(0).MLock());
    EXPECT_TRUE(offered(1, 0).empty());
    EXPECT_TRUE(log.contains("thread 0: state 7 is not in the story; it goes on from state 6"));
    EXPECT_EQ(queuedChoice(), (std::map<std::string, int32_t>{{"В терминал", 402}, {"Включи уведомления", 37}}));
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(70));
    EXPECT_TRUE(thread(0).MLock());
    EXPECT_EQ(CsGlobals::allMessage, read);
}

TEST_F(CarryOver, ARemovedThreadIsDroppedAndTheOthersStayWhereTheyWere) {
    Story story;
    story.threads.erase("02_group");
    story.release(2, {});
    saveThenLoadWith(story);
    ASSERT_EQ(game->gc.Threads().size(), 2u);
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(7));
    EXPECT_TRUE(thread(0).MLock());
    EXPECT_EQ(thread(1).MCurrentState(), core::OptionalId(101));
    EXPECT_TRUE(log.contains("thread 2: the story has no such thread any more"));
    // The group chat's messages stay, although no thread writes there any more.
    EXPECT_EQ(CsGlobals::allMessage, read);
    game->gc.startGame(game->events);
    EXPECT_TRUE(game->events.isEmpty());
}

TEST_F(CarryOver, AnAnswerToARemovedStateOffersTheChoiceAgainWithTheStoryAnswers) {
    Story story;
    story.rename("00_main", 37, 38);
    story.release(2, {});
    saveThenLoadWith(story);
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(7));
    EXPECT_FALSE(thread(0).MLock());
    EXPECT_TRUE(offered(1, 0).empty());
    EXPECT_EQ(queuedChoice(), (std::map<std::string, int32_t>{{"В терминал", 402}, {"Включи уведомления", 38}}));
    EXPECT_EQ(CsGlobals::allMessage, read);
}

TEST_F(CarryOver, ALockRecordOpenedByARemovedStateStaysOpen) {
    Story story;
    auto& terminal = story["01_terminal"];
    terminal.MIDToIState().erase(426);
    terminal.state(100)->MNextStates({101});
    story.release(2, {});
    saveThenLoadWith(story);
    EXPECT_EQ(thread(1).MCurrentState(), core::OptionalId(101));
    EXPECT_FALSE(game->gc.SL().records[0].IsLock());
    // The document was found before the story lost the state that gives it: the stamp is accepted.
    game->gc.continueGame(402, 0, game->events);
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(402));
    EXPECT_EQ(CsGlobals::allMessage, read);
}

// A first start with a later release has nothing to carry: the achievements stay as the story
// defines them, though its moves name their states.
TEST_F(CarryOver, AFirstStartWithALaterReleaseMovesNothing) {
    Story story;
    story.release(2, {{37, 38}, {101, 102}});
    resources = std::make_unique<platform::FolderResources>(story.write(folder.path() / "assets"));
    p.services.resources = resources.get();
    Game g(p.services);
    EXPECT_EQ(g.gc.Stat().Release(), 2);
    std::vector<int32_t> keys;
    for (const auto& [key, a] : g.gc.Stat().Ma().Achievements()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{37, 101}));
    EXPECT_FALSE(progressSaving().load(store, g.events, g.gc, g.typing));
}

TEST_F(CarryOver, TheSameStoryCarriesNothingOver) {
    Story story;
    saveThenLoadWith(story);
    EXPECT_EQ(thread(0).MCurrentState(), core::OptionalId(7));
    EXPECT_EQ(offered(1, 0).size(), 2u);
    EXPECT_FALSE(log.contains("carried over"));
    EXPECT_FALSE(fs::exists(p.data.path() / "Progress.json.release-1"));
}

}  // namespace
}  // namespace parlevo::persistence
