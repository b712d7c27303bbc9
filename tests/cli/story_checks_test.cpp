// `parlevo-cli check` on the fixture story `players`, which has each fault once, and on
// `players-mended`, which has none but shares dialogs between threads in ways that do not race.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Cli.h"
#include "platform/Files.h"
#include "support/TestPlatform.h"

namespace {

struct Checked {
    int code = 0;
    std::vector<std::string> lines;
    std::string err;
};

Checked check(const std::string& fixture) {
    std::ostringstream out, err;
    Checked c;
    c.code = parlevo::cli::run({"check", "--assets", parlevo::testing::fixture(fixture).string()}, out, err);
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);) c.lines.push_back(l);
    c.err = err.str();
    return c;
}

TEST(StoryChecks, FindEachWayAWaitingPlayerLosesTheStory) {
    const Checked c = check("players");
    EXPECT_EQ(c.code, 1);
    const std::string dir = parlevo::testing::fixture("players").string() + "/story/";
    const std::vector<std::string> expected = {
        "error: " + dir + "01_first.json: thread 1: state 101: the choice «Где ты?» can wait in dialog 2 while state 201 "
                          "of thread 2 «Ты здесь?» is offered there: the later choice replaces the earlier one",
        "error: " + dir + "00_main.json: thread 0: state 2: a player who never answers the choice «Ответишь?» in dialog 1 "
                          "can reach no ending",
        "error: " + dir + "00_main.json: thread 0: state 3: line 0 names a time of day (\"ночи\") and comes as soon as an "
                          "answer is given, whenever that is: \"Спокойной ночи!\"",
        "error: " + dir + "00_main.json: thread 0: state 5: the answer names a time of day (\"утра\") and is sent whenever "
                          "the player answers: \"Да, до утра\""};
    EXPECT_EQ(c.lines, expected);
    EXPECT_EQ(c.err, "4 findings in 3 threads\n");
}

TEST(StoryChecks, ThreadsThatWaitForEachOtherAPauseBeforeTheHourAndAFallbackEndingAreClean) {
    const Checked c = check("players-mended");
    EXPECT_EQ(c.code, 0);
    EXPECT_TRUE(c.lines.empty()) << c.lines.front();
}

// A chat left alone from its first question is what the check names: in the second draft the
// group chat's first question, which the rest of the story goes on around. The game's opening
// questions, whose waiting leaves nothing else to answer, are a game not started, and the later
// questions of the same chat wait behind them.
TEST(StoryChecks, AChatLeftAloneWhileTheGameGoesOnIsNamedAndTheOpeningIsNot) {
    const Checked c = check("release2");
    EXPECT_EQ(c.code, 1);
    std::vector<std::string> withoutEnding;
    for (const auto& line : c.lines)
        if (line.ends_with("can reach no ending")) withoutEnding.push_back(line.substr(line.find("state ")));
    const std::vector<std::string> expected = {
        "state 4102: a player who never answers the choice «VaruR0e — кто ты такой вообще? или такая» in dialog 9 "
        "can reach no ending"};
    EXPECT_EQ(withoutEnding, expected);
}

// A pause that waits for another thread's state lets its thread go on only once that state is
// reached: a fallback ending behind such a pause helps a player who leaves a chat alone only when
// the awaited state does not wait behind that chat.
TEST(StoryChecks, AFallbackEndingThatWaitsForAnotherThreadCountsOnlyOnceThatStateCanCome) {
    struct Case {
        const char* awaited;
        std::vector<std::string> findings;
    };
    const std::string state2 = "00_main.json: thread 0: state 2: a player who never answers the choice «Ответишь?» "
                               "in dialog 1 can reach no ending";
    const std::string state9 = "00_main.json: thread 0: state 9: a player who never answers the choice «Почему?» "
                               "in dialog 6 can reach no ending";
    const Case cases[] = {{"102", {}}, {"6", {state2, state9}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("waits for ") + k.awaited);
        parlevo::testing::TempDir dir;
        std::filesystem::copy(parlevo::testing::fixture("players-mended"), dir.path(),
                              std::filesystem::copy_options::recursive);
        const auto file = dir.path() / "story" / "04_silence.json";
        std::string text = parlevo::platform::files::read(file).value_or("");
        const std::string delay = "\"MDelay\": 259200,";
        ASSERT_NE(text.find(delay), std::string::npos);
        text.replace(text.find(delay), delay.size(), delay + " \"MAfter\": " + k.awaited + ",");
        std::ofstream(file, std::ios::binary) << text;
        std::ostringstream out, err;
        const int code = parlevo::cli::run({"check", "--assets", dir.path().string()}, out, err);
        std::vector<std::string> lines;
        std::istringstream read(out.str());
        for (std::string l; std::getline(read, l);) lines.push_back(l.substr(l.rfind('/') + 1));
        EXPECT_EQ(lines, k.findings);
        EXPECT_EQ(code, k.findings.empty() ? 0 : 1);
    }
}

TEST(StoryChecks, AStoryThatCannotBeReadIsRefused) {
    parlevo::testing::TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(parlevo::cli::run({"check", "--assets", dir.path().string()}, out, err), 2);
    EXPECT_NE(err.str().find("no thread files"), std::string::npos) << err.str();
}

}  // namespace
