// What the server learns of a story folder: the achievements, the states with their threads and end
// flags, and the threads under names the makers know. Read with the game's own loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "StoryInfo.h"
#include "support/TestPlatform.h"

namespace parlevo::server {
namespace {
namespace fs = std::filesystem;
using parlevo::testing::TempDir;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, so a search in it finds nothing.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first and replaces the whole file. The stream is a temporary, so it
// is flushed and closed before the function returns and a load right after sees the full text.
void writeAll(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Pinned to the content in the assets folder: a change to the story's titles, threads or endings
// has to be carried over here.
TEST(StoryInfo, ReadsTheBundledStory) {
    const StoryInfo story = StoryInfo::load((parlevo::testing::sourceDir() / "assets").string());

    // Stops the test on an empty list, because front() below needs an element.
    ASSERT_FALSE(story.achievements.empty());
    EXPECT_TRUE(std::is_sorted(story.achievements.begin(), story.achievements.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    const auto& first = story.achievements.front();
    EXPECT_EQ(first.key, 37);
    EXPECT_EQ(first.title, "На связи");
    EXPECT_EQ(first.description, "Включить уведомления Parlevo");
    EXPECT_EQ(first.idPrevious, 102);

    // Threads in story order, identifiers equal to positions, each named after its partner and file.
    ASSERT_EQ(story.threads.size(), 18u);
    // With identifiers equal to positions, a state's thread number also works as an index: 4181
    // has thread 4, and threads[4] is the group chat.
    for (size_t i = 0; i < story.threads.size(); ++i) EXPECT_EQ(story.threads[i].id, static_cast<int64_t>(i));
    EXPECT_EQ(story.threads[0].name, "Лиза Сомова (00_main)");
    EXPECT_EQ(story.threads[4].name, "Нулевой узел (04_group)");
    EXPECT_EQ(story.threads[2].name, "Городской помощник (02_terminal)");
    EXPECT_EQ(story.threads[14].name, "Дарина Павловна (14_darina_night)");
    EXPECT_EQ(story.threads[15].name, "Нулевой узел (15_varu)");
    EXPECT_EQ(story.threads[17].name, "Лиза Сомова (17_morning)");
    EXPECT_NE(story.threads[4].file.find("04_group.json"), std::string::npos);

    // Checked before at(), which would throw for a missing key and end the test without saying
    // which state was absent.
    ASSERT_TRUE(story.states.contains(37));
    EXPECT_EQ(story.states.at(37).thread, 0);
    EXPECT_EQ(story.states.at(37).description, "notif_on");
    EXPECT_NE(story.states.at(37).summary.find("37"), std::string::npos);
    ASSERT_TRUE(story.states.contains(1101));
    EXPECT_EQ(story.states.at(1101).thread, 1);
    EXPECT_EQ(story.states.at(1101).description, "vadim_hello");

    // The story ends in Лиза's thread (its endings kept the ids they had in the group chat's thread
    // before); 4181 only closes the group chat's thread.
    std::set<int32_t> endings;
    // Walks all states rather than looking up the known endings, so the comparison below fails on
    // an additional ending as well as on a lost one.
    for (const auto& [id, s] : story.states)
        if (s.endGame) {
            endings.insert(id);
            EXPECT_EQ(s.thread, 0) << id;
            EXPECT_TRUE(s.endThread) << id;
        }
    EXPECT_EQ(endings, (std::set<int32_t>{4215, 4232, 4251}));
    ASSERT_TRUE(story.states.contains(4181));
    // The loop showed that ending the game implies ending the thread; this state shows that the
    // reverse does not hold.
    EXPECT_EQ(story.states.at(4181).thread, 4);
    EXPECT_TRUE(story.states.at(4181).endThread);
    EXPECT_FALSE(story.states.at(4181).endGame);
}

TEST(StoryInfo, ReadsTheDefinitionsAsShippedAndTouchesNoOtherFolder) {
    // A statistics file next to the story must not replace the shipped achievement titles.
    TempDir dir;
    // Works on a copy, so the shared fixture stays as it is. The recursive option brings along the
    // story and achievements subfolders.
    fs::copy(parlevo::testing::fixture("story"), dir.path(), fs::copy_options::recursive);
    writeAll(dir.path() / "statistic.json", "not a statistics file");
    // Taken after the write, which sets the time itself. Together with the content check below it
    // also notices a rewrite with the same bytes.
    const auto before = fs::last_write_time(dir.path() / "statistic.json");

    const StoryInfo story = StoryInfo::load(dir.path().string());
    ASSERT_EQ(story.achievements.size(), 2u);
    EXPECT_EQ(story.achievements[0].key, 37);
    EXPECT_EQ(story.achievements[0].title, "Связь");
    EXPECT_EQ(story.achievements[1].key, 101);
    EXPECT_EQ(story.achievements[1].idPrevious, 100);
    EXPECT_EQ(readAll(dir.path() / "statistic.json"), "not a statistics file");
    EXPECT_EQ(fs::last_write_time(dir.path() / "statistic.json"), before);
    ASSERT_TRUE(story.states.contains(101));
    EXPECT_EQ(story.states.at(101).thread, 1);
    EXPECT_TRUE(story.states.at(101).endThread);
}

// One way to spoil the fixture. A replacement wins over a whole text, and with both null the file
// is removed.
struct Broken {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // characters GoogleTest accepts there.
    const char* name;
    const char* file;      // relative to the story folder; written, or removed when text is null
    const char* text;
    const char* replaceFrom;  // or a replacement inside the fixture's file
    const char* replaceTo;
    std::vector<std::string> fragments;  // the message names the file and the place
};

class BrokenStory : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenStory, IsRefusedNamingTheFileAndPlace) {
    const Broken& b = GetParam();
    TempDir dir;
    fs::copy(parlevo::testing::fixture("story"), dir.path(), fs::copy_options::recursive);
    const fs::path file = dir.path() / b.file;
    if (b.replaceFrom) {
        std::string text = readAll(file);
        const auto at = text.find(b.replaceFrom);
        // If the fixture no longer holds the text to be replaced, the case stops here instead of
        // loading a story that was not broken.
        ASSERT_NE(at, std::string::npos);
        // Replaces the first occurrence only.
        text.replace(at, std::string_view(b.replaceFrom).size(), b.replaceTo);
        writeAll(file, text);
    } else if (b.text) {
        writeAll(file, b.text);
    } else {
        fs::remove(file);
    }
    // FAIL records the failure and returns; it is not caught below. An exception of another type
    // leaves the test body and is reported by GoogleTest as a failure.
    try {
        StoryInfo::load(dir.path().string());
        FAIL() << "a broken story was read";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // The fragments are looked up separately, so their order and the words between them are
        // free.
        for (const auto& f : b.fragments) EXPECT_NE(message.find(f), std::string::npos) << message << "\nlacks " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStory,
    ::testing::Values(
        Broken{"TruncatedThread", "story/01_terminal.json", "{\n  \"MID\": 1,\n  \"MIDToIState\": {", nullptr, nullptr,
               {"01_terminal.json", "line 3"}},
        Broken{"UnknownStateKind", "story/01_terminal.json", nullptr, "core.stateDialogue", "core.stateSinging",
               {"01_terminal.json", "MIDToIState.100", "core.stateSinging"}},
        Broken{"NoDefinitions", "achievements/achievements_Russian.json", nullptr, nullptr, nullptr,
               {"achievements/achievements_Russian"}},
        Broken{"DefinitionsOfWrongShape", "achievements/achievements_Russian.json", nullptr, "\"IDPrevious\": 7",
               "\"IDPrevious\": \"seven\"", {"achievements_Russian.json", "achievements.37.IDPrevious"}},
        Broken{"NoGameContext", "gc_Russian.json", nullptr, nullptr, nullptr, {"gc_Russian"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StoryInfo, RefusesAMissingFolder) {
    TempDir dir;
    // Only the last part of the path is missing, since the temporary folder itself exists. The
    // message must hold the whole path.
    const std::string missing = (dir.path() / "nowhere").string();
    try {
        StoryInfo::load(missing);
        FAIL() << "a missing folder was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace parlevo::server
