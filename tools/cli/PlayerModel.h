#pragma once
// Player models for the seeded autoplay: a player who sleeps, works, answers late and leaves some
// dialogs alone, and what such a player meets: choices lost, lines at the wrong hour, long empty
// stretches of the waking day, an ending reached or not.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/EventLines.h"
#include "platform/DateTime.h"

namespace parlevo::core {
class gameContext;
}

namespace parlevo::cli {

// A span of the local day in minutes, [from, to); it may run past midnight.
struct DaySpan {
    int from = 0;
    int to = 0;
    bool contains(int minuteOfDay) const {
        return from <= to ? minuteOfDay >= from && minuteOfDay < to : minuteOfDay >= from || minuteOfDay < to;
    }
};

struct Profile {
    std::optional<DaySpan> asleep;  // every day
    std::optional<DaySpan> work;    // Monday to Friday
    int minDelay = 0;               // seconds from seeing a choice to answering it
    int maxDelay = 0;
    std::set<int32_t> ignored;  // dialogs the player never opens

    bool asleepAt(platform::DateTime t) const;
    // Neither asleep nor at work: the player reads and answers.
    bool available(platform::DateTime t) const;
    // The first whole minute after `t` at which available() is not what it is at `t`; `limit` when
    // that comes later.
    platform::DateTime nextChange(platform::DateTime t, platform::DateTime limit) const;
};

struct ProfileError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The words of `autoplay` after the seed and the longest time: asleep[=HH:MM-HH:MM],
// work[=HH:MM-HH:MM], minutes, hours, delay=MIN-MAX (seconds), ignore=D[,D...], awake.
// Throws ProfileError naming the word it cannot read.
Profile parseProfile(const std::vector<std::string>& words);

// What one autoplay with a profile met.
struct AutoplayTally {
    bool ended = false;
    double days = 0;  // from the start of the autoplay to the ending, or to where it stopped
    int answers = 0;
    int lostChoices = 0;
    int offHour = 0;
    int quiet = 0;
};

// What the player model needs of the run it plays in.
class AutoplayHost {
public:
    virtual ~AutoplayHost() = default;
    virtual platform::DateTime now() const = 0;
    // Runs the game until done() or for `seconds`; whether done() held.
    virtual bool runUntil(const std::function<bool()>& done, double seconds) = 0;
    virtual void answer(int32_t dialog, const std::string& text) = 0;
    // Goes back to the dialog list, as a player putting the phone away.
    virtual void leaveDialogs() = 0;
    // Called after each frame from now on; an empty function stops it.
    virtual void onFrame(std::function<void()> hook) = 0;
    virtual const core::gameContext* context() const = 0;
    virtual Printer& printer() = 0;
};

// Plays like `autoplay SEED` with the player of `profile`, for at most `seconds`, printing the
// events "lost-choice", "off-hour", "quiet" as they happen and "autoplay" at the end.
AutoplayTally playProfile(AutoplayHost& host, uint64_t seed, double seconds, const Profile& profile);

// Which tallies a script expects of the last autoplay with a profile: "ending [DAYS]", "no EVENT" or
// "some EVENT" with EVENT lost-choice, off-hour or quiet. Empty when they hold, else why not.
// Throws ProfileError for words it cannot read.
std::string unmetExpectation(const AutoplayTally& tally, const std::vector<std::string>& words);

}  // namespace parlevo::cli
