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
    template <class V>
    void fields(V& v) {
        v("at", at);
        v("event", event);
        v("text", text);
        v("time", time);
        v("id", id);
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

// The first line delivered after each pause until a time of day, with that time ("HH:MM").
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
            lines.emplace(next->buildMessages().front(), w->mUntil);
        }
    return lines;
}

// Minutes from the last "HH:MM" of the local day to the local time at.
int minutesLate(DateTime at, const std::string& hhmm) {
    const int want = std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2));
    const auto l = at.local();
    return ((l.hour * 60 + l.minute - want) % 1440 + 1440) % 1440;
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
            parlevo::cli::RunOptions o;
            o.assets = assets();
            o.data = data.path();
            o.start = DateTime::parse(start);
            o.seed = seed;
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

// Players as they are: asleep from midnight to eight, at work from nine to seven on working days,
// answering minutes late, leaving the group chat or the hidden number alone. From every start such a
// player reaches an ending within four days, loses no choice to another thread and hears no line
// naming a time of day at another hour; between them they reach every ending. Those who answer at
// once also have a choice on offer in every three hours of their waking day. One who answers minutes
// late may still be searching the house at midnight: Лиза's night and second day then come a day
// after the other characters' and leave that day's forenoon without a question, so the empty
// stretches are not checked for them. 2024-03-12 is a Tuesday, so the second day is a working day.
// Each start plays one of the players in turn, and more rounds follow until every ending was reached.
TEST(BundledStory, PlayersWhoSleepWorkAnswerLateOrIgnoreAChatReachAnEndingOnTheClock) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    Endings endings;
    ASSERT_GE(endings.states.size(), 3u);
    const auto anchored = anchoredLines();
    const char* starts[] = {"07:00", "13:00", "19:00", "23:00", "01:00"};
    struct Profile {
        const char* words;
        bool everyThreeHours;
    };
    const Profile profiles[] = {{"asleep work", true},
                                {"asleep minutes ignore=9", false},
                                {"asleep work ignore=5", true},
                                {"asleep minutes ignore=5", false},
                                {"asleep work ignore=9", true}};
    std::set<int> endingsReached;
    for (uint64_t seed = 1; seed <= 15 && (seed <= std::size(starts) || endingsReached != endings.states); ++seed) {
        const char* start = starts[(seed - 1) % std::size(starts)];
        const auto& [profile, everyThreeHours] = profiles[(seed - 1 + (seed - 1) / std::size(starts)) % std::size(profiles)];
        SCOPED_TRACE(std::string(start) + " " + profile + " seed " + std::to_string(seed));
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        parlevo::testing::TempDir data;
        parlevo::cli::RunOptions o;
        o.assets = assets();
        o.data = data.path();
        o.start = DateTime::parse(std::string("2024-03-12T") + start + ":00+03:00");
        o.seed = seed;
        std::istringstream script("autoplay " + std::to_string(seed) + " 345600 " + profile +
                                  "\nexpect ending 4\nexpect no lost-choice\nexpect no off-hour\n" +
                                  (everyThreeHours ? "expect no quiet\n" : ""));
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
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("{") || line.find("\"event\":\"message\"") == std::string::npos) continue;
            RunEvent e;
            parlevo::platform::json::fromText(line, e, "run");
            const auto it = anchored.find(e.text);
            if (it == anchored.end()) continue;
            const auto at = DateTime::parse(e.at);
            ASSERT_TRUE(at) << line;
            EXPECT_LE(minutesLate(*at, it->second), 20)
                << "\"" << e.text << "\" due at " << it->second << " came at " << at->toIso();
        }
        parlevo::driver::CsGlobals::resetCsGlobals();
        for (int32_t id : endings.track(data.path()))
            if (endings.states.contains(id)) endingsReached.insert(id);
    }
    EXPECT_EQ(endingsReached, endings.states);
}

// One run of a script on the bundled story: its lines as far as these checks need them.
struct PlayedRun {
    std::vector<RunEvent> events;
    std::vector<int32_t> dialogs;  // the dialog of each event, 0 when it has none
    static PlayedRun of(const std::string& text) {
        parlevo::testing::TempDir data;
        parlevo::cli::RunOptions o;
        o.assets = assets();
        o.data = data.path();
        o.start = DateTime::parse("2024-03-15T13:00:00+03:00");
        o.seed = 5;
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

// After an ending, another play-through with the fast mode takes the time of its typing and of
// one-second pauses: about an hour instead of days, with no long silence; with the same answers it
// delivers the same messages as without the mode, in the same order in every conversation that one
// thread of the story writes.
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
    for (const auto& [dialog, texts] : want) {
        SCOPED_TRACE("dialog " + std::to_string(dialog));
        ASSERT_TRUE(got.contains(dialog));
        // Written by one thread each: the partner, the terminal, the hidden thread, the end dialog.
        if (dialog == 6 || dialog == 2004 || dialog == 5 || dialog == 15) {
            EXPECT_EQ(got.at(dialog), texts);
        } else {
            // Several threads write here; their pauses are cut alike, so their lines may interleave
            // differently, but none is lost or doubled.
            auto a = got.at(dialog), b = texts;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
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
