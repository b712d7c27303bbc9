#include "core/gameContext.h"

#include <algorithm>
#include <exception>

#include "platform/Language.h"
#include "core/storyCheck.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "statistic/ErrorController.h"

namespace parlevo::core {
namespace json = platform::json;
using platform::Log;

namespace {

std::string idText(OptionalId id) { return id ? std::to_string(*id) : std::string("null"); }

// The per-state step of the statistics without the write; a state that unlocks an achievement is
// written at once.
void recordReached(statistic::statistic& stat, int32_t id) {
    // The same steps as workWithStatistic, except that the file is written only when the state
    // identifier is a key among the achievements.
    stat.addStateID(id);
    stat.checkCurrentAchiev(id);
    stat.deleteTrackDuplicates();
    if (stat.Ma().Achievements().contains(id)) stat.saveStatistic();
}

// A navigation pass writes the statistics file once, when it ends, rather than once per state it
// reaches; a pass that stops on an error still writes what it reached.
class StatisticPass {
public:
    // The count of exceptions in flight is kept so that the destructor can tell an error raised
    // during this pass from one that was already unwinding when the pass began.
    explicit StatisticPass(statistic::statistic& stat) : stat_(stat), unwinding_(std::uncaught_exceptions()) {}
    StatisticPass(const StatisticPass&) = delete;
    StatisticPass& operator=(const StatisticPass&) = delete;
    ~StatisticPass() {
        // Nothing is left to write when no state was reached or the scope ended normally, since
        // finish() has then done the write.
        if (!reached_ || std::uncaught_exceptions() == unwinding_) return;
        try {
            stat_.saveStatistic();
        } catch (const std::exception& e) {
            // An exception leaving a destructor during unwinding would terminate the program, so a
            // failed write is only logged and the first error carries on.
            Log::warning(std::string("The statistics of a stopped pass were not saved: ") + e.what());
        }
    }
    void reached(int32_t id) {
        recordReached(stat_, id);
        reached_ = true;
    }
    // The end of a pass that ran to its end.
    void finish() {
        if (reached_) stat_.saveStatistic();
        // Cleared only after the write has succeeded: if saveStatistic throws, the flag is still
        // set and the destructor tries the write once more.
        reached_ = false;
    }

private:
    statistic::statistic& stat_;
    int unwinding_;
    bool reached_ = false;
};

// Turns an absent resource into a StoryError, so callers always hold a real text.
platform::TextResource requireText(std::string_view name) {
    auto res = platform::current().resources->text(name);
    if (!res) throw StoryError("story resource \"" + std::string(name) + "\" is missing");
    return std::move(*res);
}

}  // namespace

gameContext::gameContext(scene::Canvas& canvas) : mc(canvas), stat(&canvas) {}

// A restart or a jump drops the context while a percentage download may still be under way.
gameContext::~gameContext() {
    // The body runs before the members are destroyed, so the achievements inside stat are still
    // alive for this call.
    if (mc.server) mc.server->forget(stat.Ma());
}

void gameContext::Load() {
    const auto gc = requireText("gc_" + platform::storyLanguage());
    ContextFile file;
    try {
        json::fromText(gc.text, file, gc.file);
    } catch (const json::Error& e) {
        throw StoryError(e.what());
    }
    playerName = std::move(file.playerName);
    activeThreads = std::move(file.activeThreads);
    nPCs = std::move(file.nPCs);
    lang = std::move(file.lang);
    release = std::move(file.release);

    threads.clear();
    threadFiles.clear();
    storyMemory = std::make_unique<StoryMemory>();
    const StoryAllocator memory(storyMemory.get());
    const auto names = platform::current().resources->list("story");
    if (names.empty()) throw StoryError("no thread files under story/");
    // The checks of the story lint, with the same verdict; each thread is checked as it is read, and
    // the first finding is reported once every file has been read.
    StoryChecker checker(nPCs);
    for (const auto& name : names) {
        const auto res = requireText(name);
        thread parsed(memory);
        try {
            json::fromText(res.text, parsed, res.file);
        } catch (const json::Error& e) {
            throw StoryError(e.what());
        }
        thread th(memory);
        th.setCurrentState(parsed.MCurrentState());
        th.MID(parsed.MID());
        th.MIDToIState() = std::move(parsed.MIDToIState());
        th.StartState(parsed.StartState());
        checker.add(res.file, th);
        threads.push_back(std::move(th));
        threadFiles.push_back(res.file);
    }
    if (!checker.empty())
        for (const auto& finding : checker.findings())
            if (!finding.warning) throw StoryError(finding.text());
    // A record without a file starts with this story; one read from a file says its own release.
    stat.Release(release.Release);
    stat.init();
    // Statistics kept with an earlier release name its states; they follow the moves.
    if (const int32_t from = stat.Release(); from != release.Release) {
        if (from < release.Release) stat.moveStates([&](int32_t id) { return release.carried(id, from); });
        stat.Release(release.Release);
    }
}

void gameContext::init() {
    for (auto& th : threads) {
        th.updateLastTime();
        th.checkAndSetLock();
    }
    // Every record of a new table is locked, so nothing opened earlier in this context carries
    // over.
    sl = stateLocking();
}

void gameContext::Save(const std::filesystem::path& file) const {
    // The output holds what fields() visits: lock records, language, player name, threads, active
    // threads and characters. The statistics, the end-of-game flag and the thread file names are
    // not part of it.
    platform::files::writeAtomic(file, json::toText(*this));
}

void gameContext::startGame(eventQueue& eq) {
    StatisticPass pass(stat);
    // A thread that waits for a state of another thread is released when that state is reached,
    // also by a thread walked before it in this pass: the pass then goes round once more.
    for (bool released = true; released;) {
        released = false;
        for (auto& th : threads) {
            while (!th.MLock()) {
                const AState* state = th.state(th.MCurrentState());
                if (!state)
                    throw StoryError("thread " + idText(th.MID()) + ": current state " + idText(th.MCurrentState()) +
                                     " is not a state of the thread");
                const auto thID = static_cast<int32_t>(th.MID().value_or(0));
                const auto stateID = static_cast<int32_t>(state->getID());

                if (const auto* awaiting = dynamic_cast<const stateWait*>(state); awaiting && awaiting->mAfter) {
                    if (!reachedState(*awaiting->mAfter)) {
                        th.MLock(true);
                        break;
                    }
                    if (const auto told = awaitedTold(*awaiting->mAfter, eq))
                        th.MTimeLastMessage(std::max(th.MTimeLastMessage(), *told));
                }

                sl.unlockingState(stateID, eq, thID, state->origin());
                checkThForStart(stateID);
                pass.reached(stateID);

                eventState ev(*state, thID, th.MTimeLastMessage());
                // what waits for this state comes after its lines have been typed, not among them
                if (releaseAwaiting(state->getID(), ev.PublishTime.addSeconds(ev.summationDelay()))) released = true;
                platform::DateTime base = th.MTimeLastMessage().addSeconds(1);
                if (ev.TimeForAnswer > 0) base = base.addSeconds(ev.TimeForAnswer);
                if (!isHistoryState(state->getID())) base = base.addSeconds(ev.summationDelay());
                th.MTimeLastMessage(base);
                const bool pause = ev.isPause();
                eq.addEventState(std::move(ev));

                th.MLock(pause);
                if (pause) break;
                if (state->isEndThread()) {
                    th.MLock(true);
                    if (isEndGame()) stat.EndDate(platform::now());
                    if (mc.server) mc.server->sendAchivToServer(stat.Ma(), stat);
                    break;
                }
                th.setCurrentState(state->getNextStates().empty() ? OptionalId() : state->getNextStates().front());
            }
        }
    }
    pass.finish();
}

const thread* gameContext::threadOfState(StateId id) const {
    for (const auto& th : threads)
        if (th.MIDToIState().contains(OptionalId(id))) return &th;
    return nullptr;
}

bool gameContext::reachedState(StateId id) const {
    // The thread that has the state tells, from the progress alone: it stands on a state after it,
    // or on it when it asks or ends (a thread stands on a state it has not delivered only while it
    // waits for its start, or on a pause of this kind, which no pause waits for). The statistics'
    // record of reached states may be missing, or left from an earlier game.
    const thread* owner = threadOfState(id);
    if (!owner || !owner->MCurrentState()) return false;
    const AState* awaited = owner->state(OptionalId(id));
    if (!awaited) return false;
    if (*owner->MCurrentState() == id)
        return owner->MLock() && (awaited->isEndThread() || !awaited->buildChoices().empty());
    return owner->leadsOnTo(OptionalId(id), owner->MCurrentState());
}

std::optional<platform::DateTime> gameContext::awaitedTold(StateId id, const eventQueue& eq) const {
    const thread* owner = threadOfState(id);
    if (!owner) return std::nullopt;
    const AState* state = owner->state(OptionalId(id));
    if (!state) return std::nullopt;
    // Events keep no state id: the state's event is known by what the state builds. A half-delivered
    // one has dropped leading lines. A pause's length depends on the hour it began and on the fast
    // mode, so a wait state is known by the rest.
    const auto thID = static_cast<int32_t>(owner->MID().value_or(0));
    const eventState built(*state, thID, platform::now());
    const bool wait = dynamic_cast<const stateWait*>(state) != nullptr;
    const auto& lines = built.Messages;
    for (const auto& ev : eq.Queue()) {
        if (ev.Th != thID || ev.Origin != built.Origin || ev.ImagePath != built.ImagePath || *ev.Choices != *built.Choices)
            continue;
        if (!wait && ev.TimeForAnswer != built.TimeForAnswer) continue;
        const auto& left = ev.Messages;
        if (lines.empty() ? !left.empty()
                          : left.empty() || left.size() > lines.size() ||
                                !std::equal(left.begin(), left.end(), lines.end() - static_cast<std::ptrdiff_t>(left.size())))
            continue;
        return ev.PublishTime.addSeconds(ev.summationDelay());
    }
    return std::nullopt;
}

bool gameContext::releaseAwaiting(StateId reached, platform::DateTime at) {
    bool any = false;
    for (auto& th : threads) {
        if (!th.MLock()) continue;
        const auto* awaiting = dynamic_cast<const stateWait*>(th.state(th.MCurrentState()));
        if (!awaiting || awaiting->mAfter != OptionalId(reached)) continue;
        th.MLock(false);
        th.MTimeLastMessage(std::max(th.MTimeLastMessage(), at));
        any = true;
    }
    return any;
}

// An allowed answer makes its target the current state. A refused one leaves the current state
// alone and queues the record's lock message, so the pass below delivers the same state again and
// the player can choose anew.
void gameContext::continueGame(int32_t choicedState, int32_t IDThread, eventQueue& eq) {
    checkNotifOn(choicedState);
    thread* currentTh = getThreadByID(IDThread);
    if (!currentTh) {
        reportError("currentTh is null");
        return;
    }
    if (!sl.checkLockingState(choicedState)) {
        currentTh->setCurrentState(static_cast<uint32_t>(choicedState));
    } else {
        std::string message;
        if (const lockRecord* record = sl.getLockingRecord(choicedState))
            message = record->LockMessage();
        else
            reportError("Lock record dont found");
        const AState* current = currentTh->state(currentTh->MCurrentState());
        eq.addEventState(eventState(message, IDThread, current ? current->origin() : 0));
    }
    currentTh->MLock(false);
    // The player may have taken any length of time to answer, so the new events are timed from now
    // and not from the old base.
    currentTh->updateLastTime();
    startGame(eq);
}

void gameContext::reportError(const std::string& message) {
    statistic::ErrorController::sendErrorStack(std::runtime_error(message), getSession(), &mc);
}

// Failure, be it an unknown thread, a missing state or no successor, is returned as 0, which is a
// set value and not null.
OptionalId gameContext::moveToNextState(int32_t thID, eventQueue& queue) {
    thread* th = getThreadByID(thID);
    if (!th) return 0u;
    const AState* state = th->state(th->MCurrentState());
    if (!state) return 0u;
    const auto& next = state->getNextStates();
    if (next.empty()) {
        Log::debug("Cannot move to next state because this state is last");
        return 0u;
    }
    // One draw serves both the successor and the answer text. They belong together because the
    // check in Load demands that answers are numbered by position and that each has a successor at
    // the same index.
    const int idx = RandomNumber(0, static_cast<int>(next.size()));
    th->MLock(false);
    if (const auto* choice = dynamic_cast<const stateChoice*>(state)) {
        const std::string text = getTextChoice(*choice, idx);
        Log::debug("text choice " + text);
        Log::debug("queue size before " + std::to_string(queue.Queue().size()));
        queue.addEventState(eventState(text, thID, state->origin()));
        Log::debug("queue size after " + std::to_string(queue.Queue().size()));
    }
    return next[static_cast<size_t>(idx)];
}

OptionalId gameContext::moveToPreviousState(int32_t thID) {
    thread* th = getThreadByID(thID);
    if (!th) return 0u;
    // No path is recorded, so the step back is a search: the first state in the map that lists the
    // current one as a successor wins, even if the player came through another.
    for (const auto& [key, istate] : th->MIDToIState()) {
        const auto* state = dynamic_cast<const AState*>(istate.get());
        if (state && state->isContainsNextState(th->MCurrentState())) {
            Log::debug("шаг назад, current state = " + idText(th->MCurrentState()));
            th->MLock(false);
            Log::debug("шаг назад, current state после изменения = " + idText(th->MCurrentState()));
            return state->getID();
        }
    }
    return 0u;
}

void gameContext::setCurrentState(int32_t thID, OptionalId currentState, eventQueue& events) {
    thread* th = getThreadByID(thID);
    if (!th) return;
    th->MLock(false);
    th->setCurrentState(currentState);
    // Emptied before the pass, so events queued from the old position are not delivered beside the
    // new ones.
    events.Clear();
    startGame(events);
}

// Wakes each thread that names this state as a start, with its time base set to now. When called
// from startGame, a woken thread further down the list gets its turn in the same pass.
void gameContext::checkThForStart(int32_t currStateID) {
    for (auto& th : threads) {
        const auto& start = th.StartState();
        if (std::find(start.begin(), start.end(), currStateID) != start.end()) {
            th.MLock(false);
            th.updateLastTime();
        }
    }
}

void gameContext::checkNotifOn(int32_t choicedState) {
    if (choicedState == static_cast<int32_t>(NotificationsOnState) && mc.driver) mc.driver->registerNotificationChannel();
}

void gameContext::workWithStatistic(const AState& currentState) {
    const auto id = static_cast<int32_t>(currentState.getID());
    stat.addStateID(id);
    stat.checkCurrentAchiev(id);
    stat.deleteTrackDuplicates();
    stat.saveStatistic();
}

// Besides answering, this sets endGame, which nothing in the class sets back.
bool gameContext::isEndGame() {
    for (const auto& th : threads)
        if (!th.MLock()) return false;
    endGame = true;
    return true;
}

// The pointer leads into the threads vector, so adding or deleting threads can invalidate it.
// Comparing as int64_t keeps a negative id from matching a large unsigned identifier.
thread* gameContext::getThreadByID(int32_t id) {
    for (auto& th : threads)
        if (th.MID() && static_cast<int64_t>(*th.MID()) == id) return &th;
    return nullptr;
}

const NPC* gameContext::getNPC(int32_t index) const {
    for (const auto& n : nPCs)
        if (n.mId == index) return &n;
    return nullptr;
}

std::string gameContext::getTextChoice(const stateChoice& input, int32_t index) {
    if (index >= 0)
        for (const auto& c : input.mChoices)
            if (static_cast<int64_t>(c.mID) == index) return "@" + std::string(c.mText);
    return MissingChoiceText;
}

int gameContext::RandomNumber(int min, int max) { return platform::current().random->range(min, max); }

// One above the highest identifier in the story: 3, 7 and 5 give 8. The flag tells a story without
// states, which gives 0, from one whose highest identifier is 0, which gives 1.
StateId gameContext::getIDForNewState() const {
    bool any = false;
    StateId best = 0;
    for (const auto& th : threads)
        for (const auto& [key, state] : th.MIDToIState()) {
            best = any ? std::max(best, state->getID()) : state->getID();
            any = true;
        }
    return any ? best + 1 : 0;
}

void gameContext::deleteActiveThread(const thread& input) {
    std::erase(activeThreads, input.getThID());
}

void gameContext::deleteThreads(thread*& input) {
    if (!input) return;
    // Has to run before the erase, since it reads the thread's identifier.
    deleteActiveThread(*input);
    const thread* target = input;
    // Matched by address, so a pointer to a thread outside this list erases nothing. The caller's
    // pointer is then cleared, as its target is gone; other pointers to this or later threads
    // become invalid too.
    std::erase_if(threads, [target](const thread& t) { return &t == target; });
    input = nullptr;
}

}  // namespace parlevo::core
