#include "platform/Text.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <random>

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

TEST(Text, Utf8ValidityFollowsTheWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII text longer than eight bytes", true},
        {"Привет, мир", true},
        {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},   // three and four bytes
        {"\xC0\xAF", false},                           // overlong "/"
        {"\xC1\xBF", false},                           // overlong
        {"\xE0\x80\xAF", false},                       // overlong in three bytes
        {"\xE0\xA0\x80", true},                        // U+0800, the first three-byte character
        {"\xED\x9F\xBF", true},                        // U+D7FF
        {"\xED\xA0\x80", false},                       // a surrogate
        {"\xEF\xBF\xBF", true},                        // U+FFFF
        {"\xF0\x8F\xBF\xBF", false},                   // overlong in four bytes
        {"\xF4\x8F\xBF\xBF", true},                    // U+10FFFF
        {"\xF4\x90\x80\x80", false},                   // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},                               // a continuation byte alone
        {"abcdefgh\xD0", false},                       // cut after a run of ASCII
        {"abcdefg\xD0\x9F", true},                     // the lead byte inside the eighth position
        {"\xDF\xBF", true},                            // U+07FF, the last two-byte character
        {"\xD0\x28", false},                           // a two-byte lead before ASCII
        {"\xD0\xD0\x9F", false},                       // a two-byte lead before another lead
        {"\xE2\x82", false},                           // cut short
        {"\xE2\x28\xA1", false},                       // a bad continuation
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(text::isValidUtf8(c.bytes), c.valid) << text::toValidUtf8(c.bytes);
}

// The validator takes Russian text eight bytes at a time; strings built from pieces that land every
// lead, continuation and fault at every place of the eight get the verdict of utf8cpp.
TEST(Text, Utf8ValidityOfMixedTextAgreesWithUtf8cpp) {
    const std::string pieces[] = {"а", "Я", "ё", "a", " ", "?", "\xD0", "\xD1", "\x9F", "\x80", "\xBF", "\xC0\xAF",
                                  "\xC1\xBF", "\xC2\x80", "\xDF\xBF", "\xE2\x82\xAC", "\xED\xA0\x80", "\xE0\x80\xAF",
                                  "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xFF", std::string(1, '\0')};
    std::mt19937 random(7);
    size_t valid = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string s;
        const size_t count = random() % 24;
        // Mostly two-byte letters and blanks, as the story's lines are, with a fault now and then.
        for (size_t i = 0; i < count; ++i) s += pieces[random() % 8 == 0 ? random() % std::size(pieces) : random() % 6];
        const bool expected = utf8::is_valid(s.begin(), s.end());
        valid += expected;
        ASSERT_EQ(text::isValidUtf8(s), expected) << text::toValidUtf8(s);
    }
    // Both verdicts come up often.
    EXPECT_GT(valid, 2000u);
    EXPECT_LT(valid, 18000u);
}
