#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "StoryTools.h"
#include "platform/Files.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) { return parlevo::platform::files::read(p).value_or(std::string()); }

// The fixture story with a few edits, linted.
class Lint : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    void SetUp() override { fs::copy(parlevo::testing::fixture("story"), dir.path(), fs::copy_options::recursive); }
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = readText(dir.path() / file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(dir.path() / file, std::ios::binary) << text;
    }
    std::pair<int, std::string> lint() {
        std::ostringstream out, err;
        const int code = parlevo::cli::lintStory(dir.path(), out, err);
        return {code, out.str()};
    }
};

TEST_F(Lint, ReportsEveryFindingAtOnceWithFileThreadAndState) {
    edit("story/00_main.json", "Старое сообщение[-3;10:15]", "Старое сообщение без даты");
    edit("story/02_group.json", "VaruR0e — хай", "Кто-то — хай");
    edit("story/01_terminal.json", "\"MID\": 1,\n  \"MCurrentState\"", "\"MID\": 7,\n  \"MCurrentState\"");
    edit("story/00_main.json", "\"origin\": 2,", "\"origin\": 77,");
    edit("achievements/achievements_Russian.json", "\"IDPrevious\": 100", "\"IDPrevious\": 999");
    const auto [code, out] = lint();
    EXPECT_EQ(code, 1);
    for (const char* expected : {
             "00_main.json: thread 0: state 45: line 0 of a history state lacks its date annotation",
             "02_group.json: thread 2: state 200: line 1 of the group chat names no participant: \"Кто-то — хай\"",
             "01_terminal.json: thread 7: thread identifier 7 is not its position 1",
             "00_main.json: thread 0: state 45: dialog 77 is not a character",
             "achievements_Russian.json: achievement 101: IDPrevious 999 names no state of the story",
             "00_main.json: thread 0: state 4: the picture \"images\\cat.png\" does not exist",
             "lock record 4: state 1069 is not a state of the story",
             "02_group.json: thread 2: start state 55 is not a state of the story",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST_F(Lint, UnreachableStatesAndThreadsAreWarnings) {
    edit("story/00_main.json", "\"MNextStates\": [\n        4,\n        3\n      ]", "\"MNextStates\": [\n        4,\n        4\n      ]");
    const auto [code, out] = lint();
    EXPECT_NE(out.find("warning: " + (dir.path() / "story/00_main.json").string() + ": thread 0: state 3: unreachable state"),
              std::string::npos)
        << out;
    // State 3 started thread 1; nothing else does.
    EXPECT_NE(out.find("thread 1: the thread never starts"), std::string::npos) << out;
    EXPECT_EQ(out.find("error: " + (dir.path() / "story/00_main.json").string() + ": thread 0: state 3:"), std::string::npos);
}

TEST_F(Lint, AFileThatIsNotJsonIsOneFindingAndTheRestIsStillChecked) {
    std::ofstream(dir.path() / "story/01_terminal.json", std::ios::binary) << "{ not json";
    const auto [code, out] = lint();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("01_terminal.json: invalid JSON at line 1"), std::string::npos) << out;
    EXPECT_NE(out.find("00_main.json: thread 0: state 4: the picture"), std::string::npos) << out;
}

TEST(Graph, DrawsThreadsAnswersLocksAndAchievements) {
    std::ostringstream out, err;
    ASSERT_EQ(parlevo::cli::graphStory(parlevo::testing::fixture("story"), out, err), 0) << err.str();
    const std::string dot = out.str();
    for (const char* expected : {"digraph story {", "subgraph cluster_0 {", "subgraph cluster_2 {",
                                 "s2 -> s3 [label=\"Да\"];", "s7 -> s402 [label=\"В терминал\", color=red, fontcolor=red];",
                                 "s3 -> s100 [style=dotted, color=blue, label=\"starts\"];", "fillcolor=gold",
                                 "s426 [label=\"[D-426]: Терминал выдал докумен...\\ndialog 6\", color=darkgreen"})
        EXPECT_NE(dot.find(expected), std::string::npos) << expected << "\n" << dot;
    EXPECT_EQ(dot.back(), '\n');
}

}  // namespace
