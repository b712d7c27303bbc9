#pragma once
// One strand of the story: a graph of states, a cursor, a lock flag, its start condition and the
// time from which its next event is scheduled.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AState.h"
#include "platform/DateTime.h"

namespace parlevo::core {

class thread {
public:
    // The states by identifier, made in the story's memory with the map itself.
    using StateMap = std::pmr::map<OptionalId, std::unique_ptr<IState>>;

    thread() = default;
    explicit thread(const StoryAllocator& storyMemory) : mIDToIState(storyMemory) {}
    thread(thread&&) = default;
    thread& operator=(thread&&) = default;

    // Locks the thread when it waits for a start state. Throws on an empty start condition.
    void checkAndSetLock();
    void updateLastTime();
    void setCurrentState(OptionalId index) { mCurrentState = index; }
    OptionalId getThID() const { return mID; }
    void setID(uint32_t input) { mID = input; }
    // Throws when a state with the same identifier is already there.
    void addState(std::unique_ptr<IState> input);
    void deleteState(OptionalId delIndex) { mIDToIState.erase(delIndex); }
    std::vector<bool> runState() { return {}; }
    // The state under a key as a story state, or null.
    AState* state(OptionalId id) const;
    // Whether `to` can be reached from the states that follow `from`, by any way through the thread.
    bool leadsOnTo(OptionalId from, OptionalId to) const;

    bool MLock() const { return mLock; }
    void MLock(bool v) { mLock = v; }
    OptionalId MID() const { return mID; }
    void MID(OptionalId v) { mID = v; }
    OptionalId MCurrentState() const { return mCurrentState; }
    void MCurrentState(OptionalId v) { mCurrentState = v; }
    const std::map<std::string, std::string>& EnteredWords() const { return enteredWords; }
    const std::map<std::string, uint32_t>& EnteredChoices() const { return enteredChoices; }
    const StateMap& MIDToIState() const { return mIDToIState; }
    StateMap& MIDToIState() { return mIDToIState; }
    platform::DateTime MTimeLastMessage() const { return mTimeLastMessage; }
    void MTimeLastMessage(platform::DateTime v) { mTimeLastMessage = v; }
    const std::vector<int32_t>& StartState() const { return startState; }
    void StartState(std::vector<int32_t> v) { startState = std::move(v); }

    template <class V>
    void fields(V& v) {
        v("MLock", mLock);
        v("MID", mID);
        v("MCurrentState", mCurrentState);
        v("EnteredWords", enteredWords);
        v("EnteredChoices", enteredChoices);
        v("MIDToIState", mIDToIState);
        v("MTimeLastMessage", mTimeLastMessage);
        v("StartState", startState);
    }

private:
    bool mLock = false;
    OptionalId mID = 0;
    OptionalId mCurrentState;
    std::map<std::string, std::string> enteredWords;
    std::map<std::string, uint32_t> enteredChoices;
    StateMap mIDToIState;
    platform::DateTime mTimeLastMessage;
    std::vector<int32_t> startState;
};

}  // namespace parlevo::core
