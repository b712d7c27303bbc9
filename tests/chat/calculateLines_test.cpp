/*
 * Pins how the width of a bubble follows from its text and how an overlong message is cut before
 * it is shown. Both functions must count characters, not bytes, so Cyrillic cases stand beside the
 * Latin ones.
 */
#include "chat/calculateLines.h"

#include <gtest/gtest.h>

#include <string>

namespace parlevo::chat {
namespace {

// Each word takes its letters plus one place for a space, so "ab" takes 3 and "a  b" takes 2 + 1 +
// 2 = 5. Once text wraps, only closed lines count: eight words of "ab" fill 8 * 3 = 24 places and
// the ninth no longer fits.
TEST(calculateLines, WidthIsTheShareOfALineTheTextTakes) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += i ? " ab" : "ab";
    const std::string longWord(30, 'w');
    struct Case {
        const char* name;
        std::string text;
        float places;  // of 24.5
    };
    const Case cases[] = {
        {"one word of two letters", "ab", 3},
        {"letters are characters, not bytes", "Да", 3},
        {"empty text", "", 1},
        {"a double space is an empty word", "a  b", 5},
        {"exactly one line", "abcdefghijklmnopqrstuvwx", 25},
        {"wrapped: the longest closed line", thirty, 24},
        {"a first word longer than a line closes an empty line", longWord, 0},
        {"the next word then closes the overlong one", longWord + " bb", 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is both input and result: 490 goes in as the full line, and 3 places give 490
        // * 3 / 24.5 = 60.
        float width = 490;
        calculateLines(c.text, width);
        EXPECT_FLOAT_EQ(width, 490 * c.places / 24.5f);
    }
}

TEST(shownText, AMessagePastTheLimitIsCutAtACharacterAndMarked) {
    const std::string ascii(MaxShownCharacters, 'a');
    std::string cyrillic;
    // Holds as many characters as the limit but twice the bytes, so a cut by bytes would shorten
    // it. The mark is added on top of the limit, not counted in it.
    for (size_t i = 0; i < MaxShownCharacters; ++i) cyrillic += "я";
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "Привет", "Привет"},
        {"exactly the limit", ascii, ascii},
        {"exactly the limit in two-byte letters", cyrillic, cyrillic},
        {"one past the limit", ascii + "b", ascii + "…"},
        {"two-byte letters past the limit", cyrillic + "ёж", cyrillic + "…"},
        {"far past the limit", std::string(3'000'000, 'x'), std::string(MaxShownCharacters, 'x') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownText(c.message), c.shown);
    }
}

}  // namespace
}  // namespace parlevo::chat
