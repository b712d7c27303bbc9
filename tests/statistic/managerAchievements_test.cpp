/*
 * Checks the achievements table through the statistic that owns it: loading definitions,
 * unlocking, exchanging data with the server, taking in shares, rebuilding and resetting. A
 * reached state goes into the track, then marks entries and may start an upload and a download,
 * and is saved so that a later statistic can rebuild its flags from the track. Most checks read
 * the flags from buildAchivStr(), which joins items of the form key:previous reached:reached with
 * underscores.
 */
#include "statistic/managerAchievements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace parlevo::statistic {
namespace {
using platform::DateTime;
namespace json = platform::json;

// Records what reaches the server exchange, with the flags and track of that moment.
struct RecordingServer final : scene::ServerExchange {
    // Holds copies made at the moment of the call. The manager keeps changing afterwards, so a
    // pointer to it would show later flags.
    struct Upload {
        std::string achivStr;
        std::vector<int32_t> track;
        bool ownManager;  // the manager sent is the one the record owns
    };
    std::vector<const managerAchievements*> downloads;
    std::vector<Upload> uploads;

    void start(managerAchievements& ma) override { downloads.push_back(&ma); }
    void sendAchivToServer(managerAchievements& ma, statistic& st) override {
        uploads.push_back({ma.buildAchivStr(), st.Track(), &ma == &st.Ma()});
    }
    void sendErrorToServer(const std::string&, const std::string&) override {}
};

// The definitions fixture: 3 (previous state 7), 7 (previous 5), 12 (previous 5).
class Achievements : public ::testing::Test {
protected:
    Achievements() {
        canvas.server = &server;
        st.init();
    }
    // What the story engine does for every reached state.
    void reach(int32_t id) {
        // Comes before the check because an upload started there carries the track: after states 1
        // and 3, the upload for 3 has to contain {1, 3}.
        st.addStateID(id);
        st.checkCurrentAchiev(id);
        st.deleteTrackDuplicates();
        // The rebuild test starts a second statistic, which gets its track from what is saved
        // here.
        st.saveStatistic();
    }
    // Follows the table's own order, which the expected lists take to be 3, 7, 12.
    std::vector<int32_t> percents() const {
        std::vector<int32_t> out;
        for (const auto& [key, a] : st.Ma().Achievements()) out.push_back(a.Percent());
        return out;
    }
    const achievement& entry(int32_t key) const { return st.Ma().Achievements().at(key); }

    testing::TestPlatform p{testing::fixture("statistic")};
    RecordingServer server;
    scene::Canvas canvas{p.services};
    statistic st{&canvas};
};

TEST_F(Achievements, DefinitionsFileGivesTheTableWithConstructorDefaults) {
    const auto& table = st.Ma().Achievements();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(entry(3).Title(), "Старый знакомый");
    EXPECT_EQ(entry(3).Description(), "Вспомнить, где вы встречались");
    for (const auto& [key, a] : table) {
        SCOPED_TRACE(key);
        EXPECT_EQ(a.Percent(), -1);
        EXPECT_FALSE(a.Reached());
        EXPECT_FALSE(a.ReachedPrevious());
        EXPECT_TRUE(a.ReachedDate().isMin());
    }
    EXPECT_EQ(entry(7).IDPrevious(), 5);
    // The file says "FirstDataLoad": true; only a download sets it.
    EXPECT_FALSE(st.Ma().FirstDataLoad());
    EXPECT_FALSE(st.Ma().NewAchievements());
    // The file gives its time with a +03:00 offset. The expected text goes through DateTime as
    // well, so it has the form toIso() writes.
    const std::string text = json::toText(st.Ma());
    EXPECT_NE(text.find("\"lastUpdate\": \"" + DateTime::parse("2019-05-01T10:00:00+03:00")->toIso() + "\""),
              std::string::npos)
        << text;
}

TEST(managerAchievementsLoading, FailuresNameTheResourceAndLeaveTheTable) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no such resource
        // Part of the exception's message: the resource path when nothing was found, the file name
        // once a file exists but its content is refused.
        std::string named;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "achievements/broken_Russian"},
        {"invalid JSON", "{\"achievements\": {", "broken_Russian.json"},
        {"no entry", "{\"lastUpdate\": \"0001-01-01T00:00:00\", \"achievements\": {}}", "broken_Russian.json"},
        {"no table", "{\"newAchievements\": true}", "broken_Russian.json"},
        {"not an object", "[1, 2]", "broken_Russian.json"},
        {"entry of the wrong kind", "{\"achievements\": {\"3\": 5}}", "broken_Russian.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir resources;
        std::filesystem::create_directories(resources.path() / "achievements");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded.
        if (c.content) std::ofstream(resources.path() / "achievements" / "broken_Russian.json") << *c.content;
        testing::TestPlatform p(resources.path());
        managerAchievements ma;
        // Gives the table one entry to lose. If a failed load had cleared or half filled it, the
        // result would no longer be 0:0:0.
        ma.generateEmptyAchievments(1);
        try {
            ma.loadAchievFromFile("broken");
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_EQ(ma.buildAchivStr(), "0:0:0");
    }
}

// Reaching states while playing marks only the first entry naming a previous state, and a key
// never counts as a previous state; the rebuild from the track at start-up marks every match.
TEST_F(Achievements, PlayingMarksFirstEntryOnlyWhileTrackRebuildMarksAll) {
    struct Case {
        std::vector<int32_t> reached;
        std::string played;
        size_t uploads;
        std::string rebuilt;
    };
    // State 5 is the previous state of both 7 and 12: playing marks 7 alone, the rebuild marks
    // both. State 7 is a key and also the previous state of 3: playing unlocks 7 and leaves 3
    // alone, while the rebuild marks 3 too. States 1 and 2 match no entry and cause no upload.
    const std::vector<Case> cases = {
        {{3, 5}, "3:0:1_7:1:0_12:0:0", 2, "3:0:1_7:1:0_12:1:0"},
        {{5}, "3:0:0_7:1:0_12:0:0", 1, "3:0:0_7:1:0_12:1:0"},
        {{7}, "3:0:0_7:0:1_12:0:0", 1, "3:1:0_7:0:1_12:0:0"},
        {{1, 2}, "3:0:0_7:0:0_12:0:0", 0, "3:0:0_7:0:0_12:0:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reached));
        // This has to empty the track as well as the flags, or the next statistic would also find
        // the states of the earlier cases.
        st.resetAchivs();
        server.uploads.clear();
        for (const int32_t id : c.reached) reach(id);
        EXPECT_EQ(st.Ma().buildAchivStr(), c.played);
        EXPECT_EQ(server.uploads.size(), c.uploads);

        statistic next(&canvas);
        next.init();
        EXPECT_EQ(next.Track(), c.reached);
        EXPECT_EQ(next.Ma().buildAchivStr(), c.rebuilt);
    }
}

TEST_F(Achievements, ReachingAnUnlockedStateAgainMovesTheDateAndUploadsAgain) {
    reach(3);
    const DateTime first = p.clock.now();
    EXPECT_EQ(entry(3).ReachedDate(), first);
    // Lowers the flag so that the check below proves the second visit raised it again.
    st.resetNewAchiv();
    ASSERT_FALSE(st.NewAchievements());

    p.clock.advance(90);
    reach(3);
    EXPECT_EQ(entry(3).ReachedDate(), first.addSeconds(90));
    EXPECT_TRUE(st.NewAchievements());
    EXPECT_EQ(server.uploads.size(), 2u);
}

TEST_F(Achievements, UploadsCarryTheFlagsOfTheirMomentAndDownloadsStopOnceOneSucceeded) {
    reach(1);
    reach(3);
    reach(7);
    ASSERT_EQ(server.uploads.size(), 2u);
    EXPECT_EQ(server.uploads[0].achivStr, "3:0:1_7:0:0_12:0:0");
    EXPECT_EQ(server.uploads[0].track, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(server.uploads[1].achivStr, "3:0:1_7:0:1_12:0:0");
    EXPECT_EQ(server.uploads[1].track, (std::vector<int32_t>{1, 3, 7}));
    EXPECT_TRUE(server.uploads[0].ownManager);

    // Three states were reached but two uploads made: state 1 unlocks nothing, yet it still asks
    // for the shares.
    ASSERT_EQ(server.downloads.size(), 3u);
    EXPECT_EQ(server.downloads[0], &st.Ma());
    // Stands in for a download that succeeded. The two states after it still upload, but no longer
    // ask for shares.
    st.FirstLoadAchiv(true);
    reach(5);
    reach(12);
    EXPECT_EQ(server.downloads.size(), 3u);
    EXPECT_EQ(server.uploads.size(), 4u);
}

TEST_F(Achievements, WithoutServerExchangeUnlockingStillWorks) {
    // Built without a canvas, so there is no exchange to call; the flags have to come out as they
    // would with one.
    statistic alone;
    alone.init();
    alone.checkCurrentAchiev(12);
    alone.checkCurrentAchiev(5);
    EXPECT_EQ(alone.Ma().buildAchivStr(), "3:0:0_7:1:0_12:0:1");
    EXPECT_TRUE(alone.NewAchievements());
    EXPECT_TRUE(server.uploads.empty());
}

TEST_F(Achievements, UnlockedListIsEarliestFirstWithTheRebuiltOnesAtTheFront) {
    EXPECT_TRUE(st.getReachedAchiev().empty());
    reach(12);
    p.clock.advance(10);
    reach(3);
    // An entry without a date keeps the minimum date, which sorts before any real one. 12 precedes
    // 3 because it was reached ten seconds earlier, against the order of the keys.
    st.Ma().intersectTrackAndAchiv({7});  // unlocked without a date
    const auto list = st.getReachedAchiev();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, 7);
    EXPECT_EQ(list[1].first, 12);
    EXPECT_EQ(list[2].first, 3);
    // The list points into the table and holds no copies, so its pointers depend on the table's
    // entries staying in place.
    EXPECT_EQ(list[2].second, &entry(3));
}

TEST_F(Achievements, ServerTextSetsPercentagesTruncatedTowardZero) {
    struct Case {
        std::string text;
        std::vector<int32_t> percents;  // of keys 3, 7, 12
    };
    // Two leading words are skipped, and the third holds key:share items joined by underscores.
    // What follows a further space is ignored, as is an unknown key such as 40. Keys not named
    // keep their value, here -1, and 0.5 becomes 0.
    const std::vector<Case> cases = {
        {"a b 3:12.7_7:0.5_12:100", {12, 0, 100}},
        {"a b 7:99.99", {-1, 99, -1}},
        {"a b 3:0_40:17_12:100.0", {0, -1, 100}},
        {"x y 12:42 and more", {-1, -1, 42}},
        {"a b 3:12.7_7:0.5\n", {12, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        managerAchievements fresh;
        fresh.loadAchievFromFile("achievements");
        // Replaces the whole table, so that shares from the case before do not show up for keys
        // this text leaves out.
        st.Ma() = fresh;
        st.Ma().updateAchievments(c.text);
        EXPECT_EQ(percents(), c.percents);
    }
}

// A text that fails anywhere changes no share, not even those of the items before the bad one.
TEST_F(Achievements, RejectedServerTextChangesNothing) {
    // The range is tested before the fraction is dropped: -0.5 would become 0 and 100.5 would
    // become 100, and both are refused. Other cases lack a part, have trailing characters, are not
    // finite or overflow a double, as 1e999 does.
    const std::vector<std::string> cases = {
        "a b",           "a_b_3:50",         "a b 3:50_7",         "a b 3:50_x:10",      "a b 3:50_7:abc",
        "a b 3:50_7:5x", "a b 3:50_",        "a b 3:50_7:",        "a b 3:50_7:1e999",   "x y 3:66_7:abc_12:77",
        "a b 3:-40_7:99999_12:1e9",          "a b 3:50_12:100.5",  "a b 3:-0.5",         "a b 12:-3.9",
        "a b 3:50_7:nan", "a b 3:inf",       "a b 7:50_3:-1e-9",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        managerAchievements fresh;
        fresh.loadAchievFromFile("achievements");
        st.Ma() = fresh;
        // Known shares to lose: in 3:66_7:abc_12:77 the first item is valid, yet key 3 has to stay
        // at 10, so nothing may be stored before the whole text has been accepted.
        st.Ma().updateAchievments("a b 3:10_7:20_12:30");
        EXPECT_THROW(st.Ma().updateAchievments(text), std::runtime_error);
        EXPECT_EQ(percents(), (std::vector<int32_t>{10, 20, 30}));
    }
}

TEST_F(Achievements, ResetForgetsUnlocksOnly) {
    reach(3);
    reach(5);
    st.Ma().updateAchievments("a b 3:12_7:30");
    st.FirstLoadAchiv(true);
    // The manager's own reset, not the one of the statistic. The flag for new achievements raised
    // by reach(3) survives it, as do the shares and the definitions.
    st.Ma().resetAchivs();
    EXPECT_EQ(st.Ma().buildAchivStr(), "3:0:0_7:0:0_12:0:0");
    for (const auto& [key, a] : st.Ma().Achievements()) EXPECT_TRUE(a.ReachedDate().isMin()) << key;
    EXPECT_EQ(percents(), (std::vector<int32_t>{12, 30, -1}));
    EXPECT_EQ(entry(7).IDPrevious(), 5);
    EXPECT_EQ(entry(7).Title(), "Ночной разговор");
    EXPECT_TRUE(st.Ma().FirstDataLoad());
    EXPECT_TRUE(st.Ma().NewAchievements());
}

TEST(managerAchievementsAuthoring, PlaceholdersAndTheirFile) {
    testing::TestPlatform p;
    managerAchievements ma;
    EXPECT_EQ(ma.buildAchivStr(), "");
    // Keys count from 0, so three placeholders end at key 2.
    ma.generateEmptyAchievments(3);
    EXPECT_EQ(ma.buildAchivStr(), "0:0:0_1:0:0_2:0:0");
    EXPECT_EQ(ma.Achievements().at(2).Title(), "title #2");
    EXPECT_EQ(ma.Achievements().at(2).Description(), "description #2");

    ma.saveAchievToFile("placeholders");
    const auto written = platform::files::read(p.data.path() / "placeholders.json");
    ASSERT_TRUE(written);
    // The byte-order mark is part of what toText returns with true, since the next line compares
    // the complete file with it.
    EXPECT_TRUE(platform::text::startsWith(*written, platform::text::Bom));
    EXPECT_EQ(*written, json::toText(ma, true));
}

}  // namespace
}  // namespace parlevo::statistic
