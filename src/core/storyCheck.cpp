/*
 * Checks story threads and returns each problem as a finding that names its file, thread and,
 * where it fits, the state. A StateIndex lays a thread's states out in key order; the per-thread
 * checks walk it for keys, successors, pauses and the start, and look for loops only when nothing
 * else was found. StoryChecker takes the threads in story-list order, runs those checks, records
 * which thread owns each state identifier and keeps copies of start states and awaited states.
 * References between threads are settled in findings() and empty(), so their answer is complete
 * only once the whole list has been added.
 */
#include "core/storyCheck.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <initializer_list>

#include "core/annotation.h"
#include "platform/Text.h"
#include "core/StoryNames.h"

namespace parlevo::core {
namespace {

using story::GroupChat;
using story::Participants;

bool isHistoryState(StateId id) { return std::ranges::find(story::HistoryStates, id) != story::HistoryStates.end(); }

// The state as the kind K, or null: every kind is final and has a letter of its own, so the letter decides.
template <class K>
const K* as(const AState* s) {
    // A null state gives null, so an index entry without a story state may be passed straight in.
    // The cast itself checks nothing and relies on the letter alone.
    return s && s->kindLetter() == K::Letter ? static_cast<const K*>(s) : nullptr;
}

// Has to be constexpr for the assertion below to run it at compile time. Each letter is compared
// with those after it, so a pair is met once.
constexpr bool distinctLetters(std::initializer_list<char> letters) {
    for (auto a = letters.begin(); a != letters.end(); ++a)
        for (auto b = a + 1; b != letters.end(); ++b)
            if (*a == *b) return false;
    return true;
}
// A new kind used with as<K> has to be listed here too, or a letter it shares with another would
// go unnoticed.
static_assert(distinctLetters({stateChoice::Letter, stateDialogue::Letter, stateEnterWord::Letter, stateFullScreen::Letter,
                               stateImage::Letter, stateWait::Letter}),
              "as<K> tells the kinds apart by their letters");

std::string idText(OptionalId id) { return id ? std::to_string(*id) : std::string("null"); }

// A story text in a finding: whole when short, else its start, so that a runaway line does not
// make a runaway message.
std::string quoted(std::string_view text) {
    constexpr size_t Shown = 200;
    if (text.size() <= Shown) return "\"" + std::string(text) + "\"";
    // text[200] exists because of the length test above and is the first byte left out. If a
    // two-byte character fills bytes 199 and 200, cut steps back to 199 and the character is
    // dropped whole.
    size_t cut = Shown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

// The limits of one state; each finding names the state's key.
template <class Add>
void checkSize(const AState& s, Add add) {
    const auto tooLong = [](const std::string& what, size_t size, size_t limit) {
        return what + " is " + std::to_string(size) + " bytes long, more than the " + std::to_string(limit) + " allowed";
    };
    // The description has no limit of its own but counts towards the total.
    size_t total = s.MDescription().size();
    // Set for dialogue and choice states alone, so the other kinds pass the count limit with 0.
    size_t items = 0;
    // Adds a text to the state's total and holds it to the line limit: 8192 bytes pass, 8193 are
    // reported.
    const auto text = [&](const std::string& what, std::string_view t) {
        total += t.size();
        if (t.size() > StoryLimits::Line) add(tooLong(what, t.size(), StoryLimits::Line));
    };
    if (const auto* d = as<stateDialogue>(&s)) {
        items = d->mPhrases.size();
        for (size_t i = 0; i < d->mPhrases.size(); ++i) text("line " + std::to_string(i), d->mPhrases[i].mPhrase);
    }
    if (const auto* c = as<stateChoice>(&s)) {
        items = c->mChoices.size();
        for (size_t i = 0; i < c->mChoices.size(); ++i) text("answer " + std::to_string(i), c->mChoices[i].mText);
        text("MTitle", c->mTitle);
    }
    if (const auto* w = as<stateWait>(&s)) text("MTitle", w->mTitle);
    // A state is of one kind, so at most one of the two tests sets the path; for other kinds it
    // stays empty and adds nothing.
    std::string_view path;
    if (const auto* f = as<stateFullScreen>(&s)) path = f->mPath;
    if (const auto* i = as<stateImage>(&s)) path = i->mPath;
    total += path.size();
    if (path.size() > StoryLimits::PicturePath) add(tooLong("MPath", path.size(), StoryLimits::PicturePath));
    if (items > StoryLimits::StateLines)
        add("has " + std::to_string(items) + " lines or answers, more than the " + std::to_string(StoryLimits::StateLines) +
            " allowed");
    if (total > StoryLimits::StateText)
        add("holds " + std::to_string(total) + " bytes of text, more than the " + std::to_string(StoryLimits::StateText) +
            " allowed");
}

// The states of a thread in one array in key order, as the thread's map holds them: the checks
// walk the states several times and look many up, which costs less in an array than in the map.
class StateIndex {
public:
    // Both pointers lead to objects the thread owns, so an index must not outlive the thread or a
    // change to its states.
    struct Entry {
        OptionalId key;
        const IState* istate;
        const AState* state;  // the same as a story state, or null
    };
    static constexpr size_t None = static_cast<size_t>(-1);

    explicit StateIndex(const thread& th) {
        entries_.reserve(th.MIDToIState().size());
        for (const auto& [key, istate] : th.MIDToIState())
            entries_.push_back({key, istate.get(), istate ? istate->storyState() : nullptr});
    }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    const Entry& operator[](size_t position) const { return entries_[position]; }
    // The position of a key, or None.
    size_t position(OptionalId key) const {
        // The binary search rests on the ascending key order taken over from the map; an empty key
        // sorts before every number.
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const Entry& e, OptionalId k) { return e.key < k; });
        return it != entries_.end() && it->key == key ? static_cast<size_t>(it - entries_.begin()) : None;
    }
    bool contains(OptionalId key) const { return position(key) != None; }
    // The same, looking first at the position after `from`: a successor is most often the next state.
    size_t positionAfter(size_t from, OptionalId key) const {
        // The result is the same either way; the neighbour test only saves the search when a
        // successor's key comes next in order.
        return from + 1 < entries_.size() && entries_[from + 1].key == key ? from + 1 : position(key);
    }

private:
    std::vector<Entry> entries_;
};

// Whether the state's answers are not empty, without building them: the loop check runs only on a
// thread without findings, where every answer has its successor.
bool offersAnswers(const AState& s) {
    if (const auto* choice = as<stateChoice>(&s)) return !choice->mChoices.empty();
    // Other kinds make their answers on request, so these have to be built before they can be
    // counted.
    return !s.buildChoices().empty();
}

// A run of states without answers that comes back to itself would never let the pass stop.
std::optional<std::string> findLoop(const StateIndex& index) {
    // Marks states from which a walk is known to stop. Later walks break off on reaching one, so a
    // state joins a path at most once in the whole search.
    std::vector<bool> safe(index.size());
    std::vector<size_t> path;
    for (size_t first = 0; first < index.size(); ++first) {
        path.clear();
        for (size_t at = first; at != StateIndex::None && !safe[at];) {
            // Meeting a position already on the path closes the loop, and only the part from there
            // on is named: for 5 -> 6 -> 7 -> 6 the text reads "states 6 -> 7 -> 6".
            if (const auto again = std::find(path.begin(), path.end(), at); again != path.end()) {
                std::string loop;
                for (auto it = again; it != path.end(); ++it) loop += idText(index[*it].key) + " -> ";
                return "states " + loop + idText(index[at].key) + " form a loop that offers no answer";
            }
            const AState* s = index[at].state;
            if (!s || s->isEndThread() || offersAnswers(*s)) break;
            path.push_back(at);
            // front() needs a successor to exist. checkThread sees to that by calling this
            // function only when its own checks found nothing.
            at = index.positionAfter(at, s->getNextStates().front());
        }
        // The walk ended without meeting itself, so nothing on its path can lead into a loop.
        for (const size_t p : path) safe[p] = true;
    }
    return std::nullopt;
}

std::vector<StoryFinding> checkThread(const thread& th, const StateIndex& index, size_t position, const std::string& file);

}  // namespace

// The state is optional twice over: empty outside, the finding is about the whole thread; an empty
// key inside still names an entry and prints as "MIDToIState.null".
std::string StoryFinding::text() const {
    return file + ": " + (state ? "member MIDToIState." + idText(*state) + ": " : std::string()) + what;
}

namespace {

// Takes the index from its caller, so that StoryChecker::add builds one index for these checks and
// its own.
std::vector<StoryFinding> checkThread(const thread& th, const StateIndex& index, size_t position, const std::string& file) {
    std::vector<StoryFinding> out;
    const auto add = [&](std::optional<OptionalId> state, std::string what) {
        out.push_back({file, th.MID(), state, std::move(what), false});
    };
    // What the game plays all the same: the author hears of it, the loader does not refuse it.
    const auto warn = [&](std::optional<OptionalId> state, std::string what) {
        out.push_back({file, th.MID(), state, std::move(what), true});
    };
    if (!th.MID() || *th.MID() != position)
        add({}, "thread identifier " + idText(th.MID()) + " is not its position " + std::to_string(position) +
                    " in the story list (files are taken in name order)");
    if (th.StartState().empty()) add({}, "member StartState is empty");
    for (size_t at = 0; at < index.size(); ++at) {
        const auto& [key, istate, state] = index[at];
        if (!istate) {
            add(key, "is null");
            continue;
        }
        // A state under a wrong key gets this one finding; its other checks wait until key and
        // identifier agree.
        if (key != OptionalId(istate->getID())) {
            add(key, "holds state " + std::to_string(istate->getID()) + " under another key");
            continue;
        }
        // An empty MUntil or MUntilEnd counts as not set and is passed over; only a text that
        // parseUntil cannot read is reported.
        if (const auto* wait = as<stateWait>(state);
            wait && !wait->mUntil.empty() && !stateWait::parseUntil(wait->mUntil))
            warn(key, "MUntil " + quoted(wait->mUntil) + " is not a time of day written HH:MM; the pause lasts MDelay alone");
        if (const auto* wait = as<stateWait>(state);
            wait && !wait->mUntilEnd.empty() && !stateWait::parseUntil(wait->mUntilEnd))
            warn(key, "MUntilEnd " + quoted(wait->mUntilEnd) +
                          " is not a time of day written HH:MM; the pause lasts until MUntil");
        // Whether another thread has the awaited state cannot be told from this thread alone, so
        // StoryChecker settles that once the threads are in.
        if (const auto* wait = as<stateWait>(state); wait && wait->mAfter && index.contains(wait->mAfter))
            add(key, "MAfter " + idText(wait->mAfter) +
                         " is a state of this thread; the pause waits for a state of another thread");
        if (const auto* choice = as<stateChoice>(state)) {
            for (size_t i = 0; i < choice->mChoices.size(); ++i) {
                // Answer i leads to successor i. The size is tested before the element is read,
                // and a list that is too short gets the same finding as an empty entry.
                if (i >= choice->getNextStates().size() || !choice->getNextStates()[i])
                    add(key, "answer " + std::to_string(i) + " (" + quoted(choice->mChoices[i].mText) +
                                 ") has no successor in MNextStates");
                else if (!index.contains(choice->getNextStates()[i]))
                    add(key, "answer " + std::to_string(i) + " leads to state " + idText(choice->getNextStates()[i]) +
                                 ", which is not a state of this thread");
                if (choice->mChoices[i].mID != i)
                    warn(key, "answer " + std::to_string(i) + " has MID " + std::to_string(choice->mChoices[i].mID) +
                                 "; answers are numbered by position");
            }
            // A choice without answers goes on to the test below and is held to the rule for
            // states that lead on by themselves.
            if (!choice->mChoices.empty()) continue;
        }
        if (state->isEndThread()) continue;
        const auto& next = state->getNextStates();
        // Only the first successor is looked at, the same one findLoop follows.
        if (next.empty() || !next.front())
            add(key, "neither offers answers nor ends its thread, and has no successor");
        else if (index.positionAfter(at, next.front()) == StateIndex::None)
            add(key, "successor " + idText(next.front()) + " is not a state of this thread");
    }
    // An unknown cursor is caught here first, so position() in the other branch cannot return
    // None.
    if (!index.contains(th.MCurrentState()))
        add({}, "member MCurrentState " + idText(th.MCurrentState()) + " is not a state of thread " +
                    std::to_string(position));
    // Locked there, it could not be told from a thread waiting for its start: the awaited state
    // would start it.
    else if (const auto* first = as<stateWait>(index[index.position(th.MCurrentState())].state);
             first && first->mAfter && !th.StartState().empty() && th.StartState().front() != 0)
        add({}, "the thread begins with a pause waiting for state " + idText(first->mAfter) +
                    " but has start states; put the pause after its first state");
    if (out.empty())
        if (auto loop = findLoop(index)) add({}, *loop);
    return out;
}

}  // namespace

std::vector<StoryFinding> checkThread(const thread& th, size_t position, const std::string& file) {
    return checkThread(th, StateIndex(th), position, file);
}

// The thread that first has each state identifier, in a table of open addressing: one array
// instead of a node per state.
class StoryChecker::Owners {
public:
    // Records `position` as the owner of `id`; false when `id` had an owner already.
    bool claim(StateId id, uint32_t position) {
        // Grows before the table would be more than half full: the first claim makes 1024 slots,
        // and the 513th identifier, as 513 * 2 exceeds 1024, makes 2048. The free slots are what
        // ends the probing in slotOf.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        Slot& slot = slots_[slotOf(id)];
        // The first owner stays, so a repeated identifier is reported against the later thread.
        if (slot.owner != 0) return false;
        slot = {id, position + 1};
        ++count_;
        return true;
    }
    // The empty table is tested first because slotOf needs at least one slot: its mask is the size
    // minus one.
    bool contains(StateId id) const { return !slots_.empty() && slots_[slotOf(id)].owner != 0; }

private:
    struct Slot {
        StateId id = 0;
        uint32_t owner = 0;  // the position plus one; 0 when the slot is free
    };
    // The slot of `id`, or the free one where it would go.
    size_t slotOf(StateId id) const {
        const size_t mask = slots_.size() - 1;
        // The multiplier is odd, so identifiers that follow one another land in different slots
        // until the table's length is used up; the mask stands in for a remainder because the
        // length is a power of two.
        size_t i = (id * 0x9E3779B1u) & mask;
        while (slots_[i].owner != 0 && slots_[i].id != id) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(std::max<size_t>(slots_.size() * 2, 1024));
        // After the swap, slots_ is the new empty table and old holds the entries. Each is placed
        // afresh, since its slot depends on the length; count_ stays as it is.
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.owner != 0) slots_[slotOf(s.id)] = s;
    }
    std::vector<Slot> slots_;  // a power of two long, at most half full
    size_t count_ = 0;
};

// The character identifiers are sorted here because add() looks them up by binary search.
StoryChecker::StoryChecker(const std::vector<NPC>& characters) : owners_(std::make_unique<Owners>()) {
    for (const auto& c : characters) dialogs_.push_back(c.mId);
    std::sort(dialogs_.begin(), dialogs_.end());
}

// Defined here because the unique_ptr can destroy Owners only where that class is complete.
StoryChecker::~StoryChecker() = default;

void StoryChecker::add(const std::string& file, const thread& th) {
    // Taken before this thread is appended, so the first thread gets 0. Threads must therefore be
    // added in the order of the story list.
    const size_t position = threads_.size();
    const StateIndex index(th);
    for (auto& f : checkThread(th, index, position, file)) own_.push_back(std::move(f));
    // Claims go by the state's own identifier, not by its key, and null entries claim nothing.
    for (const auto& [key, istate, state] : index)
        if (istate && !owners_->claim(istate->getID(), static_cast<uint32_t>(position)))
            own_.push_back({file, th.MID(), key,
                            "state " + std::to_string(istate->getID()) +
                                " is also a state of an earlier thread; state identifiers are unique in the story",
                            false});
    // Start states are copied because the thread may be gone by the time findings() runs. The
    // reference t holds, as nothing more is appended to threads_ during this call.
    Thread& t = threads_.emplace_back(Thread{file, th.MID(), th.StartState(), {}, {}});
    const auto add = [&](std::optional<OptionalId> state, std::string what, bool warning = false) {
        t.stateFindings.push_back({file, th.MID(), state, std::move(what), warning});
    };
    for (const auto& [key, istate, s] : index) {
        if (!s) continue;
        checkSize(*s, [&, k = key](std::string what) { add(k, std::move(what)); });
        const bool fullscreen = as<stateFullScreen>(s) != nullptr;
        // Full-screen and word-entry states are exempt; the origin of every other kind must be a
        // character.
        if (!fullscreen && !as<stateEnterWord>(s) && !std::binary_search(dialogs_.begin(), dialogs_.end(), s->origin()))
            add(key, "dialog " + std::to_string(s->origin()) + " is not a character");
        if (const auto* d = as<stateDialogue>(s)) {
            if (d->mPhrases.empty()) add(key, "a dialogue state without lines");
            for (size_t i = 0; i < d->mPhrases.size(); ++i) {
                const std::string_view line = d->mPhrases[i].mPhrase;
                const auto at = [i] { return "line " + std::to_string(i); };
                if (isHistoryState(s->getID())) {
                    // Only the exception matters: splitAnnotation is called to see whether it
                    // accepts the line, and its result is dropped.
                    try {
                        (void)splitAnnotation(line);
                    } catch (const std::invalid_argument& e) {
                        add(key, at() + " of a history state lacks its date annotation: " + e.what());
                    }
                }
                // A group line must open with "@" or with a participant's name. Failing that is a
                // warning, since the line is still delivered.
                if (s->origin() == GroupChat && !line.starts_with("@") &&
                    std::none_of(Participants.begin(), Participants.end(),
                                 [&](std::string_view p) { return line.starts_with(p); }))
                    add(key, at() + " of the group chat names no participant: " + quoted(line) +
                                 "; it is delivered without a typing line and drawn as an ordinary bubble",
                        true);
                // The ending marks a line as a news card, which must then split into exactly four
                // parts.
                if (platform::text::endsWith(line, "Читать далее...") && platform::text::split(line, '|').size() != 4)
                    add(key, at() + " is a news card without its four \"|\" fields");
            }
        }
        if (const auto* f = as<stateFullScreen>(s); f && !f->mPath.starts_with("fullscreens"))
            add(key, "a full-screen picture outside the folder fullscreens");
        // An awaited state of this same thread was already reported by checkThread. The others are
        // kept, as their thread may come later.
        if (const auto* w = as<stateWait>(s); w && w->mAfter && !index.contains(w->mAfter))
            t.awaited.emplace_back(key, *w->mAfter);
    }
}

// Lists the findings of own_ for all threads first, then thread by thread its start states, its
// state findings and its awaited states.
std::vector<StoryFinding> StoryChecker::findings() const {
    std::vector<StoryFinding> out = own_;
    for (const Thread& t : threads_) {
        // Start states may name a state of any thread, so they are looked up once every thread is in.
        for (const int32_t start : t.startState)
            if (start != 0 && (start < 0 || !owners_->contains(static_cast<StateId>(start))))
                out.push_back({t.file, t.id, {}, "start state " + std::to_string(start) + " is not a state of the story", true});
        out.insert(out.end(), t.stateFindings.begin(), t.stateFindings.end());
        for (const auto& [key, id] : t.awaited)
            if (!owners_->contains(id))
                out.push_back({t.file, t.id, key,
                               "MAfter " + std::to_string(id) +
                                   " is not a state of the story; the thread would stand on this pause for ever",
                               false});
    }
    return out;
}

// Repeats the conditions of findings() and stops at the first that holds, warnings included. A
// check added to one has to be added to the other.
bool StoryChecker::empty() const {
    if (!own_.empty()) return false;
    for (const Thread& t : threads_) {
        if (!t.stateFindings.empty()) return false;
        for (const int32_t start : t.startState)
            if (start != 0 && (start < 0 || !owners_->contains(static_cast<StateId>(start)))) return false;
        for (const auto& awaited : t.awaited)
            if (!owners_->contains(awaited.second)) return false;
    }
    return true;
}

// Each th must point to a thread, as it is dereferenced untested, and the order of the list gives
// the positions.
std::vector<StoryFinding> checkStory(const std::vector<NPC>& characters, const std::vector<ThreadFile>& threads) {
    StoryChecker checker(characters);
    for (const auto& t : threads) checker.add(t.file, *t.th);
    return checker.findings();
}

}  // namespace parlevo::core
