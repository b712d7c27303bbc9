#pragma once
// The root of the story engine: threads, characters, lock records and play statistics, and the
// navigation that moves the story forward on the wall clock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AState.h"
#include "core/eventQueue.h"
#include "core/StoryMemory.h"
#include "core/storyRelease.h"
#include "core/stateLocking.h"
#include "core/thread.h"
#include "statistic/statistic.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::core {

// What the game and the story tools take from the game-context file ("gc_" + language): read with
// platform::json::fromText.
struct ContextFile {
    std::string lang;
    std::string playerName;
    std::vector<OptionalId> activeThreads;
    std::vector<NPC> nPCs;
    // The story's release, fingerprint and moves; older games skip them.
    storyRelease release;
    template <class V>
    void fields(V& v) {
        v("Lang", lang);
        v("PlayerName", playerName);
        v("ActiveThreads", activeThreads);
        v("NPCs", nPCs);
        release.fields(v);
    }
};

// A story that cannot be played: the message names the file and the thread, state or member.
class StoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class gameContext {
public:
    // The history states: delivered at once, with dates taken from their lines.
    static bool isHistoryState(StateId id) { return id == 45 || id == 46 || id == 47; }
    // Reaching this state through an answer turns notifications on.
    static constexpr StateId NotificationsOnState = 37;
    static constexpr const char* MissingChoiceText =
        "уф. только что в Parlevo что-то сильно сломалось! возможно, несколько сообщений были потеряны...";

    explicit gameContext(scene::Canvas& mc);
    ~gameContext();
    gameContext(const gameContext&) = delete;
    gameContext& operator=(const gameContext&) = delete;

    // Builds the story from the resources "gc_" + language and "story/"; throws StoryError.
    void Load();
    // Time bases become now, waiting threads lock, and a fresh lock-record table.
    void init();
    // Writes the whole context as indented JSON with type tags (story tooling).
    void Save(const std::filesystem::path& file) const;

    void startGame(eventQueue& eq);
    void continueGame(int32_t choicedState, int32_t IDThread, eventQueue& eq);
    OptionalId moveToNextState(int32_t thID, eventQueue& queue);
    OptionalId moveToPreviousState(int32_t thID);
    void setCurrentState(int32_t thID, OptionalId currentState, eventQueue& events);
    void checkThForStart(int32_t currStateID);
    void checkNotifOn(int32_t choicedState);
    void workWithStatistic(const AState& currentState);
    bool isEndGame();

    thread* getThreadByID(int32_t id);
    const NPC* getNPC(int32_t index) const;
    void addNPC(NPC input) { nPCs.push_back(std::move(input)); }
    static std::string getTextChoice(const stateChoice& input, int32_t index);
    static int RandomNumber(int min, int max);
    StateId getIDForNewState() const;
    void addThreads(thread input) { threads.push_back(std::move(input)); }
    void addActiveThreads(const thread& input) { activeThreads.push_back(input.getThID()); }
    void deleteActiveThread(const thread& input);
    void deleteThreads(thread*& input);
    void setPlayerName(std::string input) { playerName = std::move(input); }

    // Passed through to the play statistics and their achievements.
    std::string getSession() const { return stat.getSession(); }
    void addMaximization() { stat.addMaximization(); }
    void addMinimization() { stat.addMinimization(); }
    bool isNewAchievements() const { return stat.NewAchievements(); }
    auto getAchievements() const { return stat.getReachedAchiev(); }
    bool isLoadAchive() const { return stat.FirstLoadAchiv(); }
    void setFirstLoadAchive(bool value) { stat.FirstLoadAchiv(value); }
    statistic::managerAchievements& getMA() { return stat.Ma(); }
    void resetNewAchive() { stat.resetNewAchiv(); }
    void resetAchivs() { stat.resetAchivs(); }
    void setReset() { stat.Restart(1); }

    const std::string& Lang() const { return lang; }
    void Lang(std::string v) { lang = std::move(v); }
    const std::string& PlayerName() const { return playerName; }
    void PlayerName(std::string v) { playerName = std::move(v); }
    std::vector<thread>& Threads() { return threads; }
    const std::vector<thread>& Threads() const { return threads; }
    const std::vector<OptionalId>& ActiveThreads() const { return activeThreads; }
    void ActiveThreads(std::vector<OptionalId> v) { activeThreads = std::move(v); }
    const std::vector<NPC>& NPCs() const { return nPCs; }
    void NPCs(std::vector<NPC> v) { nPCs = std::move(v); }
    stateLocking& SL() { return sl; }
    void SL(stateLocking v) { sl = std::move(v); }
    statistic::statistic& Stat() { return stat; }
    bool EndGame() const { return endGame; }
    // The file each thread was loaded from, by position, for messages.
    const std::vector<std::string>& ThreadFiles() const { return threadFiles; }
    // The story's release, fingerprint and moves, from the game-context file.
    const storyRelease& StoryRelease() const { return release; }

    template <class V>
    void fields(V& v) {
        v("sl", sl);
        v("Lang", lang);
        v("PlayerName", playerName);
        v("Threads", threads);
        v("ActiveThreads", activeThreads);
        v("NPCs", nPCs);
    }

private:
    void reportError(const std::string& message);
    // The thread that has the state, or null.
    const thread* threadOfState(StateId id) const;
    // Whether this game has reached the state: the thread that has it stands past it.
    bool reachedState(StateId id) const;
    // When the state's event, still queued, has been told: its publishing time plus the typing of
    // the lines it has left; none once it has been delivered.
    std::optional<platform::DateTime> awaitedTold(StateId id, const eventQueue& eq) const;
    // Unlocks the threads that stand on a pause waiting for the state, from `at` on; true when any.
    bool releaseAwaiting(StateId reached, platform::DateTime at);

    scene::Canvas& mc;
    stateLocking sl;
    std::string playerName;
    // The memory the story's states are made in, given back as a whole when the story is read again
    // or the context goes; declared before the threads, so it outlives them.
    std::unique_ptr<StoryMemory> storyMemory;
    std::vector<thread> threads;
    std::vector<OptionalId> activeThreads;
    std::vector<NPC> nPCs;
    statistic::statistic stat;
    bool endGame = false;
    std::string lang;
    std::vector<std::string> threadFiles;
    storyRelease release;
};

}  // namespace parlevo::core
