/*
 * Checks how FolderResources turns names into files under a TempDir: listing a folder, locating a
 * file and reading its text. The tests write exact bytes with writeFile and compare the results,
 * including the handling of a byte-order mark and of names that lead to nothing.
 */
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
    // The files were written in the other order, so this order comes from the listing; notes.png
    // lies in the same folder but is no text resource.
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

// The text comes whole, whatever its length, with a leading byte-order mark dropped and nothing else.
TEST(Resources, ATextIsReadWholeWithoutItsByteOrderMark) {
    std::string big;
    // The line numbers make the content differ along its whole length, so a lost or repeated block
    // would show.
    for (int i = 0; big.size() < 200000; ++i) big += "Строка " + std::to_string(i) + "\n";
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string bytes, text;
    };
    // At most one complete three-byte mark at the very start is dropped: two marks leave one, and
    // two bytes of a mark stay. An empty file still gives a text, not a missing one.
    const Case cases[] = {
        {"empty", "", ""},
        {"a mark alone", bom, ""},
        {"shorter than a mark", "ab", "ab"},
        {"the start of a mark only", "\xEF\xBB", "\xEF\xBB"},
        {"a mark inside", "a" + bom, "a" + bom},
        {"two marks", bom + bom + "x", bom + "x"},
        {"long, with a mark", bom + big, big},
        {"long, without a mark", big, big},
    };
    parlevo::testing::TempDir dir;
    FolderResources r(dir.path());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "texts/t" + std::to_string(n++);
        writeFile(dir.path() / (name + ".txt"), c.bytes);
        const auto t = r.text(name);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, c.text);
    }
}

}  // namespace
