/*
 * Makes story states in a chosen memory resource and derives from their loaded fields what play
 * and the logs use: messages, answer maps, image paths, waiting times and short descriptions. The
 * registry pairs each kind's type name with a maker, which hands one resource both to the state's
 * operator new and to its members' allocator. Deleting a state reads the header in front of it to
 * find that resource again. The build and description methods are const and work from the fields
 * alone.
 */
#include "core/AState.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "platform/Text.h"

namespace parlevo::core {
namespace text = platform::text;
namespace {

constexpr size_t CutOff = 30;

std::string cut(std::string_view s) {
    return text::length(s) <= CutOff ? std::string(s) : text::left(s, CutOff) + "...";
}

// The name is read from a throwaway T, so each kind must be cheap to default-construct.
template <class T>
void addKind(platform::json::TypeRegistry<IState>& r) {
    r.add(std::string(T().jsonTypeName()), [](std::pmr::memory_resource* memory) {
        return std::unique_ptr<IState>(new (memory) T(StoryAllocator(memory)));
    });
}

// Each state is preceded by the memory it came from and the size taken there, so that deleting it
// through any pointer gives it back where it came from; the header keeps the state's own alignment.
struct StateHeader {
    std::pmr::memory_resource* memory;
    std::size_t bytes;
};
constexpr std::size_t HeaderBytes = alignof(std::max_align_t);
// The state begins HeaderBytes into the block, so a header that outgrew this would be overwritten
// by the state.
static_assert(sizeof(StateHeader) <= HeaderBytes);

void giveBack(void* p) {
    if (!p) return;
    auto* block = static_cast<std::byte*>(p) - HeaderBytes;
    // Copied out first, because the header lies inside the block that the next line releases.
    const StateHeader header = *reinterpret_cast<StateHeader*>(block);
    header.memory->deallocate(block, header.bytes, HeaderBytes);
}

}  // namespace

void* IState::operator new(std::size_t size, std::pmr::memory_resource* memory) {
    // The total with the header is stored, since deallocate must get the same size that allocate
    // got.
    const std::size_t bytes = size + HeaderBytes;
    auto* block = static_cast<std::byte*>(memory->allocate(bytes, HeaderBytes));
    ::new (block) StateHeader{memory, bytes};
    return block + HeaderBytes;
}

void IState::operator delete(void* p, std::size_t) { giveBack(p); }

// Called when a constructor throws after the memory was taken.
void IState::operator delete(void* p, std::pmr::memory_resource*) { giveBack(p); }

// Built once, on the first call. A new kind has to be added here before it can be made by its type
// name.
const platform::json::TypeRegistry<IState>& IState::registry() {
    static const auto r = [] {
        platform::json::TypeRegistry<IState> reg;
        addKind<stateChoice>(reg);
        addKind<stateDialogue>(reg);
        addKind<stateEnterWord>(reg);
        addKind<stateFullScreen>(reg);
        addKind<stateImage>(reg);
        addKind<stateWait>(reg);
        return reg;
    }();
    return r;
}

void Phrase::sayPhrase() const { std::cout << "    " << mPhrase << '\n'; }

// An empty x matches an empty successor, so asking for nullopt tells whether some path ends here.
bool AState::isContainsNextState(OptionalId x) const {
    for (const auto& n : mNextStates)
        if (n == x) return true;
    return false;
}

std::string AState::getGeneralDescription() const {
    return std::string("[") + kindLetter() + "-" + std::to_string(mID) + "]: ";
}

// Answers pair with successors by index, and surplus successors are ignored. When two answers
// share a text, the later one's successor stays.
AState::ChoiceMap stateChoice::buildChoices() const {
    ChoiceMap map;
    for (size_t i = 0; i < mChoices.size(); ++i) {
        if (i >= mNextStates.size() || !mNextStates[i])
            throw std::runtime_error("choice state " + std::to_string(mID) + ": answer " + std::to_string(i) +
                                     " has no successor");
        map.insert_or_assign(std::string(mChoices[i].mText), static_cast<int32_t>(*mNextStates[i]));
    }
    return map;
}

std::string stateChoice::getDescription() const { return getGeneralDescription() + cut(mTitle); }

stateDialogue::stateDialogue(StateId id, std::string_view description, const std::vector<OptionalId>& next,
                             const std::vector<Phrase>& phrases, bool endThread, bool endGame)
    : AState(id, description, next), mPhrases(phrases.begin(), phrases.end()) {
    mEndThread = endThread;
    mEndGame = endGame;
    // Replaces the list the base constructor copied: an ending state has exactly one successor,
    // the empty one.
    if (endThread || endGame) mNextStates = {std::nullopt};
}

std::vector<std::string> stateDialogue::buildMessages() const {
    std::vector<std::string> out;
    out.reserve(mPhrases.size());
    for (const auto& p : mPhrases) out.emplace_back(p.mPhrase);
    return out;
}

std::string stateDialogue::getDescription() const {
    if (mPhrases.empty()) throw std::runtime_error("dialogue state " + std::to_string(mID) + " has no phrases");
    const std::string_view first = mPhrases.front().mPhrase;
    const size_t n = text::length(first);
    if (n > CutOff) return getGeneralDescription() + text::left(first, CutOff) + "...";
    // Must precede the last return, where n - 1 would wrap around for an empty line.
    if (n == 0) return getGeneralDescription() + "...";
    // The last character gives way to the dots: "Hello." becomes "Hello...".
    return getGeneralDescription() + text::left(first, n - 1) + "...";
}

// Options are appended to the path as text, as in "a.png, fullscreen, zoom". The event queue
// searches an event's ImagePath for "fullscreen", so that word must stay as it is.
std::string stateFullScreen::buildImagePath() const {
    std::string p = std::string(mPath) + ", fullscreen";
    if (mAnimationZoom) p += ", zoom";
    if (mAnimationSlide) p += ", slide";
    return p;
}

std::optional<stateWait::TimeOfDay> stateWait::parseUntil(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The size is tested first, which makes the fixed indexes valid. "07:45" passes, "7:45" does
    // not.
    if (text.size() != 5 || text[2] != ':' || !digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4]))
        return std::nullopt;
    const TimeOfDay t{(text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0')};
    if (t.hour > 23 || t.minute > 59) return std::nullopt;
    return t;
}

platform::DateTime stateWait::nextLocal(platform::DateTime earliest, TimeOfDay at) {
    // Built from the calendar fields of each day, so a change of clocks never shifts it by an hour.
    const auto day = earliest.local();
    for (int d = 0; d < 3; ++d) {
        // With earliest at 23:10 and a target of 07:30, day 0 is already past and day 1 is
        // returned. The day number may run beyond the month's end, so fromLocal has to carry it
        // over.
        const auto candidate = platform::DateTime::fromLocal(day.year, day.month, day.day + d, at.hour, at.minute);
        if (candidate >= earliest) return candidate;
    }
    return earliest;  // not reached: one of three consecutive days has that time after `earliest`
}

int32_t stateWait::waitFrom(platform::DateTime base) const {
    if (mUntil.empty()) return buildTimeForAnswer();
    const auto at = parseUntil(mUntil);
    // A malformed mUntil counts as none, leaving the plain delay; a malformed mUntilEnd just drops
    // the span.
    if (!at) return buildTimeForAnswer();
    const platform::DateTime earliest = base.addSeconds(static_cast<double>(mDelay));
    if (const auto end = parseUntil(mUntilEnd)) {
        const auto local = earliest.local();
        const int now = local.hour * 60 + local.minute, from = at->hour * 60 + at->minute, to = end->hour * 60 + end->minute;
        // The end is exclusive, and equal ends make an empty span. For 22:00 to 07:00, from is
        // 1320 and to is 420, so the second test applies: 23:30 (1410) is inside, 12:00 (720) is
        // not.
        const bool inside = from <= to ? now >= from && now < to : now >= from || now < to;
        if (inside) return static_cast<int32_t>(mDelay);
    }
    // Counted from base, so the delay is included: base 20:00, an hour's delay and mUntil 22:00
    // give 7200. Rounding up keeps the pause from ending before that time.
    return static_cast<int32_t>(std::ceil(nextLocal(earliest, *at).secondsSince(base)));
}

std::string stateWait::getDescription() const {
    return getGeneralDescription() + std::to_string(mDelay) + "sec, " + cut(mTitle);
}

}  // namespace parlevo::core
