// The player models of `autoplay`: who sleeps, works, answers late or leaves a dialog alone, and
// what they meet in the fixture story `players`: dialog 2 has two threads whose choices race
// (10 min and 5 h after the start), dialog 1's first answer is followed by «Спокойной ночи!»,
// then four hours pass before the last choice, answered «Да, до утра», and the ending.
#include <gtest/gtest.h>

#include <sstream>

#include "Played.h"
#include "Run.h"
#include "driver/CsGlobals.h"
#include "support/TestPlatform.h"

namespace {

using parlevo::cli::testing::Played;
using parlevo::cli::RunOptions;
using parlevo::cli::runScript;
using parlevo::platform::DateTime;

// The closing line of the last autoplay with a profile.
std::string summary(const Played& p) {
    const auto s = p.events("autoplay");
    return s.empty() ? std::string("no summary") : s.back();
}

// The local hour of a line's "at".
int hour(const std::string& line) {
    const size_t at = line.find("\"at\":\"") + 6;
    return std::stoi(line.substr(at + 11, 2));
}

class PlayerModel : public ::testing::Test {
protected:
    parlevo::testing::ScopedTimeZone tz{"Europe/Berlin"};

    Played play(const std::string& start, const std::string& script) {
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        parlevo::testing::TempDir data;
        RunOptions o;
        o.assets = parlevo::testing::fixture("players");
        o.data = data.path();
        o.start = DateTime::parse(start);
        return Played::of(o, script);
    }
    void TearDown() override { parlevo::driver::CsGlobals::resetAllCsGlobals(); }
};

// 2024-03-11 is a Monday, 2024-03-16 a Saturday.
TEST_F(PlayerModel, EachProfileMeetsWhatItsHoursBring) {
    struct Case {
        const char* start;
        const char* profile;
        const char* summary;  // the counts of the closing line
    };
    const Case cases[] = {
        // Awake at midnight and answering at once: nothing is lost, the wish fits the hour; the
        // ending comes at 03:55, before dialog 2's second choice, after a wait of 3 h 50 min.
        {"2024-03-11T23:55:00", "awake", R"("answers":3,"lostChoices":0,"offHour":0,"quiet":1})"},
        // Asleep from 00:00: the first choice of dialog 2 (00:05) is replaced at 04:55.
        {"2024-03-11T23:55:00", "asleep", R"("answers":3,"lostChoices":1,"offHour":0,"quiet":0})"},
        // Answering ten minutes late, past midnight: «Спокойной ночи!» comes at 08:10, «до утра» at 12:20.
        {"2024-03-11T23:55:00", "asleep delay=600", R"("answers":3,"lostChoices":1,"offHour":2,"quiet":1})"},
        // From noon, awake: four hours without a choice after 12:10; both lines naming an hour are off.
        {"2024-03-11T12:00:00", "awake", R"("answers":3,"lostChoices":0,"offHour":2,"quiet":1})"},
        // The same gap across the night is no empty stretch of the waking day.
        {"2024-03-11T22:00:00", "asleep", R"("answers":4,"lostChoices":0,"offHour":0,"quiet":0})"},
        // At work on a Monday from 09:00: dialog 2's first choice waits till 19:00 and is lost.
        {"2024-03-11T08:55:00", "work", R"("answers":3,"lostChoices":1,"offHour":2,"quiet":0})"},
        // A Saturday is no working day.
        {"2024-03-16T08:55:00", "work", R"("answers":3,"lostChoices":0,"offHour":2,"quiet":1})"},
    };
    for (const auto& c : cases) {
        const Played p = play(c.start, std::string("autoplay 1 172800 ") + c.profile + "\n");
        ASSERT_EQ(p.code, 0) << c.start << " " << c.profile << ": " << p.lines.back();
        EXPECT_NE(summary(p).find(R"("event":"autoplay","ended":true)"), std::string::npos) << c.profile << ": " << summary(p);
        EXPECT_NE(summary(p).find(c.summary), std::string::npos) << c.start << " " << c.profile << ": " << summary(p);
    }
}

TEST_F(PlayerModel, TheLostChoiceNamesItsDialogThreadStateAndTheThreadThatTookItsPlace) {
    const Played p = play("2024-03-11T23:55:00", "autoplay 1 172800 asleep\n");
    ASSERT_EQ(p.events("lost-choice").size(), 1u);
    const std::string lost = p.events("lost-choice")[0];
    EXPECT_NE(lost.find(R"("at":"2024-03-12T04:55:)"), std::string::npos) << lost;
    EXPECT_NE(lost.find(R"("dialog":2,"thread":1,"state":101,"offered":"2024-03-12T00:05:)"), std::string::npos) << lost;
    EXPECT_NE(lost.find(R"("by":2,"answers":["Дома"]})"), std::string::npos) << lost;
}

TEST_F(PlayerModel, ASleepingPlayerNeverAnswersAtNightAndAnAwakeOneDoes) {
    const auto nightAnswers = [](const Played& p) {
        int n = 0;
        for (const auto& a : p.events("answer")) n += hour(a) < 8;
        return n;
    };
    // Started at 23:00 the last choice comes at 03:00.
    const Played asleep = play("2024-03-11T23:00:00", "autoplay 2 172800 asleep\n");
    const Played awake = play("2024-03-11T23:00:00", "autoplay 2 172800 awake\n");
    ASSERT_EQ(asleep.code, 0);
    ASSERT_EQ(awake.code, 0);
    EXPECT_EQ(nightAnswers(asleep), 0);
    EXPECT_GT(nightAnswers(awake), 0);
    ASSERT_FALSE(asleep.events("end").empty());
    EXPECT_GE(hour(asleep.events("end")[0]), 8);
    EXPECT_LT(hour(awake.events("end")[0]), 8);
}

TEST_F(PlayerModel, AnswersAfterHoursComeAnHourOrMoreAfterTheChoice) {
    const Played p = play("2024-03-16T12:00:00", "autoplay 4 172800 hours\n");
    ASSERT_EQ(p.code, 0);
    ASSERT_FALSE(p.events("answer").empty());
    // The first choice is offered within seconds of 12:00.
    EXPECT_GE(hour(p.events("answer")[0]), 13) << p.events("answer")[0];
    EXPECT_LE(hour(p.events("answer")[0]), 16) << p.events("answer")[0];
}

TEST_F(PlayerModel, BackAtThePhoneThePlayerAnswersWhatWaitsAtOnce) {
    // The first choice comes at 12:00 and is answered an hour later; dialog 2's, waiting since 12:10,
    // goes with it. At 17:00 both dialogs offer one again: an hour later both are answered together.
    const Played p = play("2024-03-16T12:00:00", "autoplay 4 172800 delay=3600\n");
    ASSERT_EQ(p.code, 0);
    const auto answers = p.events("answer");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_NE(answers[0].find(R"("at":"2024-03-16T13:00:0)"), std::string::npos) << answers[0];
    EXPECT_NE(answers[1].find(R"("at":"2024-03-16T13:00:0)"), std::string::npos) << answers[1];
    EXPECT_NE(answers[1].find(R"("dialog":2)"), std::string::npos) << answers[1];
    EXPECT_NE(answers[2].find(R"("at":"2024-03-16T18:00:0)"), std::string::npos) << answers[2];
    EXPECT_NE(answers[3].find(R"("at":"2024-03-16T18:00:0)"), std::string::npos) << answers[3];
}

TEST_F(PlayerModel, ExpectationsSetTheExitStatus) {
    struct Case {
        const char* start;
        const char* script;
        int code;
        const char* why;  // part of the failed line, or empty
    };
    const Case cases[] = {
        {"2024-03-11T23:55:00", "autoplay 1 172800 awake\nexpect ending 1\nexpect no lost-choice\nexpect no off-hour\n", 0, ""},
        {"2024-03-11T23:55:00", "autoplay 1 172800 asleep\nexpect ending 1\nexpect no lost-choice\n", 1,
         R"("line":3,"why":"expect: 1 lost-choice events")"},
        {"2024-03-11T23:55:00", "autoplay 1 172800 asleep\nexpect some lost-choice\n", 0, ""},
        // Whoever never opens dialog 1 never reaches its ending; the run itself goes on to its end.
        {"2024-03-11T12:00:00", "autoplay 1 172800 ignore=1\nexpect ending\n", 1,
         R"("line":2,"why":"expect: no ending was reached")"},
        {"2024-03-11T12:00:00", "autoplay 1 172800 awake\nexpect ending 0.1\n", 1, "the ending came after 0.16"},
        {"2024-03-11T12:00:00", "expect ending\n", 1, "no autoplay with a player profile ran before"},
        {"2024-03-11T12:00:00", "autoplay 1 60 sleepy\n", 1, R"(autoplay: unknown player profile \"sleepy\")"},
        {"2024-03-11T12:00:00", "autoplay 1 60 asleep=25:00-08:00\n", 1, "is not HH:MM-HH:MM"},
        {"2024-03-11T12:00:00", "autoplay 1 60 awake\nexpect no delays\n", 1, R"(expect: unknown event \"delays\")"},
    };
    for (const auto& c : cases) {
        const Played p = play(c.start, c.script);
        EXPECT_EQ(p.code, c.code) << c.script << p.lines.back();
        if (*c.why) {
            EXPECT_NE(p.lines.back().find(c.why), std::string::npos) << c.script << p.lines.back();
        }
    }
}

TEST_F(PlayerModel, AnIgnoredDialogIsNeverOpened) {
    const Played p = play("2024-03-11T12:00:00", "autoplay 1 172800 ignore=2\n");
    ASSERT_EQ(p.code, 0);
    for (const auto& a : p.events("answer")) EXPECT_EQ(a.find("\"dialog\":2"), std::string::npos) << a;
    EXPECT_NE(summary(p).find(R"("ended":true)"), std::string::npos) << summary(p);
}

}  // namespace
