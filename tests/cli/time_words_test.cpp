// Which hours a line naming a time of day fits, as the player models judge it.
#include <gtest/gtest.h>

#include "TimeWords.h"

namespace {

using parlevo::cli::hourWindows;
using parlevo::cli::timeOfDayWords;

TEST(TimeWords, GreetingsKeepToTheirHoursAndBareWordsAllowTheHoursAround) {
    struct Case {
        const char* line;
        const char* words;  // the windows found, "words HH:MM-HH:MM; ..."
    };
    const Case cases[] = {
        {"Доброе утро! Как спалось?", "доброе утро 04:00-12:00"},
        {"Ну и ладно. Спокойной ночи вам. Утром напишу.", "спокойной ночи 20:00-04:00; утром 20:00-12:00"},
        {"ДОБРЫЙ ВЕЧЕР", "добрый вечер 17:00-00:00"},
        {"Напишу вечером.", "вечером 11:00-03:00"},
        {"Я приезжал ночью.", "ночью 17:00-10:00"},
        {"В полночь, в 23:52.", "полночь 17:00-10:00"},
        {"Хорошего дня", ""},
    };
    for (const auto& c : cases) {
        std::string found;
        for (const auto& w : hourWindows(c.line)) found += (found.empty() ? "" : "; ") + w.words + " " + w.span();
        EXPECT_EQ(found, c.words) << c.line;
    }
    // Lint's words, clock times included, are the same as before.
    EXPECT_EQ(timeOfDayWords("В полночь, в 23:52, утренний поезд"),
              (std::vector<std::string>{"полночь", "23:52", "утренний"}));
}

TEST(TimeWords, AWindowPastMidnightFitsOnBothSides) {
    const auto night = hourWindows("Спокойной ночи").at(0);
    EXPECT_TRUE(night.fits(23 * 60));
    EXPECT_TRUE(night.fits(3 * 60 + 59));
    EXPECT_FALSE(night.fits(4 * 60));
    EXPECT_FALSE(night.fits(8 * 60 + 6));
    EXPECT_FALSE(night.fits(19 * 60 + 59));
    EXPECT_TRUE(night.fits(20 * 60));
}

}  // namespace
