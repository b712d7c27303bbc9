/*
 * Feeds command scripts to the story player on a simulated clock and checks the JSON event lines
 * it prints, its exit code and the files it saves. Most tests go through the fixture's play(),
 * which fixes the story, start time and seed and returns a Played to query by event or dialog. The
 * clock-limit test calls runScript itself because it needs other start times. The driver's globals
 * outlive a run, so a test that plays more than once resets them between runs, and also takes a
 * new folder where saved progress must not carry over.
 */
#include <gtest/gtest.h>

#include <set>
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

// The fixture story played to its ending: "Да" leads to a wait of an hour ("Прошёл час").
const std::string ToTheEnd =
    "until-choice 1 600\nanswer 1 \"Да\"\nuntil-choice 1 7200\nanswer 1 \"Включи уведомления\"\nuntil-end 600\n";

// GoogleTest builds a new fixture for each test, so the data folder is shared by the runs inside
// one test but not between tests.
class RunScript : public ::testing::Test {
protected:
    // Expected times are compared as text with their offset. Berlin is at +01:00 on all the March
    // dates used here, before summer time begins.
    parlevo::testing::ScopedTimeZone tz{"Europe/Berlin"};
    parlevo::testing::TempDir data;

    // An empty dataFolder means the fixture's own folder, so a second call in the same test finds
    // what the first one saved. Start and seed are fixed, which lets tests expect exact times and
    // texts.
    Played play(const std::string& script, const std::filesystem::path& dataFolder = {}) {
        RunOptions o;
        o.assets = parlevo::testing::fixture("story");
        o.data = dataFolder.empty() ? data.path() : dataFolder;
        o.start = DateTime::parse("2024-03-15T12:00:00+01:00");
        o.seed = 3;
        return Played::of(o, script);
    }
    // Runs even when an ASSERT has left the test body early, so a failed test does not pass its
    // globals on to the next one.
    void TearDown() override { parlevo::driver::CsGlobals::resetAllCsGlobals(); }
};

TEST_F(RunScript, PlaysTheStoryThroughAnAnswerWithTimesAndPictures) {
    const Played p = play("until-choice 1 600\nanswer 1 \"Нет\"\nuntil-choice 1 600\n");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.texts(1), (std::vector<std::string>{"Привет!", "Как дела?", "Ответишь?", "$p$Нет", "Хм, хороший вопрос)",
                                                    "$image$images\\\\cat.png, image", "Что дальше?"}));
    // The opening history lies two weeks back until the first history state arrives.
    EXPECT_NE(p.events("message")[0].find(R"("at":"2024-03-15T12:00:01+01:00")"), std::string::npos) << p.events("message")[0];
    EXPECT_NE(p.events("message")[0].find(R"("time":"2024-03-01T12:00:01+01:00")"), std::string::npos);
    EXPECT_EQ(p.texts(2), (std::vector<std::string>{"Старое сообщение", "$p$Мой ответ"}));
    // Kept in one named vector, since both iterators given to find_if and the end compared below
    // must belong to the same container.
    const auto history = p.events("message");
    const auto old = std::find_if(history.begin(), history.end(),
                                  [](const std::string& l) { return l.find("Старое сообщение") != std::string::npos; });
    ASSERT_NE(old, history.end());
    EXPECT_NE(old->find(R"("time":"2024-03-12T10:15:00+01:00")"), std::string::npos) << *old;
    ASSERT_EQ(p.events("answer").size(), 1u);
    // The answer event carries the bare text, while the same answer appears among the messages
    // with the prefix $p$.
    EXPECT_NE(p.events("answer")[0].find(R"("dialog":1,"text":"Нет","state":4)"), std::string::npos);
    ASSERT_EQ(p.events("fullscreen").size(), 1u);
    // The event line is searched as raw JSON, where one backslash of the path is written as two.
    EXPECT_NE(p.events("fullscreen")[0].find("fullscreens\\\\city"), std::string::npos);
    ASSERT_EQ(p.events("choice").size(), 2u);
    EXPECT_NE(p.events("choice")[1].find(R"("answers":{"В терминал":402,"Включи уведомления":37})"), std::string::npos);
    EXPECT_EQ(p.texts(9).size(), 3u);
    EXPECT_EQ(p.texts(9)[0], "<color=#B22222>DEVO</color> — привет");
}

TEST_F(RunScript, ARestartContinuesAnInterruptedDeliveryWithoutRepeatingIt) {
    // Two lines to dialog 1: the restart falls between them.
    const Played p = play("wait 1.5\nrestart 60\nuntil-choice 1 600\n");
    ASSERT_EQ(p.code, 0);
    // Comparing the whole list catches both failures: a line delivered again after the restart
    // would add an entry, a lost one would leave a gap.
    EXPECT_EQ(p.texts(1), (std::vector<std::string>{"Привет!", "Как дела?", "Ответишь?"}));
}

TEST_F(RunScript, RefusedAnswersComeBackAndTheEndIsAnnounced) {
    const Played p = play(
        "until-choice 1 600\nanswer 1 \"Нет\"\nuntil-choice 1 600\nanswer 1 \"В терминал\"\nuntil-choice 1 60\n"
        "answer 1 \"Включи уведомления\"\nwait 30\n");
    ASSERT_EQ(p.code, 0) << p.lines.back();
    const auto texts = p.texts(1);
    // Guards the indexes up to 9 below. Entries 0 to 6 are the seven texts of the first test, up
    // to "Что дальше?", so the refused answer lands at 7, the refusal at 8 and the repeated
    // question at 9.
    ASSERT_GE(texts.size(), 10u);
    EXPECT_EQ(texts[7], "$p$В терминал");
    EXPECT_EQ(texts[8], "У вас нет документа под печать, получите его в Терминале.");
    EXPECT_EQ(texts[9], "Что дальше?");
    // The opening choice, the one after "Нет", and that second one offered again after the
    // refusal.
    EXPECT_EQ(p.events("choice").size(), 3u);
}

TEST_F(RunScript, APauseReportsThePlannedNotificationsAndCatchesUp) {
    const Played p = play("until-choice 1 600\nanswer 1 0\nwait 2\npause 7200\nuntil-choice 1 600\nuntil-end 600\n");
    ASSERT_EQ(p.code, 0) << p.lines.back();
    ASSERT_FALSE(p.events("notification").empty());
    EXPECT_NE(p.events("notification")[0].find("\"sent\":"), std::string::npos);
    EXPECT_EQ(p.events("end").size(), 1u);
    EXPECT_FALSE(p.events("achievement").empty());
}

TEST_F(RunScript, AutoplayReachesAnEndWhateverItDraws) {
    std::set<std::string> firstAnswers;
    for (int seed : {1, 2, 3, 4, 5, 6}) {
        // The six runs share one process, so each needs clean globals as well as its own empty
        // folder to start the story from the beginning.
        parlevo::driver::CsGlobals::resetCsGlobals();
        parlevo::testing::TempDir fresh;
        const Played p = play("autoplay " + std::to_string(seed) + " 172800\n", fresh.path());
        ASSERT_EQ(p.code, 0) << p.lines.back();
        EXPECT_EQ(p.events("end").size(), 1u);
        EXPECT_TRUE(p.events("error").empty());
        ASSERT_FALSE(p.events("answer").empty());
        // The set holds whole event lines, not just the answer texts. Two entries for six seeds
        // therefore also means that runs giving the same answer gave it at the same moment. Only
        // the autoplay seed varies; the run's own seed stays 3.
        firstAnswers.insert(p.events("answer")[0]);
    }
    EXPECT_EQ(firstAnswers.size(), 2u);  // both branches were taken
}

TEST_F(RunScript, FastModeTakesTheHourInASecondOnAnotherPlayThroughAndKeepsTheOrder) {
    // The limits allow 15 s for delivery plus the time the script itself spends after the answer:
    // 60 + 15 = 75 with the wait, and 60 + 30 + 15 = 105 with the restart too.
    struct Case {
        const char* name;
        std::string script;
        double most;  // seconds from the answer to "Прошёл час"
    };
    const std::string answer = "until-choice 1 600\nanswer 1 \"Да\"\n";
    const Case cases[] = {
        {"the mode on from the start of the play-through", "set fastMode true\n" + answer + "until-choice 1 600\n", 15},
        {"switched on while the hour runs", answer + "wait 60\nset fastMode true\nuntil-choice 1 600\n", 75},
        {"switched on, then the program closed and started again",
         answer + "wait 60\nset fastMode true\nrestart 30\nuntil-choice 1 600\n", 105},
    };
    parlevo::driver::CsGlobals::resetAllCsGlobals();
    // Fast mode is refused until an ending has been reached, so the fast runs must finish the
    // story once and reset. The slow run does the same to stay comparable. Stopping at the next
    // choice keeps "Да" the last answer, from which the hour is measured.
    const Played slow = play(ToTheEnd + "reset\n" + answer + "until-choice 1 7200\n");
    ASSERT_EQ(slow.code, 0) << slow.lines.back();
    EXPECT_GE(slow.lastAt("Прошёл час").secondsSince(slow.lastAt("\"event\":\"answer\"")), 3600.0);
    const auto expected1 = slow.texts(1, true);
    const auto expected9 = slow.texts(9, true);
    // Without a minimum length, the comparisons below would also hold for two runs that delivered
    // nothing.
    ASSERT_GE(expected1.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        parlevo::testing::TempDir fresh;
        const Played fast = play(ToTheEnd + "reset\n" + c.script, fresh.path());
        ASSERT_EQ(fast.code, 0) << fast.lines.back();
        EXPECT_LE(fast.lastAt("Прошёл час").secondsSince(fast.lastAt("\"event\":\"answer\"")), c.most);
        // The same messages in the same order.
        EXPECT_EQ(fast.texts(1, true), expected1);
        EXPECT_EQ(fast.texts(9, true), expected9);
    }
}

TEST_F(RunScript, TheSettingsThatOutliveAPlayThroughAreSavedAndKeptByARestartOfTheStory) {
    // The order matters: the ending makes fast mode available, the restart closes and reopens the
    // program with the settings made, and the reset then begins a new play-through.
    const Played p = play(ToTheEnd +
                          "set fastMode true\nset backgroundPlay false\nset quietHours false\nset startAtLogin true\nrestart "
                          "60\nreset\ndump\n");
    ASSERT_EQ(p.code, 0) << p.lines.back();
    const auto dump = p.events("store");
    ASSERT_EQ(dump.size(), 1u);
    // The dump writes a space after each colon, unlike the event lines. The pair endingReached
    // true and endGame false shows a story begun anew that still remembers its earlier ending.
    for (const char* member : {"\"fastMode\": true", "\"endingReached\": true", "\"backgroundPlay\": false",
                               "\"quietHours\": false", "\"startAtLogin\": true", "\"endGame\": false"})
        EXPECT_NE(dump[0].find(member), std::string::npos) << member << " in " << dump[0];
}

TEST_F(RunScript, AFailedCommandNamesItsLineAndStops) {
    struct Case {
        std::string script;
        std::string why;
    };
    const Case cases[] = {
        {"until-choice 1 600\nanswer 1 7\n", R"("line":2,"why":"dialog 1 offers 2 answers, not 7")"},
        {"until-choice 1 600\nanswer 1 \"Может быть\"\n", R"("line":2,"why":"dialog 1 does not offer \"Может быть\"")"},
        {"# comment\n\nfly away\n", R"("line":3,"why":"unknown command \"fly\"")"},
        {"until-choice 6 5\n", R"("line":1,"why":"no choice in dialog 6 within 5 s")"},
        {"wait soon\n", R"("line":1,"why":"\"soon\" is not a number of seconds")"},
        {"open 42\n", R"("line":1,"why":"the dialog list has no row for dialog 42")"},
        // Numbers too large for a dialog are refused, never wrapped onto another dialog.
        {"until-choice 1 600\nanswer 4294967297 0\n", R"("line":2,"why":"\"4294967297\" is out of the range of dialog identifiers")"},
        {"open 4294967298\n", R"("line":1,"why":"\"4294967298\" is out of the range of dialog identifiers")"},
        {"until-choice -4294967295 5\n", R"("line":1,"why":"\"-4294967295\" is out of the range of dialog identifiers")"},
        {"until-choice 1 600\nanswer 1 18446744073709551617\n", R"("line":2,"why":"dialog 1 offers 2 answers, not 18446744073709551617")"},
        {"autoplay -1 60\n", R"("line":1,"why":"autoplay: the seed must not be negative")"},
        // A typing speed JSON cannot hold would make the saved game unreadable.
        {"set speedTyping 1e39\n", R"("line":1,"why":"speedTyping takes a finite number, not \"1e39\"")"},
        {"set speedTyping inf\n", R"("line":1,"why":"speedTyping takes a finite number, not \"inf\"")"},
        {"set speedTyping nan\n", R"("line":1,"why":"speedTyping takes a finite number, not \"nan\"")"},
        {"set speedTyping -nan\n", R"("line":1,"why":"speedTyping takes a finite number, not \"-nan\"")"},
        // A first play-through has no fast mode.
        {"set fastMode true\n", R"("line":1,"why":"fastMode is offered once a play-through has reached an ending")"},
        {"set backgroundPlay maybe\n", R"("line":1,"why":"backgroundPlay takes true or false, not \"maybe\"")"},
        {"set startAtLogin 2\n", R"("line":1,"why":"startAtLogin takes true or false, not \"2\"")"},
    };
    // All cases use the fixture's one folder, so a script may find what earlier ones saved. The
    // fastMode case relies on no case before it reaching an ending.
    for (const auto& c : cases) {
        parlevo::driver::CsGlobals::resetAllCsGlobals();
        const Played p = play(c.script);
        EXPECT_EQ(p.code, 1) << c.script;
        ASSERT_FALSE(p.lines.empty());
        EXPECT_NE(p.lines.back().find(c.why), std::string::npos) << p.lines.back();
    }
}

TEST_F(RunScript, TheClockNeverMovesPastTheDatesTheFilesCanHold) {
    RunOptions o;
    o.assets = parlevo::testing::fixture("story");
    o.data = data.path();
    o.start = DateTime::parse("9899-06-01T12:00:00Z");
    // A restart moves the clock without stepping through the time, so this costs nothing.
    std::istringstream in("restart 1000000000\nrestart 1000000000\nrestart 1000000000\nrestart 1000000000\n");
    std::ostringstream out;
    EXPECT_EQ(runScript(o, in, out), 1);
    EXPECT_NE(out.str().find(R"("line":4,"why":"1e+09 s would move the clock past the year 9998)"), std::string::npos) << out.str();
    // What the run saved is still read back.
    parlevo::driver::CsGlobals::resetCsGlobals();
    std::istringstream again("wait 1\n");
    std::ostringstream out2;
    // A few days after the moment the first run stopped at, so the clock does not run backwards
    // for the saved game.
    o.start = DateTime::parse("9994-07-01T12:00:00Z");
    EXPECT_EQ(runScript(o, again, out2), 0) << out2.str();
    for (const auto& e : std::filesystem::directory_iterator(data.path()))
        EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos) << e.path();
    // Shows that a save was there to read, since the loop above would also pass on an empty
    // folder.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "Progress.json"));
}

TEST_F(RunScript, DumpPrintsTheStoreAsTheProgressFileHoldsIt) {
    const Played p = play("until-choice 1 600\nset speedTyping 0.7\ndump\n");
    ASSERT_EQ(p.code, 0);
    const auto dump = p.events("store");
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_NE(dump[0].find("\"allDialogs\""), std::string::npos);
    // The nearest binary value lies slightly below 0.7, so this matches only if the number is
    // printed in its short form and not as 0.69999....
    EXPECT_NE(dump[0].find("\"speedTyping\": 0.7"), std::string::npos) << dump[0];
    EXPECT_NE(dump[0].find("\"currentDialog\": -1"), std::string::npos);
}

}  // namespace
