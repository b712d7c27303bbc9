#include "persistence/carryOver.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/gameContext.h"
#include "persistence/progressSaving.h"

namespace parlevo::persistence {
namespace {

using ChoiceMap = std::map<std::string, int32_t>;

class Carrier {
public:
    Carrier(progressSaving& stored, core::gameContext& context)
        : s_(stored),
          c_(context),
          threads_(context.Threads()),
          from_(stored.release),
          sameStory_(context.StoryRelease().sameStory(stored.release, stored.fingerprint)) {}

    std::vector<std::string> run() {
        dropRemovedThreads();
        for (auto& [th, current] : s_.contextData.currentStates) placeThread(th, current);
        for (const auto& [th, current] : s_.contextData.currentStates)
            if (!restarted_.contains(th)) checkWaiting(th);
        startNewThreads();
        moveLockRecords();
        s_.release = c_.StoryRelease().Release;
        s_.fingerprint = c_.StoryRelease().Fingerprint;
        return std::move(log_);
    }

private:
    int32_t moved(int32_t id) const { return c_.StoryRelease().carried(id, from_); }
    bool isThread(int32_t th) const { return th >= 0 && static_cast<size_t>(th) < threads_.size(); }
    const core::AState* state(int32_t th, int32_t id) const {
        return isThread(th) && id >= 0 ? threads_[static_cast<size_t>(th)].state(static_cast<uint32_t>(id)) : nullptr;
    }
    void note(int32_t th, const std::string& what) { say("thread " + std::to_string(th) + ": " + what); }
    // Each change once, in the order they were made.
    void say(std::string line) {
        if (std::find(log_.begin(), log_.end(), line) == log_.end()) log_.push_back(std::move(line));
    }

    // Whether the statistics record state `id` as reached.
    bool told(int32_t id) const {
        const auto& track = c_.Stat().Track();
        return std::find(track.begin(), track.end(), id) != track.end();
    }

    // The states of the thread the player reached, latest last, as the statistics kept them.
    std::vector<int32_t> reached(int32_t th) const {
        std::vector<int32_t> out;
        for (const int32_t id : c_.Stat().Track())
            if (state(th, id)) out.push_back(id);
        return out;
    }

    // Every answer the save holds for the thread: queued and in-flight events, the offered choice,
    // the recorded answer.
    template <class F>
    void eachChoice(int32_t th, F&& f) {
        for (auto& ev : s_.events.Queue())
            if (ev.Th == th && ev.Choices) f(*ev.Choices);
        if (const auto it = s_.globalData.states.find(th); it != s_.globalData.states.end() && it->second.Choices)
            f(*it->second.Choices);
        for (auto& [dialog, byThread] : s_.globalData.allCurrentChoices)
            if (const auto it = byThread.find(th); it != byThread.end()) f(it->second);
        if (const auto it = s_.globalData.answer.find(th); it != s_.globalData.answer.end()) {
            ChoiceMap one{{"", it->second}};
            f(one);
            it->second = one.begin()->second;
        }
    }

    // Forgets what the save holds for the thread besides its position: what it waits for and what
    // it was going to deliver. Read messages stay.
    void dropPending(int32_t th) {
        auto& g = s_.globalData;
        std::erase_if(s_.events.Queue(), [th](const core::eventState& ev) { return ev.Th == th; });
        g.states.erase(th);
        std::erase(g.processedThreads, th);
        for (auto it = g.allCurrentChoices.begin(); it != g.allCurrentChoices.end();) {
            it->second.erase(th);
            it = it->second.empty() ? g.allCurrentChoices.erase(it) : std::next(it);
        }
        g.answer.erase(th);
        g.delays.erase(th);
    }

    void dropRemovedThreads() {
        std::set<int32_t> named;
        for (const auto& [th, current] : s_.contextData.currentStates) named.insert(th);
        for (const auto& ev : s_.events.Queue()) named.insert(ev.Th);
        const auto& g = s_.globalData;
        for (const auto& [th, ev] : g.states) named.insert(th);
        named.insert(g.processedThreads.begin(), g.processedThreads.end());
        for (const auto& [dialog, byThread] : g.allCurrentChoices)
            for (const auto& [th, answers] : byThread) named.insert(th);
        for (const auto& [th, state] : g.answer) named.insert(th);
        for (const int32_t th : named) {
            if (isThread(th)) continue;
            dropPending(th);
            s_.contextData.currentStates.erase(th);
            s_.contextData.locks.erase(th);
            note(th, "the story has no such thread any more; what it was going to deliver and its waiting choice are dropped");
        }
    }

    // Runs the thread again from `at`: its lines come again and its choice is offered again.
    void restart(int32_t th, std::optional<int32_t>& current, int32_t at) {
        dropPending(th);
        current = at;
        s_.contextData.locks[th] = false;
        restarted_.insert(th);
    }

    void placeThread(int32_t th, std::optional<int32_t>& current) {
        const bool locked = s_.contextData.locks.at(th);
        if (!current) {
            if (locked) return;  // a thread without a state that waits stays so
        } else if (const int32_t to = moved(*current); state(th, to)) {
            if (to != *current) note(th, "state " + std::to_string(*current) + " is now state " + std::to_string(to));
            current = to;
            return;
        }
        const std::string was = current ? "state " + std::to_string(*current) : std::string("no state");
        const auto latest = reached(th);
        if (!latest.empty()) {
            note(th, was + " is not in the story; it goes on from state " + std::to_string(latest.back()) +
                         ", the latest state of the thread the player reached that the story still has");
            restart(th, current, latest.back());
            return;
        }
        const auto start = threads_[static_cast<size_t>(th)].MCurrentState();
        if (!start) return;
        if (locked) {
            // Nothing of it reached: it still waits to be started.
            note(th, was + " is not in the story; the thread waits for its start at state " + std::to_string(*start));
            current = static_cast<int32_t>(*start);
            return;
        }
        note(th, was + " is not in the story and none of its states was reached; it starts from state " +
                     std::to_string(*start));
        restart(th, current, static_cast<int32_t>(*start));
    }

    // The thread's answers are moved with the states; answers that no longer leave from its state,
    // and a thread that would wait for nothing, make it run again from where it stands.
    void checkWaiting(int32_t th) {
        auto& current = s_.contextData.currentStates.at(th);
        if (!current) return;
        const core::AState* here = state(th, *current);
        bool fits = true, waits = false;
        eachChoice(th, [&](ChoiceMap& answers) {
            for (auto& [text, target] : answers) {
                waits = true;
                const int32_t to = moved(target);
                if (to != target) note(th, "an answer to state " + std::to_string(target) + " now leads to state " + std::to_string(to));
                target = to;
                fits = fits && state(th, to) != nullptr;
            }
        });
        if (!fits) {
            note(th, "an answer it waits for leads to a state the story does not have; state " + std::to_string(*current) +
                         " comes again with its answers");
            restart(th, current, *current);
            return;
        }
        // A game saved with this very story stopped where the story stops.
        if (sameStory_ || !s_.contextData.locks.at(th)) return;
        const bool choice = !here->buildChoices().empty();
        if (choice && !waits) {
            note(th, "state " + std::to_string(*current) + " offers answers now; it comes again with them");
            restart(th, current, *current);
            return;
        }
        // Answers still on offer keep the thread waiting for them, wherever they now lead: going on
        // as well would tell what follows twice, once now and once after the answer.
        if (waits && !choice) keepOffAwaitingPause(th, current);
        if (choice || waits || here->isEndThread()) return;
        const auto start = threads_[static_cast<size_t>(th)].MCurrentState();
        if (start && static_cast<int32_t>(*start) == *current && reached(th).empty()) return;  // waits to be started
        // A pause has shown nothing yet: the thread runs from it, so that its wait is kept.
        if (dynamic_cast<const core::stateWait*>(here)) {
            note(th, "state " + std::to_string(*current) + " is a pause now; the thread goes on from it");
            s_.contextData.locks[th] = false;
            return;
        }
        // It stopped here when the state ended the thread or offered answers; now it leads on.
        const auto& next = here->getNextStates();
        if (next.empty() || !next.front()) return;
        note(th, "state " + std::to_string(*current) + " no longer stops the thread; it goes on with state " +
                     std::to_string(*next.front()));
        current = static_cast<int32_t>(*next.front());
        s_.contextData.locks[th] = false;
    }

    // A pause that waits for another thread's state lets its thread go on once that state is told.
    // A thread standing there while answers of its own are still on offer would then go on twice:
    // at that state, and again with the answer. It stands on a state before the pause instead; the
    // answer puts it on the pause.
    void keepOffAwaitingPause(int32_t th, std::optional<int32_t>& current) {
        const auto* pause = dynamic_cast<const core::stateWait*>(state(th, *current));
        if (!pause || !pause->mAfter) return;
        for (const auto& [key, s] : threads_[static_cast<size_t>(th)].MIDToIState()) {
            const auto* before = dynamic_cast<const core::AState*>(s.get());
            if (!before || !key || !before->isContainsNextState(core::OptionalId(static_cast<uint32_t>(*current)))) continue;
            note(th, "state " + std::to_string(*current) + " waits for another thread; while its answers are on offer the thread stands on state " +
                         std::to_string(*key) + " before it");
            current = static_cast<int32_t>(*key);
            return;
        }
    }

    // Whether the save has gone past state `id`: the statistics name it, or the thread that has it
    // stands on a state after it.
    bool passed(int32_t id) const {
        if (told(id)) return true;
        for (const auto& [th, current] : s_.contextData.currentStates)
            if (current && isThread(th) &&
                threads_[static_cast<size_t>(th)].leadsOnTo(static_cast<uint32_t>(id), static_cast<uint32_t>(*current)))
                return true;
        return false;
    }

    // A thread this release added whose start the save has passed would never start: it starts
    // now. What it tells that the save has told already (states it took over from other threads)
    // is not told again: it goes on after the last such state, from the pauses before the next
    // line, so that line keeps its hour. A thread that takes over one character's scenes, in order,
    // loses nothing by this.
    void startNewThreads() {
        for (size_t i = 0; i < threads_.size(); ++i) {
            const auto th = static_cast<int32_t>(i);
            if (s_.contextData.currentStates.contains(th)) continue;
            const auto& starts = threads_[i].StartState();
            if (starts.empty() || std::none_of(starts.begin(), starts.end(), [&](int32_t id) { return passed(id); })) continue;
            std::vector<int32_t> path;
            for (core::OptionalId at = threads_[i].MCurrentState(); at;) {
                const int32_t id = static_cast<int32_t>(*at);
                if (std::find(path.begin(), path.end(), id) != path.end()) break;
                const core::AState* here = state(th, id);
                if (!here) break;
                path.push_back(id);
                at = here->getNextStates().empty() ? core::OptionalId() : here->getNextStates().front();
            }
            if (path.empty()) continue;
            const auto isPause = [&](size_t k) { return dynamic_cast<const core::stateWait*>(state(th, path[k])) != nullptr; };
            size_t from = 0;
            for (size_t k = path.size(); k-- > 0;)
                if (told(path[k])) {
                    from = k + 1;
                    break;
                }
            if (from == path.size()) {
                s_.contextData.currentStates[th] = path.back();
                s_.contextData.locks[th] = true;
                note(th, "is new in this story; all it tells was told already, it stands at its end");
                continue;
            }
            size_t line = from;
            while (line < path.size() && isPause(line)) ++line;
            if (line == path.size()) line = from;
            while (line > from && isPause(line - 1)) --line;
            s_.contextData.currentStates[th] = path[line];
            s_.contextData.locks[th] = false;
            note(th, "is new in this story and its start was reached; it starts from state " + std::to_string(path[line]));
        }
    }

    void moveLockRecords() {
        for (auto& record : s_.sl.records) {
            for (const bool targets : {true, false}) {
                std::vector<int32_t> ids = targets ? record.LockedStates() : record.UnlockedStates();
                bool changed = false;
                for (int32_t& id : ids) {
                    const int32_t to = moved(id);
                    changed = changed || to != id;
                    id = to;
                }
                if (!changed) continue;
                say("a lock record's " + std::string(targets ? "refused" : "opening") + " states are now moved");
                targets ? record.LockedStates(std::move(ids)) : record.UnlockedStates(std::move(ids));
            }
        }
    }

    progressSaving& s_;
    core::gameContext& c_;
    const std::vector<core::thread>& threads_;
    int32_t from_;
    bool sameStory_;
    std::set<int32_t> restarted_;
    std::vector<std::string> log_;
};

}  // namespace

std::vector<std::string> carryOver(progressSaving& stored, core::gameContext& context) {
    return Carrier(stored, context).run();
}

}  // namespace parlevo::persistence
