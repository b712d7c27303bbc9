#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestPlatform.h"

using parlevo::platform::FolderResources;

namespace {

void writeFile(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

TEST(Resources, TextResourcesAreNamedWithoutExtensionAndListedByFileName) {
    parlevo::testing::TempDir dir;
    writeFile(dir.path() / "story" / "10_b.json", "{}");
    writeFile(dir.path() / "story" / "02_a.json", "\xEF\xBB\xBF{\"x\":1}");
    writeFile(dir.path() / "story" / "notes.png", "png");
    writeFile(dir.path() / "photos" / "Anna.png", "png");
    FolderResources r(dir.path());
    EXPECT_EQ(r.list("story"), (std::vector<std::string>{"story/02_a", "story/10_b"}));
    const auto t = r.text("story/02_a");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "{\"x\":1}");
    EXPECT_EQ(t->file, (dir.path() / "story" / "02_a.json").string());
    EXPECT_EQ(r.locate("photos\\Anna"), dir.path() / "photos" / "Anna.png");
    EXPECT_EQ(r.locate("photos/Anna.png"), dir.path() / "photos" / "Anna.png");
    EXPECT_FALSE(r.text("story/missing"));
    EXPECT_FALSE(r.locate("../etc/passwd"));
}

}  // namespace
