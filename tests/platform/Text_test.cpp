#include "platform/Text.h"

#include <gtest/gtest.h>

namespace text = parlevo::platform::text;

TEST(Text, LengthsAndCutsCountCharacters) {
    const std::string s = "Привет, мир";
    EXPECT_EQ(text::length(s), 11u);
    EXPECT_EQ(text::left(s, 6), "Привет");
    EXPECT_EQ(text::mid(s, 8), "мир");
    EXPECT_EQ(text::mid(s, 8, 2), "ми");
    EXPECT_EQ(text::left(s, 100), s);
    EXPECT_EQ(text::length(""), 0u);
    EXPECT_EQ(text::length("\xFF\xFE" "a"), 3u);  // invalid bytes count one each
}

TEST(Text, SplitKeepsEmptyPieces) {
    EXPECT_EQ(text::splitAny("a[-3;10:15]", "[;]"), (std::vector<std::string>{"a", "-3", "10:15", ""}));
    EXPECT_EQ(text::split("", '_'), (std::vector<std::string>{""}));
    EXPECT_EQ(text::trim("  x y \n"), "x y");
    EXPECT_TRUE(text::equalsIgnoreCase("MIDToIState", "midtoistate"));
    EXPECT_FALSE(text::equalsIgnoreCase("MID", "MIDs"));
}
