// What a hostile hand may leave in the data folder: the command-line game ends on time and starts
// fresh, keeping the thing aside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/Program.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(runDataFolder, ASpecialSavedFileIsSetAsideAndTheGamePlaysFromTheStart) {
    for (const auto& kind : parlevo::testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        parlevo::testing::TempDir data;
        for (const char* name : {"Progress.json", "statistic.json"}) kind.make(data.path() / name);

        const auto run = parlevo::testing::runProgram(
            {PARLEVO_CLI_EXE, "run", "--assets", parlevo::testing::fixture("story").string(), "--data",
             data.path().string(), "--start", "2024-03-15T12:00:00+01:00", "-"},
            "until-choice 1 600\n", 20s);
        ASSERT_TRUE(run.inTime) << run.output;
        EXPECT_EQ(run.exitCode(), 0) << run.output;
        EXPECT_NE(run.output.find("\"event\":\"choice\""), std::string::npos) << run.output;
        for (const std::string name : {"Progress.json", "statistic.json"}) {
            EXPECT_EQ(parlevo::testing::setAsideCount(data.path(), name), 1u) << name;
            EXPECT_NE(run.output.find((data.path() / name).string()), std::string::npos) << run.output;
        }
        // The fresh game saved what it played in a file of its own.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data.path() / "Progress.json")));
    }
}

}  // namespace
