#include "core/storyCheck.h"

#include <algorithm>
#include <set>

namespace parlevo::core {
namespace {

std::string idText(OptionalId id) { return id ? std::to_string(*id) : std::string("null"); }

// A run of states without answers that comes back to itself would never let the pass stop.
std::optional<std::string> findLoop(const thread& th) {
    std::set<OptionalId> safe;
    for (const auto& [key, istate] : th.MIDToIState()) {
        std::vector<OptionalId> path;
        OptionalId at = key;
        while (!safe.contains(at)) {
            if (std::find(path.begin(), path.end(), at) != path.end()) {
                std::string loop;
                for (auto it = std::find(path.begin(), path.end(), at); it != path.end(); ++it) loop += idText(*it) + " -> ";
                return "states " + loop + idText(at) + " form a loop that offers no answer";
            }
            const AState* s = th.state(at);
            if (!s || s->isEndThread() || !s->buildChoices().empty()) break;
            path.push_back(at);
            at = s->getNextStates().front();
        }
        safe.insert(path.begin(), path.end());
    }
    return std::nullopt;
}

}  // namespace

std::string StoryFinding::text() const {
    return file + ": " + (state ? "member MIDToIState." + idText(*state) + ": " : std::string()) + what;
}

std::vector<StoryFinding> checkThread(const thread& th, size_t position, const std::string& file) {
    std::vector<StoryFinding> out;
    const auto add = [&](std::optional<OptionalId> state, std::string what) {
        out.push_back({file, th.MID(), state, std::move(what), false});
    };
    if (!th.MID() || *th.MID() != position)
        add({}, "thread identifier " + idText(th.MID()) + " is not its position " + std::to_string(position) +
                    " in the story list (files are taken in name order)");
    if (th.StartState().empty()) add({}, "member StartState is empty");
    for (const auto& [key, istate] : th.MIDToIState()) {
        if (!istate) {
            add(key, "is null");
            continue;
        }
        if (key != OptionalId(istate->getID())) {
            add(key, "holds state " + std::to_string(istate->getID()) + " under another key");
            continue;
        }
        const auto* state = dynamic_cast<const AState*>(istate.get());
        if (const auto* wait = dynamic_cast<const stateWait*>(state);
            wait && !wait->mUntil.empty() && !stateWait::parseUntil(wait->mUntil))
            add(key, "MUntil \"" + wait->mUntil + "\" is not a time of day written HH:MM");
        if (const auto* choice = dynamic_cast<const stateChoice*>(state)) {
            for (size_t i = 0; i < choice->mChoices.size(); ++i) {
                if (i >= choice->getNextStates().size() || !choice->getNextStates()[i])
                    add(key, "answer " + std::to_string(i) + " (\"" + choice->mChoices[i].mText +
                                 "\") has no successor in MNextStates");
                else if (!th.MIDToIState().contains(choice->getNextStates()[i]))
                    add(key, "answer " + std::to_string(i) + " leads to state " + idText(choice->getNextStates()[i]) +
                                 ", which is not a state of this thread");
                if (choice->mChoices[i].mID != i)
                    add(key, "answer " + std::to_string(i) + " has MID " + std::to_string(choice->mChoices[i].mID) +
                                 "; answers are numbered by position");
            }
            if (!choice->mChoices.empty()) continue;
        }
        if (state->isEndThread()) continue;
        const auto& next = state->getNextStates();
        if (next.empty() || !next.front())
            add(key, "neither offers answers nor ends its thread, and has no successor");
        else if (!th.MIDToIState().contains(next.front()))
            add(key, "successor " + idText(next.front()) + " is not a state of this thread");
    }
    if (!th.MIDToIState().contains(th.MCurrentState()))
        add({}, "member MCurrentState " + idText(th.MCurrentState()) + " is not a state of thread " +
                    std::to_string(position));
    if (out.empty())
        if (auto loop = findLoop(th)) add({}, *loop);
    return out;
}

}  // namespace parlevo::core
