/*
 * Fixes how a single achievement and the manager's table look as JSON, and which defaults they
 * start from. Objects are written with json::toText and read back with json::fromText, and the
 * written text is parsed again to compare member names in order. Some values are written twice, as
 * a field and as a capitalised property, so the order of members decides the result on reading.
 */
#include "statistic/achievement.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace parlevo::statistic {
namespace {
using platform::DateTime;
namespace json = platform::json;

// Returns the root object's names in text order. They are copied because the parsed names belong
// to doc, which is gone after the return. The root has to be an object.
std::vector<std::string> memberNames(const std::string& text) {
    json::Document doc(text, "test");
    std::vector<std::string> names;
    for (const auto& m : doc.root().value().GetObject()) names.emplace_back(m.name.GetString(), m.name.GetStringLength());
    return names;
}

// -1 means that no share or previous state is set. It has to differ from 0, which is a real share.
TEST(achievement, NewEntryIsLockedWithoutShareOrPreviousState) {
    const achievement a("Старый знакомый", "Вспомнить");
    EXPECT_EQ(a.Title(), "Старый знакомый");
    EXPECT_EQ(a.Description(), "Вспомнить");
    EXPECT_EQ(a.Percent(), -1);
    EXPECT_EQ(a.IDPrevious(), -1);
    EXPECT_FALSE(a.Reached());
    EXPECT_FALSE(a.ReachedPrevious());
    EXPECT_TRUE(a.ReachedDate().isMin());
}

TEST(achievement, WritesFieldsThenPropertiesInOrder) {
    achievement a("t", "d");
    a.Percent(42);
    a.IDPrevious(5);
    a.ReachedPrevious(true);
    const std::string text = json::toText(a, false);
    // Vector equality covers the order as well as the names. Moving or adding a member changes the
    // stored text and fails here.
    EXPECT_EQ(memberNames(text),
              (std::vector<std::string>{"title", "description", "percent", "reachedDate", "ReachedDate", "IDPrevious",
                                        "ReachedPrevious", "Percent", "Reached", "Title", "Description"}));
    // A date that was never set is written as the minimum date and not left out.
    EXPECT_NE(text.find("\"reachedDate\": \"0001-01-01T00:00:00\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Percent\": 42"), std::string::npos) << text;
}

TEST(achievement, ReadingTakesTheLaterOfTwoMembersForOneValue) {
    testing::TestPlatform p;
    const DateTime early = DateTime::fromLocal(2020, 1, 2, 3, 4, 5);
    const DateTime late = DateTime::fromLocal(2021, 6, 7, 8, 9, 10);
    struct Case {
        std::string json;
        std::function<void(const achievement&)> check;
    };
    // Position decides, not spelling: with 5 and 9 under the two names of the percentage, swapping
    // the members swaps the result.
    const std::vector<Case> cases = {
        {R"({"percent": 5, "Percent": 9})", [](const achievement& a) { EXPECT_EQ(a.Percent(), 9); }},
        {R"({"Percent": 9, "percent": 5})", [](const achievement& a) { EXPECT_EQ(a.Percent(), 5); }},
        {R"({"reachedDate": ")" + early.toIso() + R"(", "ReachedDate": ")" + late.toIso() + R"("})",
         [&](const achievement& a) { EXPECT_EQ(a.ReachedDate(), late); }},
        {R"({"title": "a", "Title": "b", "Description": "c", "description": "d"})",
         [](const achievement& a) {
             // Each pair is settled on its own, so one object can take its title from the
             // capitalised name and its description from the lower-case one.
             EXPECT_EQ(a.Title(), "b");
             EXPECT_EQ(a.Description(), "d");
         }},
        {R"({"title": "a", "description": "b", "IDPrevious": 7})",
         [](const achievement& a) {
             // Members missing from the text keep the constructor's defaults.
             EXPECT_EQ(a.IDPrevious(), 7);
             EXPECT_EQ(a.Percent(), -1);
             EXPECT_FALSE(a.Reached());
             EXPECT_FALSE(a.ReachedPrevious());
             EXPECT_TRUE(a.ReachedDate().isMin());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh object per case, so that a value left by an earlier case cannot pass for one
        // read from this text.
        achievement a;
        json::fromText(c.json, a, "test");
        c.check(a);
    }
}

TEST(managerAchievements, WritesItsMembersInOrderAndNeverReadsTheFlagProperty) {
    testing::TestPlatform p(testing::fixture("statistic"));
    managerAchievements ma;
    ma.loadAchievFromFile("achievements");
    EXPECT_EQ(memberNames(json::toText(ma)),
              (std::vector<std::string>{"lastUpdate", "newAchievements", "achievements", "FirstDataLoad", "NewAchievements"}));

    managerAchievements read;
    // If the later member won here too, NewAchievements would make the flag true. It stays false
    // because that property is written but not read. The all-lower-case firstdataload still takes
    // effect.
    json::fromText(R"({"newAchievements": false, "NewAchievements": true, "firstdataload": true})", read, "test");
    EXPECT_FALSE(read.NewAchievements());
    EXPECT_TRUE(read.FirstDataLoad());
}

TEST(managerAchievements, TextRoundTripIsExact) {
    testing::TestPlatform p(testing::fixture("statistic"));
    statistic st;
    st.init();
    managerAchievements& ma = st.Ma();
    ma.updateAchievments("a b 3:12.7_7:0.5");
    // Seven decimals of a second; the unlock date of the next line has to keep them all through
    // the text.
    p.clock.advance(0.1234567);
    st.checkCurrentAchiev(12);
    // Adds unlocks without a date: 3 becomes reached, and the entries whose previous state is 5
    // get their previous flag. The text then holds dated and undated entries.
    ma.intersectTrackAndAchiv({3, 5});
    ma.FirstDataLoad(true);
    const std::string first = json::toText(ma);
    // Without this fraction in the text, the round trip would say nothing about the precision of
    // dates.
    ASSERT_NE(first.find(".1234567"), std::string::npos) << first;
    managerAchievements back;
    json::fromText(first, back, "test");
    EXPECT_EQ(json::toText(back), first);
}

}  // namespace
}  // namespace parlevo::statistic
