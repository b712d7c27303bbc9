// The story the game ships: clean for the lint, and played to its ends by the autoplayer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "Run.h"
#include "StoryTools.h"
#include "driver/CsGlobals.h"
#include "core/AState.h"
#include "core/gameContext.h"
#include "platform/Json.h"
#include "scene/Canvas.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace {

using parlevo::testing::sourceDir;

std::filesystem::path assets() { return sourceDir() / "assets"; }

TEST(BundledStory, LintFindsNoError) {
    std::ostringstream out, err;
    EXPECT_EQ(parlevo::cli::lintStory(assets(), out, err), 0) << out.str() << err.str();
    EXPECT_EQ(out.str().find("error:"), std::string::npos) << out.str();
}

// The states that end the game, and the track a finished run left in its statistics file.
struct Endings {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    std::set<int> states;
    Endings() {
        parlevo::core::gameContext gc(canvas);
        gc.Load();
        for (const auto& th : gc.Threads())
            for (const auto& [key, s] : th.MIDToIState())
                if (dynamic_cast<const parlevo::core::AState&>(*s).isEndGame()) states.insert(static_cast<int>(s->getID()));
    }
    std::vector<int32_t> track(const std::filesystem::path& data) {
        parlevo::platform::DesktopDevice device(data);
        parlevo::platform::Platform services = p.services;
        services.device = &device;
        parlevo::platform::ScopedPlatform scope(services);
        parlevo::statistic::statistic st(&canvas);
        st.init();
        return st.Track();
    }
};

// One line of a run's output, as far as these checks need it.
struct RunEvent {
    std::string at, event, text, time;
    int32_t id = 0;
    int32_t state = 0;  // of an answer: the state it leads to
    template <class V>
    void fields(V& v) {
        v("at", at);
        v("event", event);
        v("text", text);
        v("time", time);
        v("id", id);
        v("state", state);
    }
};

using parlevo::platform::DateTime;

// Seconds of the stretch from a to b that fall in the player's waking day, 08:00 to 23:00.
double wakingSeconds(DateTime a, DateTime b) {
    double awake = 0;
    for (DateTime t = a; t < b; t = t.addSeconds(300)) {
        const double step = std::min(300.0, b.secondsSince(t));
        const int hour = t.local().hour;
        if (hour >= 8 && hour < 23) awake += step;
    }
    return awake;
}

// The first line delivered after each pause until a time of day, with that time ("HH:MM", or the
// span "HH:MM-HH:MM" of a pause that ends at once inside it).
std::map<std::string, std::string> anchoredLines() {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    parlevo::core::gameContext gc(canvas);
    gc.Load();
    std::map<std::string, std::string> lines;
    for (const auto& th : gc.Threads())
        for (const auto& [key, s] : th.MIDToIState()) {
            const auto* w = dynamic_cast<const parlevo::core::stateWait*>(s.get());
            if (!w || w->mUntil.empty() || w->getNextStates().empty()) continue;
            const auto* next = th.state(w->getNextStates().front());
            if (!next || next->buildMessages().empty() || next->buildMessages().front().empty()) continue;
            lines.emplace(next->buildMessages().front(),
                          w->mUntilEnd.empty() ? std::string(w->mUntil) : std::string(w->mUntil) + "-" + std::string(w->mUntilEnd));
        }
    return lines;
}

// A run of the bundled story from `start` (ISO) with `seed`, keeping its files in `data`.
parlevo::cli::RunOptions storyRun(const parlevo::testing::TempDir& data, const std::string& start, uint64_t seed) {
    parlevo::cli::RunOptions o;
    o.assets = assets();
    o.data = data.path();
    o.start = DateTime::parse(start);
    o.seed = seed;
    return o;
}

// Minutes from the last "HH:MM" of the local day to the local time at; for a span "HH:MM-HH:MM",
// 0 inside it and the minutes from its beginning outside it.
int minutesLate(DateTime at, const std::string& hhmm) {
    const auto minutes = [](const std::string& t) { return std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2)); };
    const int want = minutes(hhmm);
    const auto l = at.local();
    const int late = ((l.hour * 60 + l.minute - want) % 1440 + 1440) % 1440;
    if (hhmm.size() == 11 && late < ((minutes(hhmm.substr(6)) - want) % 1440 + 1440) % 1440) return 0;
    return late;
}

TEST(BundledStory, AutoplayFromMorningAfternoonAndNightReachesEveryEndingWithTimesOfDayInPlace) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    Endings endings;
    ASSERT_GE(endings.states.size(), 2u);
    const auto anchored = anchoredLines();
    ASSERT_GE(anchored.size(), 10u);
    std::set<int> all;
    parlevo::statistic::managerAchievements definitions;
    definitions.loadAchievFromFile("achievements");
    for (const auto& [key, a] : definitions.Achievements()) all.insert(key);
    ASSERT_GE(all.size(), 10u);
    std::set<int> reached;
    const char* starts[] = {"2024-03-15T07:00:00+03:00", "2024-03-15T13:00:00+03:00", "2024-03-15T23:00:00+03:00"};
    for (const char* start : starts) {
        std::set<int> endingsReached;
        std::set<std::string> anchorsSeen;
        int runs = 0;
        // every start plays to every ending; the last one also until every achievement was earned
        const auto more = [&] {
            return endingsReached != endings.states || (start == starts[std::size(starts) - 1] && reached != all);
        };
        for (uint64_t seed = 1; seed <= 40 && more(); ++seed, ++runs) {
            parlevo::testing::TempDir data;
            const parlevo::cli::RunOptions o = storyRun(data, start, seed);
            std::istringstream script("autoplay " + std::to_string(seed) + " 604800\n");
            std::ostringstream out;
            ASSERT_EQ(parlevo::cli::runScript(o, script, out), 0) << start << " seed " << seed;
            std::istringstream lines(out.str());
            std::optional<DateTime> previous;
            bool ended = false;
            for (std::string line; std::getline(lines, line);) {
                if (!line.starts_with("{")) continue;
                RunEvent e;
                parlevo::platform::json::fromText(line, e, "run");
                const auto at = DateTime::parse(e.at);
                ASSERT_TRUE(at) << line;
                EXPECT_NE(e.event, "error") << start << " seed " << seed << ": " << line;
                if (e.event == "end") ended = true;
                if (e.event == "achievement") reached.insert(e.id);
                if (e.event != "message") continue;
                // the opening history is dated in the past; everything else is delivered now
                const auto time = DateTime::parse(e.time);
                if (time && time->secondsSince(*at) < -60) continue;
                if (previous) {
                    EXPECT_LE(wakingSeconds(*previous, *at), 3 * 3600.0)
                        << start << " seed " << seed << ": no message from " << previous->toIso() << " to " << at->toIso();
                }
                previous = at;
                if (const auto it = anchored.find(e.text); it != anchored.end()) {
                    EXPECT_LE(minutesLate(*at, it->second), 20) << start << " seed " << seed << ": \"" << e.text
                                                                << "\" due at " << it->second << " came at " << at->toIso();
                    anchorsSeen.insert(e.text);
                }
            }
            EXPECT_TRUE(ended) << start << " seed " << seed;
            parlevo::driver::CsGlobals::resetCsGlobals();
            for (int32_t id : endings.track(data.path()))
                if (endings.states.contains(id)) endingsReached.insert(id);
        }
        EXPECT_EQ(endingsReached, endings.states) << start << " after " << runs << " runs";
        // the night, the morning and the evening of every way were played
        EXPECT_GE(anchorsSeen.size(), anchored.size() / 2) << start;
    }
    EXPECT_EQ(reached, all);
}

// What waits for a state of another thread, by its first line: the awaited state's line (the line
// before it when it shows a picture) and the first line the waiting thread says after the pause.
// A timed scene is one whose pause is followed by a pause until a time of day: a night told on
// another thread's night. The others go on with a question once their own chat's earlier answers
// have been given, whenever that is.
struct AwaitedScene {
    std::string awaited, scene;
    bool timed = false;
};
std::vector<AwaitedScene> awaitedScenes() {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    parlevo::core::gameContext gc(canvas);
    gc.Load();
    const auto lineOf = [](const parlevo::core::AState* s) {
        const auto lines = s ? s->buildMessages() : std::vector<std::string>();
        return !lines.empty() && !lines.front().empty() ? lines.front() : std::string();
    };
    const auto firstLine = [&](const parlevo::core::thread& th, parlevo::core::OptionalId id) {
        for (int steps = 0; id && steps < 10; ++steps) {
            const auto* s = th.state(id);
            if (!s) break;
            if (auto line = lineOf(s); !line.empty()) return line;
            id = s->getNextStates().empty() ? parlevo::core::OptionalId() : s->getNextStates().front();
        }
        return std::string();
    };
    const auto awaitedLine = [&](const parlevo::core::thread& th, parlevo::core::OptionalId id) {
        if (auto line = lineOf(th.state(id)); !line.empty()) return line;
        for (const auto& [key, s] : th.MIDToIState())
            if (const auto* before = dynamic_cast<const parlevo::core::AState*>(s.get()); before && before->isContainsNextState(id))
                return firstLine(th, key);
        return std::string();
    };
    std::vector<AwaitedScene> out;
    for (const auto& th : gc.Threads())
        for (const auto& [key, s] : th.MIDToIState()) {
            const auto* w = dynamic_cast<const parlevo::core::stateWait*>(s.get());
            if (!w || !w->mAfter || w->getNextStates().empty()) continue;
            const auto* next = dynamic_cast<const parlevo::core::stateWait*>(th.state(w->getNextStates().front()));
            for (const auto& other : gc.Threads())
                if (other.state(w->mAfter))
                    out.push_back({awaitedLine(other, w->mAfter), firstLine(th, w->getNextStates().front()),
                                   next && !next->mUntil.empty()});
        }
    return out;
}

// The messages of a run by their text as the story writes it (the group chat's names without the
// colour the store gives them): when each came first.
std::map<std::string, DateTime> firstDelivery(const std::string& output) {
    std::map<std::string, DateTime> at;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("{") || line.find("\"event\":\"message\"") == std::string::npos) continue;
        RunEvent e;
        parlevo::platform::json::fromText(line, e, "run");
        for (size_t open; (open = e.text.find("<color=")) != std::string::npos;)
            e.text.erase(open, e.text.find('>', open) + 1 - open);
        for (size_t close; (close = e.text.find("</color>")) != std::string::npos;) e.text.erase(close, 8);
        if (const auto t = DateTime::parse(e.at)) at.emplace(e.text, *t);
    }
    return at;
}

// Everything that waits for another thread comes after what it waits for, and every timed scene
// within a day of it: at the first such hour after it (the anchored lines are checked to come at
// their hour), the same night and the morning after it, whenever the player let it come.
void expectScenesAfterWhatTheyAwait(const std::vector<AwaitedScene>& scenes, const std::map<std::string, DateTime>& at) {
    for (const auto& [awaited, scene, timed] : scenes) {
        const auto s = at.find(scene);
        if (s == at.end()) continue;
        const auto a = at.find(awaited);
        ASSERT_NE(a, at.end()) << "\"" << scene << "\" came at " << s->second.toIso() << " before \"" << awaited << "\"";
        EXPECT_GE(s->second, a->second) << "\"" << scene << "\" came before \"" << awaited << "\"";
        if (timed) {
            EXPECT_LT(s->second.secondsSince(a->second), 24 * 3600.0)
                << "\"" << scene << "\" at " << s->second.toIso() << ", \"" << awaited << "\" at " << a->second.toIso();
        }
    }
}

// Players as they are: asleep from midnight to eight, at work from nine to seven on working days,
// answering minutes late, leaving the group chat or the hidden number alone. From every start such a
// player reaches an ending within four days, loses no choice to another thread, hears no line
// naming a time of day at another hour, has a choice on offer in every three hours of the waking
// day, and hears the other characters' night scenes on Лиза's night; between them they reach every
// ending. 2024-03-12 is a Tuesday, so the second day is a working day. Each start plays one of the
// players in turn, and more rounds follow until every ending was reached; then every start plays
// one at work who also answers minutes late, and one who answers hours late.
TEST(BundledStory, PlayersWhoSleepWorkAnswerLateOrIgnoreAChatReachAnEndingOnTheClock) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    Endings endings;
    ASSERT_GE(endings.states.size(), 3u);
    const auto anchored = anchoredLines();
    const auto scenes = awaitedScenes();
    ASSERT_GE(scenes.size(), 3u);
    const char* starts[] = {"07:00", "13:00", "19:00", "23:00", "01:00"};
    const char* profiles[] = {"asleep work", "asleep minutes ignore=9", "asleep work ignore=5", "asleep minutes ignore=5",
                              "asleep work ignore=9"};
    struct Play {
        const char* start;
        const char* profile;
        uint64_t seed;
        bool hoursLate = false;  // answers hours late: quiet stretches allowed
    };
    std::vector<Play> plays;
    for (uint64_t seed = 1; seed <= 15; ++seed)
        plays.push_back({starts[(seed - 1) % std::size(starts)],
                         profiles[(seed - 1 + (seed - 1) / std::size(starts)) % std::size(profiles)], seed});
    for (uint64_t i = 0; i < std::size(starts); ++i) plays.push_back({starts[i], "asleep work minutes", 21 + i});
    // One who answers hours late still ends within four days and has everyone's night on Лиза's,
    // also when a character's evening question waited until the morning; the last days may have
    // more than three waking hours with nothing to answer.
    for (uint64_t i = 0; i < std::size(starts); ++i) plays.push_back({starts[i], "asleep hours", 31 + i, true});
    std::set<int> endingsReached;
    for (size_t k = 0; k < plays.size(); ++k) {
        const auto& [start, profile, seed, hoursLate] = plays[k];
        // the rotation stops once every start has had a round and every ending was reached
        if (k >= std::size(starts) && seed <= 15 && endingsReached == endings.states) continue;
        SCOPED_TRACE(std::string(start) + " " + profile + " seed " + std::to_string(seed));
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        parlevo::testing::TempDir data;
        const parlevo::cli::RunOptions o = storyRun(data, std::string("2024-03-12T") + start + ":00+03:00", seed);
        std::istringstream script("autoplay " + std::to_string(seed) + " 345600 " + profile +
                                  "\nexpect ending 4\nexpect no lost-choice\nexpect no off-hour\n" +
                                  (hoursLate ? "" : "expect no quiet\n"));
        std::ostringstream out;
        EXPECT_EQ(parlevo::cli::runScript(o, script, out), 0) << [&] {
            std::string found;
            std::istringstream lines(out.str());
            for (std::string line; std::getline(lines, line);)
                if (line.find("\"event\":\"lost-choice\"") != std::string::npos ||
                    line.find("\"event\":\"off-hour\"") != std::string::npos ||
                    line.find("\"event\":\"quiet\"") != std::string::npos ||
                    line.find("\"event\":\"autoplay\"") != std::string::npos ||
                    line.find("\"event\":\"failed\"") != std::string::npos)
                    found += line + "\n";
            return found;
        }();
        // the line after a pause until a time of day comes at that time, whatever the player did
        const auto delivered = firstDelivery(out.str());
        for (const auto& [text, at] : delivered)
            if (const auto it = anchored.find(text); it != anchored.end()) {
                EXPECT_LE(minutesLate(at, it->second), 20)
                    << "\"" << text << "\" due at " << it->second << " came at " << at.toIso();
            }
        expectScenesAfterWhatTheyAwait(scenes, delivered);
        parlevo::driver::CsGlobals::resetCsGlobals();
        for (int32_t id : endings.track(data.path()))
            if (endings.states.contains(id)) endingsReached.insert(id);
    }
    EXPECT_EQ(endingsReached, endings.states);
}

// When the player first answered the bundled story's question `question`, from a run's answer lines.
std::optional<DateTime> answered(const std::string& output, parlevo::core::StateId question) {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    parlevo::core::gameContext gc(canvas);
    gc.Load();
    std::set<int32_t> targets;
    for (const auto& th : gc.Threads())
        if (const auto* s = th.state(question))
            for (const auto& [text, to] : s->buildChoices()) targets.insert(to);
    EXPECT_FALSE(targets.empty()) << question << " is no question of the story";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("{") || line.find("\"event\":\"answer\"") == std::string::npos) continue;
        RunEvent e;
        parlevo::platform::json::fromText(line, e, "run");
        if (targets.contains(e.state)) return DateTime::parse(e.at);
    }
    return std::nullopt;
}

// A player awake all night who answers minutes late hears Дарина Павловна's, Вадим's and Varu's night
// scenes on Лиза's night: one still searching the house after two has that night a day late, and
// the forenoon before it still has a question every three hours; one who answers Лиза's night
// question before Вадим's last evening one has it at once, while Лиза's thread has already told
// her whole next day.
TEST(BundledStory, AnAwakePlayerAnsweringMinutesLateHasEveryNightSceneOnLizasNight) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    const auto scenes = awaitedScenes();
    ASSERT_GE(scenes.size(), 3u);
    struct Play {
        const char* start;
        uint64_t seed;
        bool nightADayLate;  // the player is still in the house when Лиза's first night would come
    };
    const Play plays[] = {{"2024-03-12T23:00:00+03:00", 40, true}, {"2024-03-12T23:00:00+03:00", 22, false}};
    for (const auto& [start, seed, nightADayLate] : plays) {
        SCOPED_TRACE(std::string(start) + " seed " + std::to_string(seed));
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        parlevo::testing::TempDir data;
        const parlevo::cli::RunOptions o = storyRun(data, start, seed);
        std::istringstream script("autoplay " + std::to_string(seed) + " 345600 minutes\nexpect ending 4\n"
                                  "expect no lost-choice\nexpect no off-hour\n");
        std::ostringstream out;
        EXPECT_EQ(parlevo::cli::runScript(o, script, out), 0);
        const auto delivered = firstDelivery(out.str());
        // the case itself: Лиза's night is the first one after the start, or the next
        const auto night = delivered.find(scenes.front().awaited);
        ASSERT_NE(night, delivered.end());
        const double after = night->second.secondsSince(*o.start);
        if (nightADayLate) {
            EXPECT_GE(after, 24 * 3600.0) << night->second.toIso();
        } else {
            EXPECT_LT(after, 24 * 3600.0) << night->second.toIso();
            // Лиза's night question (212) is answered before Вадим's last evening one (1128)
            const auto lisa = answered(out.str(), 212u), vadim = answered(out.str(), 1128u);
            ASSERT_TRUE(lisa && vadim);
            EXPECT_LT(*lisa, *vadim);
        }
        expectScenesAfterWhatTheyAwait(scenes, delivered);
        // the group's scenes come only to a player the group trusted; the others' to everyone
        for (const auto& [awaited, scene, timed] : scenes)
            if (!scene.starts_with("VaruR0e") && !scene.starts_with("DEVO")) {
                EXPECT_TRUE(delivered.contains(scene)) << scene;
            }
        parlevo::driver::CsGlobals::resetCsGlobals();
    }
}

// One run of a script on the bundled story: its lines as far as these checks need them.
struct PlayedRun {
    std::vector<RunEvent> events;
    std::vector<int32_t> dialogs;  // the dialog of each event, 0 when it has none
    static PlayedRun of(const std::string& text) {
        parlevo::testing::TempDir data;
        const parlevo::cli::RunOptions o = storyRun(data, "2024-03-15T13:00:00+03:00", 5);
        std::istringstream script(text);
        std::ostringstream out;
        PlayedRun r;
        const int code = parlevo::cli::runScript(o, script, out);
        EXPECT_EQ(code, 0) << out.str().substr(out.str().size() > 300 ? out.str().size() - 300 : 0);
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("{")) continue;
            RunEvent e;
            parlevo::platform::json::fromText(line, e, "run");
            const size_t at = line.find("\"dialog\":");
            r.dialogs.push_back(at == std::string::npos ? 0 : std::stoi(line.substr(at + 9)));
            r.events.push_back(std::move(e));
        }
        return r;
    }
    // Position of the first end of the game, or the number of events.
    size_t firstEnd() const {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].event == "end") return i;
        return events.size();
    }
    // Per dialog, the texts delivered after the first end.
    std::map<int32_t, std::vector<std::string>> secondPlayThrough() const {
        std::map<int32_t, std::vector<std::string>> out;
        for (size_t i = firstEnd() + 1; i < events.size(); ++i)
            if (events[i].event == "message") out[dialogs[i]].push_back(events[i].text);
        return out;
    }
};

// Per dialog and thread, the lines (the partner's, and the player's answers as the store shows them)
// that only that thread writes in that dialog.
std::map<int32_t, std::map<size_t, std::set<std::string>>> linesByThread() {
    parlevo::testing::TestPlatform p{assets()};
    parlevo::scene::Canvas canvas{p.services};
    parlevo::core::gameContext gc(canvas);
    gc.Load();
    std::map<int32_t, std::map<size_t, std::set<std::string>>> out;
    std::map<int32_t, std::map<std::string, std::set<size_t>>> writers;
    for (size_t t = 0; t < gc.Threads().size(); ++t)
        for (const auto& [key, s] : gc.Threads()[t].MIDToIState()) {
            const auto* state = dynamic_cast<const parlevo::core::AState*>(s.get());
            for (const auto& line : state->buildMessages()) writers[state->origin()][line].insert(t);
            if (const auto* c = dynamic_cast<const parlevo::core::stateChoice*>(state))
                for (const auto& answer : c->mChoices) writers[state->origin()]["$p$" + std::string(answer.mText)].insert(t);
        }
    for (const auto& [dialog, lines] : writers)
        for (const auto& [line, threads] : lines)
            if (threads.size() == 1) out[dialog][*threads.begin()].insert(line);
    return out;
}

// After an ending, another play-through with the fast mode takes the time of its typing and of
// one-second pauses: about an hour instead of days, with no long silence; with the same answers it
// delivers the same messages as without the mode, each thread's in the same order in every
// conversation.
TEST(BundledStory, AnotherPlayThroughInFastModeHasNoLongSilenceAndTheSameMessages) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    const std::string first = "autoplay 5 604800\nreset\n";
    const PlayedRun fast = PlayedRun::of(first + "set fastMode true\nautoplay 5 604800\n");
    std::vector<DateTime> ends;
    std::optional<DateTime> previous;
    std::string longest;
    double gap = 0;
    size_t delivered = 0;
    std::string replay;
    for (size_t i = 0; i < fast.events.size(); ++i) {
        const RunEvent& e = fast.events[i];
        const auto at = DateTime::parse(e.at);
        ASSERT_TRUE(at) << e.at;
        if (e.event == "end") ends.push_back(*at);
        if (ends.size() != 1) continue;
        if (e.event == "answer") {
            ASSERT_EQ(e.text.find('"'), std::string::npos) << e.text;
            const std::string dialog = std::to_string(fast.dialogs[i]);
            replay += "until-choice " + dialog + " 604800\nanswer " + dialog + " \"" + e.text + "\"\n";
        }
        if (e.event != "message") continue;
        ++delivered;
        if (previous && at->secondsSince(*previous) > gap) {
            gap = at->secondsSince(*previous);
            longest = "before \"" + e.text + "\" at " + at->toIso();
        }
        previous = at;
    }
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_GE(ends[0].secondsSince(*DateTime::parse("2024-03-15T13:00:00+03:00")), 24 * 3600.0);
    EXPECT_LE(ends[1].secondsSince(ends[0]), 3 * 3600.0);
    EXPECT_GE(delivered, 500u);
    EXPECT_LE(gap, 120.0) << longest;

    // The same answers without the mode.
    const PlayedRun slow = PlayedRun::of(first + replay + "until-end 604800\n");
    const auto got = fast.secondPlayThrough();
    const auto want = slow.secondPlayThrough();
    ASSERT_EQ(got.size(), want.size());
    const auto writers = linesByThread();
    for (const auto& [dialog, texts] : want) {
        SCOPED_TRACE("dialog " + std::to_string(dialog));
        ASSERT_TRUE(got.contains(dialog));
        // Several threads may write in one dialog; their pauses are cut alike, so their lines may
        // interleave differently, but none is lost or doubled, and each thread's come in its order.
        auto a = got.at(dialog), b = texts;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
        const auto own = writers.find(dialog);
        if (own == writers.end()) continue;
        for (const auto& [th, lines] : own->second) {
            const auto ofThread = [&](const std::vector<std::string>& all) {
                std::vector<std::string> out;
                for (const auto& t : all)
                    if (lines.contains(t)) out.push_back(t);
                return out;
            };
            EXPECT_EQ(ofThread(got.at(dialog)), ofThread(texts)) << "thread " << th;
        }
    }
}

TEST(BundledStory, LintFindsNoTimingWarning) {
    std::ostringstream out, err;
    parlevo::cli::lintStory(assets(), out, err);
    EXPECT_EQ(out.str().find("time of day"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("achievement \""), std::string::npos) << out.str();
}

}  // namespace
