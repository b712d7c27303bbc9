/*
 * Guards a thread's start condition and state identifiers, and answers lookups and reachability
 * questions over its graph of states.
 */
#include "core/thread.h"

#include <set>
#include <stdexcept>
#include <vector>

#include "platform/Platform.h"

namespace parlevo::core {

void thread::checkAndSetLock() {
    if (startState.empty())
        throw std::runtime_error("thread " + (mID ? std::to_string(*mID) : std::string("?")) +
                                 " has an empty start condition");
    // Only the first entry decides. A 0 there leaves the lock as it was rather than clearing it.
    if (startState.front() != 0) mLock = true;
}

void thread::updateLastTime() { mTimeLastMessage = platform::now(); }

void thread::addState(std::unique_ptr<IState> input) {
    // Read before the pointer is moved into the map, as the error text needs it too.
    const OptionalId key = input->getID();
    if (mIDToIState.contains(key))
        throw std::runtime_error("thread " + (mID ? std::to_string(*mID) : std::string("?")) + " already has state " +
                                 std::to_string(*key));
    mIDToIState.emplace(key, std::move(input));
}

AState* thread::state(OptionalId id) const {
    const auto it = mIDToIState.find(id);
    return it == mIDToIState.end() || !it->second ? nullptr : it->second->storyState();
}

bool thread::leadsOnTo(OptionalId from, OptionalId to) const {
    const AState* start = state(from);
    if (!start || !to) return false;
    // `from` is not marked as seen, so with 5 -> 6 -> 5, leadsOnTo(5, 5) is true. The set also
    // makes the search end on loops.
    std::set<StateId> seen;
    std::vector<OptionalId> todo(start->getNextStates().begin(), start->getNextStates().end());
    while (!todo.empty()) {
        const OptionalId at = todo.back();
        todo.pop_back();
        if (!at || !seen.insert(*at).second) continue;
        if (at == to) return true;
        if (const AState* s = state(at)) todo.insert(todo.end(), s->getNextStates().begin(), s->getNextStates().end());
    }
    return false;
}

}  // namespace parlevo::core
