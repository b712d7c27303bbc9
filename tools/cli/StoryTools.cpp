/*
 * Loads a story from an assets folder, gathers its problems as findings instead of stopping at the
 * first, and prints them as lint lines or draws the story as a Graphviz graph. Loading happens in
 * the constructor of `Story`; the check functions then run over the loaded threads and append to
 * the same `findings` list, which `lintStory` prints in that order and counts at the end. The two
 * timing checks work on a `Flow` per thread, a backward view of which states lead to which. The
 * release checks ask whether the states of an earlier story, read from a list or from another
 * assets folder, still have a place in this one. `graphStory` uses the same loading but runs no
 * check and prints findings only when there is no thread to draw.
 */
#include "StoryTools.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "TimeWords.h"
#include "core/AState.h"
#include "platform/Language.h"
#include "core/eventState.h"
#include "core/gameContext.h"
#include "core/stateLocking.h"
#include "core/storyCheck.h"
#include "core/storyRelease.h"
#include "core/thread.h"
#include "driver/mainComposition.h"
#include "platform/Json.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "statistic/managerAchievements.h"
#include "core/StoryNames.h"

namespace parlevo::cli {
namespace fs = std::filesystem;
namespace json = platform::json;
namespace text = platform::text;
using core::AState;
using core::OptionalId;

namespace {

using core::story::NoPhoto;
using core::story::Participants;

// Pictures and sounds the screens and notifications use whatever the story says.
constexpr const char* InterfaceResources[] = {
    "icons/achive", "icons/achiveWhite", "icons/backArrow", "icons/backArrowWhite", "icons/goldCircle",
    "icons/redCircle", "icons/whiteCircle", "icons/whiteCircle80x80", "icons/infoIcon", "icons/infoIconWhite",
    "icons/settingsIcon", "icons/settingsIconWhite", "icons/leftArrowClassic", "icons/leftArrowNight",
    "icons/rightArrowClassic", "icons/rightArrowNight", "icons/playForAudioClassic", "icons/playForAudioNight",
    "icons/playForAudioSpecial", "icons/pauseForAudioClassic", "icons/pauseForAudioNight",
    "icons/pauseForAudioSpecial", "app_icon_small", "app_icon_large"};

std::string idText(OptionalId id) { return id ? std::to_string(*id) : std::string("null"); }

// The story as the files hold it, read without stopping at the first problem.
struct Story {
    // Set as soon as the text is in hand, before it is parsed, so later findings can name the file
    // even when its JSON was refused.
    std::string contextFile;
    std::vector<core::NPC> characters;
    core::storyRelease release;
    // Other code keeps pointers to these elements (`index()`, and the flow maps keyed by thread
    // address), so the vector must not grow, shrink or be reordered once the constructor is done.
    struct Thread {
        std::string file;
        core::thread th;
    };
    std::vector<Thread> threads;
    // Has a value only after a file was parsed to its end; the checks and the graph skip
    // everything about achievements without it.
    std::optional<statistic::managerAchievements> achievements;
    std::string achievementsFile;
    // Written by loading and by the check functions alike; nothing sorts it, so the order of the
    // calls is the order of the printed lines.
    std::vector<core::StoryFinding> findings;

    // Each failure becomes a finding and loading goes on, so the members may be left empty or
    // partly filled, and the checks have to cope with that.
    explicit Story(const platform::FolderResources& resources) {
        // A file too large to read is an error of its own, and the file counts as read.
        const auto read = [&](const std::string& name, bool& refused) -> std::optional<platform::TextResource> {
            try {
                return resources.text(name);
            } catch (const std::runtime_error& e) {
                const auto file = resources.locate(name);
                error(file ? file->string() : name, {}, {}, e.what());
                // Tells a file that is there but could not be read from one that is absent. The
                // callers look at it before they report a missing file, so one problem does not
                // give two errors.
                refused = true;
                return std::nullopt;
            }
        };
        bool refused = false;
        const std::string gcName = "gc_" + platform::storyLanguage();
        if (const auto gc = read(gcName, refused)) {
            contextFile = gc->file;
            try {
                // Parsed into a local and moved over only on success: a file refused halfway
                // leaves `characters` and `release` at their defaults rather than half filled.
                core::ContextFile f;
                json::fromText(gc->text, f, gc->file);
                characters = std::move(f.nPCs);
                release = std::move(f.release);
            } catch (const json::Error& e) {
                error(gc->file, {}, {}, e.what());
            }
        } else if (!refused) {
            error(gcName, {}, {}, "the game-context resource is missing");
        }
        const auto names = resources.list("story");
        if (names.empty()) error("story/", {}, {}, "no thread files");
        for (const auto& name : names) {
            const auto res = read(name, refused);
            if (!res) continue;
            Thread t{res->file, {}};
            try {
                json::fromText(res->text, t.th, res->file);
            } catch (const json::Error& e) {
                error(res->file, {}, {}, e.what());
                // A refused file adds no thread. The later checks then know none of its states, so
                // references to them from achievements or lock records are reported as well.
                continue;
            }
            threads.push_back(std::move(t));
        }
        // What the loader refuses.
        std::vector<core::ThreadFile> files;
        // The addresses are taken only now, when `threads` has its final size; taken inside the
        // loop above, they would dangle after the vector reallocated.
        for (const auto& t : threads) files.push_back({t.file, &t.th});
        for (auto& f : core::checkStory(characters, files)) findings.push_back(std::move(f));
        const std::string achName = "achievements/achievements_" + platform::storyLanguage();
        // `read` sets the flag but does not clear it. Left over from the context file or a thread
        // file, it would keep a missing achievements file from being reported.
        refused = false;
        if (const auto res = read(achName, refused)) {
            achievementsFile = res->file;
            try {
                statistic::managerAchievements ma;
                json::fromText(res->text, ma, res->file);
                achievements = std::move(ma);
            } catch (const json::Error& e) {
                error(res->file, {}, {}, e.what());
            }
        } else if (!refused) {
            error(achName, {}, {}, "the achievement definitions are missing");
        }
    }

    // `state` has two levels: no outer value means the finding is not about a state, while an
    // outer value holding a null identifier is printed as "state null". Passing `{}` gives the
    // first, passing a map key the second.
    void error(const std::string& file, OptionalId th, std::optional<OptionalId> state, std::string what) {
        findings.push_back({file, th, state, std::move(what), false});
    }
    void warning(const std::string& file, OptionalId th, std::optional<OptionalId> state, std::string what) {
        findings.push_back({file, th, state, std::move(what), true});
    }

    // Every state of the story by identifier, with its thread.
    std::map<uint32_t, std::pair<const Thread*, const AState*>> index() const {
        // `emplace` keeps the first state when an identifier occurs twice. The pointers lead into
        // `threads`, so the map is good only while the story lives and its threads stay as they
        // are.
        std::map<uint32_t, std::pair<const Thread*, const AState*>> all;
        for (const auto& t : threads)
            for (const auto& [key, s] : t.th.MIDToIState())
                if (const auto* a = dynamic_cast<const AState*>(s.get())) all.emplace(a->getID(), std::pair{&t, a});
        return all;
    }
};

// The resource a stored picture path names: the sender's name of a group picture taken off.
std::string picturePath(std::string path, int32_t origin) {
    // Only paths of the group chat carry a sender: the name plus "X" gives "X". The first
    // participant whose name begins the path is taken off, and a path with no such name, or of
    // another dialog, is returned whole.
    if (origin == driver::mainComposition::GroupChat)
        for (const std::string_view p : Participants)
            if (path.starts_with(p)) return path.substr(p.size());
    return path;
}

// The states are walked first, because that walk also collects the dialogs in use; avatars and
// photos are then asked for only where a dialog is used.
void checkContent(Story& story, const platform::FolderResources& resources) {
    std::set<int32_t> usedDialogs;
    const auto resource = [&](const Story::Thread& t, OptionalId key, const std::string& name, const std::string& what) {
        if (!resources.locate(name)) story.error(t.file, t.th.MID(), key, what + " \"" + name + "\" does not exist");
    };
    for (const auto& t : story.threads) {
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const bool fullscreen = dynamic_cast<const core::stateFullScreen*>(s) != nullptr;
            const bool enterWord = dynamic_cast<const core::stateEnterWord*>(s) != nullptr;
            // Full-screen and word-entry states do not make their origin a used dialog, so a
            // character with no other states needs no avatar here.
            if (!fullscreen && !enterWord) usedDialogs.insert(s->origin());
            // A phrase counts as news only if it ends with the literal below and splits at '|'
            // into exactly four parts: in "a|b|c|Читать далее..." the picture is "c". With more or
            // fewer parts no picture is looked up.
            if (const auto* d = dynamic_cast<const core::stateDialogue*>(s))
                for (const auto& phrase : d->mPhrases)
                    if (const auto parts = text::split(phrase.mPhrase, '|');
                        text::endsWith(phrase.mPhrase, "Читать далее...") && parts.size() == 4)
                        resource(t, key, parts[2], "the news picture");
            // "sounds" in the path changes only the wording of the error; clips and pictures are
            // looked up in the same way.
            if (const auto* img = dynamic_cast<const core::stateImage*>(s))
                resource(t, key, picturePath(std::string(img->mPath), s->origin()),
                         img->mPath.find("sounds") != std::string::npos ? "the voice clip" : "the picture");
            // The local name hides the namespace alias `fs` inside this statement, so filesystem
            // names cannot be reached through it here.
            if (const auto* fs = dynamic_cast<const core::stateFullScreen*>(s))
                resource(t, key, std::string(fs->mPath), "the full-screen picture");
        }
    }
    for (const auto& c : story.characters) {
        if (!usedDialogs.contains(c.mId)) continue;
        if (!resources.locate("photos\\" + c.mName + "Circle"))
            story.error(story.contextFile, {}, {}, "the avatar \"photos\\" + c.mName + "Circle\" of dialog " + std::to_string(c.mId) + " does not exist");
        // A missing photo is only a warning, unlike the avatar above. Dialogs in `NoPhoto` are
        // left out, and so is the group chat, whose pictures are checked for each participant
        // below.
        if (std::ranges::find(NoPhoto, c.mId) == NoPhoto.end() &&
            c.mId != driver::mainComposition::GroupChat && !resources.locate("photos\\" + c.mName))
            story.warning(story.contextFile, {}, {}, "the photo \"photos\\" + c.mName + "\" of dialog " + std::to_string(c.mId) + " does not exist");
    }
    if (usedDialogs.contains(driver::mainComposition::GroupChat))
        for (const std::string_view p : Participants)
            for (const std::string& name : {"photos\\" + std::string(p) + "Circle", "photos\\" + std::string(p)})
                if (!resources.locate(name))
                    story.error(story.contextFile, {}, {}, "the group participant's picture \"" + name + "\" does not exist");
    // These have no file that refers to them, so the name of the resource itself takes the place
    // of the file in the finding.
    for (const char* name : InterfaceResources)
        if (!resources.locate(name)) story.error(name, {}, {}, "the interface picture does not exist");
    if (!resources.locate(driver::mainComposition::MessageSound))
        story.error(std::string(driver::mainComposition::MessageSound), {}, {}, "the message sound does not exist");
}

void checkReferences(Story& story) {
    const auto all = story.index();
    // Takes a wide signed number and refuses negatives before the cast: -1 would otherwise become
    // 4294967295 and be looked up as an identifier.
    const auto exists = [&](int64_t id) { return id >= 0 && all.contains(static_cast<uint32_t>(id)); };
    if (story.achievements)
        for (const auto& [key, a] : story.achievements->Achievements()) {
            if (!exists(key))
                story.error(story.achievementsFile, {}, {}, "achievement " + std::to_string(key) + " names no state of the story");
            // -1 means that there is no previous achievement; any other value has to name a state.
            if (a.IDPrevious() != -1 && !exists(a.IDPrevious()))
                story.error(story.achievementsFile, {}, {},
                            "achievement " + std::to_string(key) + ": IDPrevious " + std::to_string(a.IDPrevious()) +
                                " names no state of the story");
        }
    const core::stateLocking locks;
    // The lock records come from a default-constructed object and not from the assets, so a
    // finding names the record by its number, counted from 1, instead of a file.
    for (size_t i = 0; i < locks.records.size(); ++i) {
        std::vector<int32_t> ids = locks.records[i].LockedStates();
        ids.insert(ids.end(), locks.records[i].UnlockedStates().begin(), locks.records[i].UnlockedStates().end());
        for (int32_t id : ids)
            if (!exists(id))
                story.error("lock record " + std::to_string(i + 1), {}, {},
                            "state " + std::to_string(id) + " is not a state of the story");
    }
}

void checkReachable(Story& story) {
    const auto all = story.index();
    // Threads reachable from the start: those that run at once, then those some reached state starts.
    std::set<OptionalId> started;
    // Shared by all threads and kept across passes: it answers whether a thread may start and also
    // stops the walk at states already visited.
    std::set<uint32_t> reached;
    bool grew = true;
    // One pass is not enough, since a thread may be started by a state of a thread later in the
    // list. If A starts on state 20 of B and B starts at once, the first pass skips A and reaches
    // 20, the second starts A, and the third starts nothing and ends the loop. Each repeated pass
    // has started at least one thread, so it ends.
    while (grew) {
        grew = false;
        for (const auto& t : story.threads) {
            if (started.contains(t.th.MID())) continue;
            const auto& start = t.th.StartState();
            // An empty StartState never starts the thread. The test `s > 0` keeps negative numbers
            // from turning into large identifiers in the cast.
            const bool starts = !start.empty() && (start.front() == 0 || std::any_of(start.begin(), start.end(), [&](int32_t s) {
                                                       return s > 0 && reached.contains(static_cast<uint32_t>(s));
                                                   }));
            if (!starts) continue;
            started.insert(t.th.MID());
            grew = true;
            std::vector<OptionalId> todo{t.th.MCurrentState()};
            while (!todo.empty()) {
                const OptionalId id = todo.back();
                todo.pop_back();
                const AState* s = t.th.state(id);
                // The insertion doubles as the visited test, so states that lead back to each
                // other do not loop for ever. Null successors and identifiers the thread does not
                // know are dropped here too.
                if (!s || !reached.insert(s->getID()).second) continue;
                for (const auto& n : s->getNextStates()) todo.push_back(n);
            }
        }
    }
    for (const auto& t : story.threads) {
        // Judged only after the loop above has settled. One warning stands for the whole thread,
        // instead of one for each of its states.
        if (!started.contains(t.th.MID())) {
            story.warning(t.file, t.th.MID(), {}, "the thread never starts: no reachable state is in its StartState");
            continue;
        }
        for (const auto& [key, s] : t.th.MIDToIState()) {
            if (s && !reached.contains(s->getID())) story.warning(t.file, t.th.MID(), key, "unreachable state");
            // A pause waiting for a state no way reaches holds its thread there for good.
            if (const auto* w = dynamic_cast<const core::stateWait*>(s.get());
                w && w->mAfter && reached.contains(s->getID()) && !reached.contains(*w->mAfter))
                story.warning(t.file, t.th.MID(), key,
                              "waits for state " + std::to_string(*w->mAfter) + ", which no way reaches: the thread stops here");
        }
    }
}

// ---- timing: where lines land on the clock, and how long after an answer a state is delivered

// Every state of one thread with the states that lead to it (answers, and the first successor otherwise).
struct Flow {
    // Keyed by the successor, and holds only predecessors without choices. A state behind an
    // answer is noted in `answerTargets` instead, without the choice it belongs to, so whoever
    // needs that choice has to search the thread for it.
    std::map<uint32_t, std::vector<uint32_t>> before;
    std::set<uint32_t> answerTargets;
};

// Turns the successor lists around. A choice state 5 with successors 6 and 7 puts both into
// `answerTargets`; a plain state 8 with successors 9 and 10 gives `before[9] = {8}` and nothing
// for 10.
Flow flowOf(const core::thread& th) {
    Flow f;
    for (const auto& [key, istate] : th.MIDToIState()) {
        const auto* s = dynamic_cast<const AState*>(istate.get());
        if (!s) continue;
        const bool choice = !s->buildChoices().empty();
        const auto& next = s->getNextStates();
        for (size_t i = 0; i < next.size(); ++i) {
            // A null in first place does not move the second successor up: `i` is 1 by then and
            // the next line ends the loop for a state without choices.
            if (!next[i]) continue;
            if (!choice && i > 0) break;  // only the first successor is followed
            if (choice) f.answerTargets.insert(*next[i]);
            else f.before[*next[i]].push_back(s->getID());
        }
    }
    return f;
}

// Null for a state of another type and also for a pause whose `mUntil` does not parse as a time of
// day; both then count as ordinary states in the timing checks.
const core::stateWait* untilPause(const AState* s) {
    const auto* w = dynamic_cast<const core::stateWait*>(s);
    return w && core::stateWait::parseUntil(w->mUntil) ? w : nullptr;
}

// Lines that name a time of day where no pause until a time of day comes before them on every way there.
void checkTimeOfDay(Story& story) {
    const auto all = story.index();
    std::map<const Story::Thread*, Flow> flows;
    for (const auto& t : story.threads) flows.emplace(&t, flowOf(t.th));
    // Greatest fixpoint: a state is in place when it is such a pause, or when every way into it is.
    std::map<uint32_t, bool> placed;
    // Starting from true matters for states that form a loop: they stay in place if every way into
    // the loop is, whereas starting from false they would wait for each other and never get there.
    // Values only ever go from true to false, which also makes the loop below end.
    for (const auto& [id, ts] : all) placed[id] = true;
    // Whether whatever starts the thread leaves it in place. A start at once (0) or a single
    // starting state that is not in place gives false; starting states the story does not have are
    // passed over, and if none is left the answer is false too.
    const auto entryPlaced = [&](const Story::Thread& t) {
        bool any = false;
        for (int32_t start : t.th.StartState()) {
            if (start == 0) return false;
            const auto it = placed.find(static_cast<uint32_t>(start));
            if (it == placed.end()) continue;
            if (!it->second) return false;
            any = true;
        }
        return any;
    };
    // Clearing one state can undo others that were visited earlier in the same pass, so passes
    // repeat until one changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [id, ts] : all) {
            if (!placed[id]) continue;
            const auto& [t, s] = ts;
            if (untilPause(s)) continue;
            const Flow& f = flows.at(t);
            // Only the state where the thread begins depends on what starts the thread. A state
            // with no way in at all stays in place and gets no warning here; `checkReachable` is
            // what reports it.
            bool ok = !(t->th.MCurrentState() == OptionalId(id) && !entryPlaced(*t));
            // One bad way is enough: with predecessors 3 and 4, of which only 3 is in place, the
            // state is cleared.
            if (const auto it = f.before.find(id); ok && it != f.before.end())
                for (uint32_t p : it->second) ok = ok && placed[p];
            // states reached through answers follow their choice state, which is in place or not itself
            if (ok && f.answerTargets.contains(id))
                for (const auto& [key, istate] : t->th.MIDToIState()) {
                    // A choice passes on its own value, however long the player takes to answer.
                    // Several choices may lead to the same state, so the whole thread is searched
                    // and all of them have to be in place.
                    const auto* c = dynamic_cast<const AState*>(istate.get());
                    if (c && !c->buildChoices().empty())
                        for (const auto& n : c->getNextStates())
                            if (n == OptionalId(id)) ok = ok && placed[c->getID()];
                }
            if (!ok) {
                placed[id] = false;
                changed = true;
            }
        }
    }
    for (const auto& [id, ts] : all) {
        const auto& [t, s] = ts;
        if (placed[id] || core::gameContext::isHistoryState(id)) continue;
        std::vector<std::string> lines = s->buildMessages();
        if (const auto* c = dynamic_cast<const core::stateChoice*>(s))
            for (const auto& a : c->mChoices) lines.emplace_back(a.mText);
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto words = timeOfDayWords(lines[i]);
            if (words.empty()) continue;
            story.warning(t->file, t->th.MID(), OptionalId(id),
                          "line " + std::to_string(i) + " names a time of day (\"" + words.front() +
                              "\") that no pause until a time of day puts in place: \"" + lines[i] + "\"");
        }
    }
}

// Achievements unlock when navigation reaches their state, which is when the player answers; a state
// delivered long after that answer would show its achievement before the player reads what earns it.
void checkAchievementTiming(Story& story) {
    if (!story.achievements) return;
    constexpr double MaxSeconds = 60.0;
    const auto all = story.index();
    std::map<const Story::Thread*, Flow> flows;
    for (const auto& t : story.threads) flows.emplace(&t, flowOf(t.th));
    // Marks a wait whose length depends on the clock. It lies far above `MaxSeconds`, so a way
    // with such a pause is always reported, and the message below recognises it by its size.
    constexpr double Unknown = 1e12;
    // Seconds from the answer (or the thread's start) to the moment the pass reaches a state, on the longest way.
    std::map<uint32_t, double> reachedAfter;
    // Works backwards from a state through its predecessors and remembers each result, so states
    // shared by many ways are computed once. It is a `std::function` because it calls itself.
    std::function<double(uint32_t)> after = [&](uint32_t id) -> double {
        if (const auto it = reachedAfter.find(id); it != reachedAfter.end()) return it->second;
        reachedAfter[id] = 0.0;  // the loader refuses loops without answers; this only guards against them
        const auto& [t, s] = all.at(id);
        const Flow& f = flows.at(t);
        // -1 means no way in was found yet; on return it is raised to 0, so such a state counts as
        // reached with no delay.
        double best = -1.0;
        // An answer or the thread's beginning starts the count at 0, but the predecessors are
        // still looked at, since the longest way decides.
        if (f.answerTargets.contains(id) || t->th.MCurrentState() == OptionalId(id)) best = 0.0;
        if (const auto it = f.before.find(id); it != f.before.end())
            for (uint32_t p : it->second) {
                const AState* ps = all.at(p).second;
                const core::eventState ev(*ps, 0, platform::DateTime());
                // A predecessor with an answer time of 20 and delays of 5 costs 1 + 20 + 5 = 26 s.
                // If it was itself reached after 30 s, its successor is reached after 56 s. A
                // negative answer time counts as 0.
                const double step = untilPause(ps) ? Unknown : 1.0 + std::max(0, ps->buildTimeForAnswer()) + ev.summationDelay();
                best = std::max(best, after(p) + step);
            }
        return reachedAfter[id] = std::max(best, 0.0);
    };
    for (const auto& [key, a] : story.achievements->Achievements()) {
        // Achievements that name no state are reported by `checkReferences`; here they are
        // skipped, and `all.at` below relies on that.
        if (key < 0 || !all.contains(static_cast<uint32_t>(key))) continue;
        const auto id = static_cast<uint32_t>(key);
        const auto& [t, s] = all.at(id);
        // The state's own wait comes on top of the way to it and is at least one second. Reached
        // after 56 s with an answer time of 10, it is delivered after 66 s, which is over the
        // limit of 60 and gives a warning.
        const double wait = untilPause(s) ? Unknown : std::max(1, s->buildTimeForAnswer());
        const double delivered = after(id) + wait;
        if (delivered <= MaxSeconds) continue;
        const std::string when = delivered >= Unknown ? std::string("a pause until a time of day")
                                                       : std::to_string(static_cast<long long>(delivered)) + " s of story time";
        story.warning(t->file, t->th.MID(), OptionalId(id),
                      "the state of achievement \"" + a.Title() + "\" is delivered " + when +
                          " after the last answer before it; it unlocks at that answer, more than a minute too early");
    }
}

// ---- releases: the states an earlier story had, where a save could stand

struct EarlierRelease {
    int32_t release = core::storyRelease::FirstRelease;
    std::string fingerprint;
    std::map<int32_t, std::vector<int32_t>> threads;  // thread identifier to its state identifiers
};

// The list of released states the story compiler keeps: "release N fingerprint F", then
// "thread T: ID=KIND:ANCHOR ..." lines and a "moves: OLD>NEW ..." line per release.
std::vector<EarlierRelease> readReleasedList(const fs::path& file, Story& story) {
    // A file that cannot be opened gives an error and an empty list, so nothing is compared
    // afterwards.
    std::vector<EarlierRelease> out;
    std::ifstream in(file);
    if (!in) {
        story.error(file.string(), {}, {}, "cannot be read");
        return out;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The moves in the list are not needed: states are carried over by the moves in the
        // story's own context file.
        if (line.empty() || line.starts_with("#") || line.starts_with("moves:")) continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Reports the line and leaves it to the caller to go on, so one bad line does not hide
        // those after it.
        const auto bad = [&] { story.error(file.string() + ":" + std::to_string(number), {}, {}, "not a line of the released list"); };
        if (word == "release") {
            // The release is added even when its line is malformed; otherwise the thread lines
            // that follow would be counted to the release before it.
            EarlierRelease r;
            std::string label;
            if (!(words >> r.release >> label >> r.fingerprint) || label != "fingerprint") bad();
            out.push_back(std::move(r));
        } else if (word == "thread" && !out.empty()) {
            // A thread line that comes before any release does not get here but is reported as
            // bad; `out.back()` below depends on that.
            std::string th;
            words >> th;
            if (th.empty() || th.back() != ':') {
                bad();
                continue;
            }
            // The whole text has to be a number that fits: "12" gives 12, while "12a", an empty
            // text and a number too large for 32 bits give nothing.
            const auto toId = [](std::string_view digits) -> std::optional<int32_t> {
                int32_t v = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
                return ec == std::errc() && end == digits.data() + digits.size() ? std::optional(v) : std::nullopt;
            };
            const auto thread = toId(std::string_view(th).substr(0, th.size() - 1));
            if (!thread) {
                bad();
                continue;
            }
            auto& ids = out.back().threads[*thread];
            for (std::string state; words >> state;) {
                // Only the part before '=' is used, so "120=KIND:ANCHOR" gives 120. Without '='
                // the whole word is taken, and a plain "120" is accepted as well. A bad word is
                // reported and the rest of the line still counts.
                if (const auto id = toId(std::string_view(state).substr(0, state.find('=')))) ids.push_back(*id);
                else bad();
            }
        } else {
            bad();
        }
    }
    return out;
}

// What an assets folder of an earlier build holds: one release.
std::vector<EarlierRelease> readEarlierAssets(const fs::path& folder) {
    // The earlier story goes through the same loading as the current one, but the findings stay in
    // `old` and are not passed on. Threads without an identifier are left out, since states are
    // filed under it.
    const platform::FolderResources resources(folder);
    const Story old(resources);
    EarlierRelease r;
    r.release = old.release.Release;
    r.fingerprint = old.release.Fingerprint;
    for (const auto& t : old.threads)
        for (const auto& [key, s] : t.th.MIDToIState())
            if (s && t.th.MID()) r.threads[static_cast<int32_t>(*t.th.MID())].push_back(static_cast<int32_t>(s->getID()));
    return {r};
}

// Every move ends at a state of the story, once the moves of the later releases are taken too.
void checkMoves(Story& story) {
    const auto all = story.index();
    // The message names the state where the move finally ends, which can differ from the `to`
    // written in the file when a later release moves it again. A negative result counts as no
    // state and is tested before the cast.
    for (const auto& [release, moves] : story.release.Moves)
        for (const auto& [from, to] : moves)
            if (const int32_t end = story.release.carried(to, release); end < 0 || !all.contains(static_cast<uint32_t>(end)))
                story.error(story.contextFile, {}, {},
                            "release " + std::to_string(release) + " moves state " + std::to_string(from) + " to state " +
                                std::to_string(end) + ", which is not a state of the story");
}

// A save of an earlier release may stand at any of its states: each must still be there, or be moved.
void checkAgainst(Story& story, const fs::path& against) {
    // A folder is read as the assets of an earlier build, anything else as the released list; both
    // give the same structure, so the comparison below does not care which it was.
    const bool folder = fs::is_directory(against);
    const auto releases = folder ? readEarlierAssets(against) : readReleasedList(against, story);
    const auto all = story.index();
    const std::string file = against.string();
    const auto current = story.release.Release;
    for (const auto& r : releases) {
        if (r.release > current) {
            story.error(file, {}, {}, "release " + std::to_string(r.release) + " is later than the story's release " +
                                          std::to_string(current));
            continue;
        }
        // For the same release only the fingerprints are compared. There are no moves between a
        // release and itself, so its states are not looked at one by one.
        if (r.release == current) {
            if (r.fingerprint != story.release.Fingerprint)
                story.warning(file, {}, {}, "the story differs from release " + std::to_string(r.release) +
                                                " as released; raise its release, or saves of release " +
                                                std::to_string(r.release) + " are carried over without moves");
            continue;
        }
        for (const auto& [th, ids] : r.threads)
            for (const int32_t id : ids) {
                // Three outcomes for state 40: carried to 40 and still there, nothing is printed;
                // carried to 55 and 55 exists, a note says so; the result is negative or not in
                // the story, an error.
                const int32_t to = story.release.carried(id, r.release);
                const auto it = to < 0 ? all.end() : all.find(static_cast<uint32_t>(to));
                const std::string what = "state " + std::to_string(id) + " of release " + std::to_string(r.release);
                if (it == all.end()) {
                    story.error(file, th, OptionalId(static_cast<uint32_t>(id)),
                                what + " is not in the story and no move covers it; a save there goes back to the latest state of "
                                       "its thread the player reached");
                    continue;
                }
                if (to == id) continue;
                // A move into another thread is described differently, because a save's position
                // belongs to the old thread and cannot follow the state there.
                const auto movedTo = it->second.first->th.MID();
                std::string where = "a save there goes to state " + std::to_string(to);
                if (movedTo != OptionalId(static_cast<uint32_t>(th)))
                    where = "it moved to state " + std::to_string(to) + " of thread " + idText(movedTo) +
                            ": its statistics go there, a save standing there goes back to the latest state of thread " +
                            std::to_string(th) + " the player reached";
                core::StoryFinding f{file, th, OptionalId(static_cast<uint32_t>(id)), what + ": " + where, false};
                // A note tells what happens to a save but is no problem, so it counts neither as
                // an error nor as a warning.
                f.note = true;
                story.findings.push_back(std::move(f));
            }
    }
}

// Gives, for example, "error: FILE: thread 3: state 12: TEXT", leaving out the thread or state
// part when the finding has none. A note is labelled as such whatever its warning flag says.
std::string lintLine(const core::StoryFinding& f) {
    std::string line = (f.note ? "note: " : f.warning ? "warning: " : "error: ") + f.file;
    if (f.thread) line += ": thread " + std::to_string(*f.thread);
    if (f.state) line += ": state " + idText(*f.state);
    // Messages from the JSON reader already name their file.
    std::string what = f.what;
    // The 2 covers the colon and the space after the file name, which would otherwise be printed
    // twice.
    if (what.starts_with(f.file + ": ")) what = what.substr(f.file.size() + 2);
    return line + ": " + what;
}

// Quotes and backslashes are escaped, and a real newline becomes the two characters \n, which
// Graphviz shows as a line break. Callers therefore pass real newlines: a backslash and n written
// out would have the backslash doubled and appear as text.
std::string dotQuoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Returns 1 only when there are errors; warnings and notes alone give 0. Problems met while
// loading are in the list already, before the first check adds to it.
int lintStory(const fs::path& assets, std::ostream& out, std::ostream& err, const std::optional<fs::path>& against) {
    const platform::FolderResources resources(assets);
    Story story(resources);
    checkContent(story, resources);
    checkReferences(story);
    checkReachable(story);
    checkTimeOfDay(story);
    checkAchievementTiming(story);
    checkMoves(story);
    // Comes after the other checks, so what concerns earlier releases stands at the end of the
    // output.
    if (against) checkAgainst(story, *against);
    size_t errors = 0, warnings = 0;
    for (const auto& f : story.findings) {
        out << lintLine(f) << '\n';
        if (!f.note) (f.warning ? warnings : errors)++;
    }
    err << errors << " errors, " << warnings << " warnings in " << story.threads.size() << " threads\n";
    return errors ? 1 : 0;
}

int graphStory(const fs::path& assets, std::ostream& out, std::ostream& err) {
    const platform::FolderResources resources(assets);
    Story story(resources);
    // A story with some unreadable files is still drawn from the threads that were read; only with
    // none at all are the findings printed and 2 returned.
    if (story.threads.empty()) {
        for (const auto& f : story.findings) err << lintLine(f) << '\n';
        return 2;
    }
    std::set<int32_t> lockTargets, unlockers, achievementStates;
    const core::stateLocking locks;
    for (const auto& r : locks.records) {
        lockTargets.insert(r.LockedStates().begin(), r.LockedStates().end());
        unlockers.insert(r.UnlockedStates().begin(), r.UnlockedStates().end());
    }
    if (story.achievements)
        for (const auto& [key, a] : story.achievements->Achievements()) achievementStates.insert(key);

    out << "digraph story {\n  rankdir=TB;\n  node [shape=box, style=rounded, fontname=\"DejaVu Sans\", fontsize=10];\n"
           "  edge [fontname=\"DejaVu Sans\", fontsize=9];\n";
    for (const auto& t : story.threads) {
        // Graphviz draws a subgraph as a framed box only when its name begins with "cluster", so
        // the prefix has to stay.
        out << "  subgraph cluster_" << idText(t.th.MID()) << " {\n    label=" << dotQuoted("thread " + idText(t.th.MID()) + ": " + fs::path(t.file).filename().string()) << ";\n";
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const auto id = static_cast<int32_t>(s->getID());
            std::string label;
            // The detailed description may throw; the general one takes its place, so a single
            // state does not stop the whole graph.
            try {
                label = s->getDescription();
            } catch (const std::exception&) {
                label = s->getGeneralDescription();
            }
            out << "    s" << id << " [label=" << dotQuoted(label + "\ndialog " + std::to_string(s->origin()));
            if (dynamic_cast<const core::stateChoice*>(s)) out << ", shape=diamond";
            // Three outlines mark the end of the game and two the end of a thread; a state that is
            // both gets three.
            if (s->isEndGame()) out << ", peripheries=3";
            else if (s->isEndThread()) out << ", peripheries=2";
            if (achievementStates.contains(id)) out << ", style=\"rounded,filled\", fillcolor=gold";
            if (lockTargets.contains(id)) out << ", color=red, penwidth=2";
            if (unlockers.contains(id)) out << ", color=darkgreen, penwidth=2";
            out << "];\n";
        }
        out << "  }\n";
        // Edges are written after the cluster is closed. Graphviz puts a node into the subgraph
        // where it is first named, so an edge inside the braces that names a state of another
        // thread could pull it into the wrong box.
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const auto* choice = dynamic_cast<const core::stateChoice*>(s);
            const auto& next = s->getNextStates();
            for (size_t i = 0; i < next.size(); ++i) {
                if (!next[i]) continue;
                if (!choice && i > 0) break;  // only the first successor is followed
                out << "  s" << s->getID() << " -> s" << *next[i];
                // The bound guards against more successors than answers: the surplus edges are
                // drawn without a label or colour.
                if (choice && i < choice->mChoices.size()) {
                    out << " [label=" << dotQuoted(choice->mChoices[i].mText);
                    // Colours the answer itself when it leads to a state that a lock record can
                    // lock, to match the red frame of that state.
                    if (lockTargets.contains(static_cast<int32_t>(*next[i]))) out << ", color=red, fontcolor=red";
                    out << "]";
                }
                out << ";\n";
            }
        }
        // With StartState {0, 12} and a first state 30, only s12 -> s30 is drawn: 0 means a start
        // at once and is no state. A thread without a current state has nothing to point to.
        for (int32_t start : t.th.StartState())
            if (start != 0 && t.th.MCurrentState())
                out << "  s" << start << " -> s" << *t.th.MCurrentState() << " [style=dotted, color=blue, label=\"starts\"];\n";
        for (const auto& [key, istate] : t.th.MIDToIState())
            if (const auto* w = dynamic_cast<const core::stateWait*>(istate.get()); w && w->mAfter)
                out << "  s" << *w->mAfter << " -> s" << w->getID() << " [style=dotted, color=purple, label=\"waits for\"];\n";
    }
    out << "}\n";
    return 0;
}

// `lintLine` is local to this file; this gives `checkStoryFlow` the same form, so the output of
// both commands reads alike.
std::string findingLine(const core::StoryFinding& f) { return lintLine(f); }

}  // namespace parlevo::cli
