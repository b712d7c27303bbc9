// `parlevo-cli check` on the fixture story `players`, which has each fault once, and on
// `players-mended`, which has none but shares dialogs between threads in ways that do not race.
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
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

TEST(StoryChecks, AStoryThatCannotBeReadIsRefused) {
    parlevo::testing::TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(parlevo::cli::run({"check", "--assets", dir.path().string()}, out, err), 2);
    EXPECT_NE(err.str().find("no thread files"), std::string::npos) << err.str();
}

}  // namespace
