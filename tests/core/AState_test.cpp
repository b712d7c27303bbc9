/*
 * Pins down what story states turn into on delivery: answers, messages, image paths, descriptions
 * and waiting times. The states are built straight from constructor arguments, with no context,
 * files or queue around them, so a failure points at the state itself. The pause tests also need a
 * base time and a time zone, because a pause until a time of day is counted on the local clock;
 * they add the computed wait to the base and compare the resulting moment.
 */
#include "core/AState.h"

#include <gtest/gtest.h>

#include "support/TestPlatform.h"

using namespace parlevo::core;
using parlevo::platform::DateTime;

namespace {

// The answers are given in reverse of their sorted order on purpose. "Нет" is at position 0 and
// takes 20, "Да" is at position 1 and takes 21, and the map then puts "Да" first. Pairing after
// sorting would swap the two successors.
TEST(AState, ChoiceMapIsSortedByAnswerTextAndPairsAnswersWithSuccessorsByPosition) {
    const stateChoice c(1, "", {20, 21}, {Choice(0, "Нет"), Choice(1, "Да")}, "Ну?");
    const auto map = c.buildChoices();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "Да");
    EXPECT_EQ(map.begin()->second, 21);
    EXPECT_EQ(map.at("Нет"), 20);
    EXPECT_EQ(c.buildMessages(), std::vector<std::string>{"Ну?"});
}

TEST(AState, ChoiceWithoutPairedSuccessorCannotBuildItsAnswers) {
    // Two answers with one successor leave answer 1 unpaired. The next check has lists of equal
    // length but an empty second successor, which has to fail in the same way, so comparing
    // lengths is not enough.
    EXPECT_THROW(stateChoice(1, "", {20}, {Choice(0, "a"), Choice(1, "b")}, "").buildChoices(), std::runtime_error);
    EXPECT_THROW(stateChoice(1, "", {20, std::nullopt}, {Choice(0, "a"), Choice(1, "b")}, "").buildChoices(),
                 std::runtime_error);
}

TEST(AState, EachKindBuildsItsDelivery) {
    const stateFullScreen zoom(5, "", {6}, "fullscreens\\city", true, false);
    EXPECT_EQ(zoom.buildImagePath(), "fullscreens\\city, fullscreen, zoom");
    EXPECT_EQ(zoom.buildTimeForAnswer(), 5);
    EXPECT_EQ(zoom.origin(), -1);
    EXPECT_EQ(stateFullScreen(5, "", {6}, "p", true, true).buildImagePath(), "p, fullscreen, zoom, slide");
    EXPECT_EQ(stateImage(4, "", {5}, "images\\cat.png").buildImagePath(), "images\\cat.png, image");

    const stateWait w(30, "", {31}, 3600, "");
    EXPECT_EQ(w.buildMessages(), std::vector<std::string>{""});
    EXPECT_EQ(w.buildTimeForAnswer(), 3600);
    EXPECT_EQ(w.getDescription(), "[W-30]: 3600sec, ");
    EXPECT_TRUE(stateEnterWord(6, "", {7}).buildMessages().empty());
}

TEST(AState, DescriptionsCutTitlesAndPhrasesAtThirtyCharacters) {
    // Each of these letters takes two bytes in UTF-8, so the text is 60 bytes long. The limit
    // therefore has to count characters: a cut at 30 bytes would keep 15 letters.
    const std::string thirty = "абвгдеёжзийклмнопрстуфхцчшщъыь";  // 30 letters
    struct Case {
        std::string description;
        std::string expected;
    };
    // The two kinds of cut differ. A choice or wait title of exactly 30 letters stays whole and
    // gets dots from the 31st on. In the dialogue rows the dots come at every length: the six
    // letters of "Привет" become five and the dots, and an empty phrase gives the dots alone.
    const Case cases[] = {
        {stateChoice(3, "", {}, {}, thirty).getDescription(), "[C-3]: " + thirty},
        {stateChoice(3, "", {}, {}, thirty + "э").getDescription(), "[C-3]: " + thirty + "..."},
        {stateDialogue(7, "", {8}, {Phrase(0, "Привет")}, false, false).getDescription(), "[D-7]: Приве..."},
        {stateDialogue(7, "", {8}, {Phrase(0, thirty + "эюя")}, false, false).getDescription(),
         "[D-7]: " + thirty + "..."},
        {stateDialogue(7, "", {8}, {Phrase(0, "")}, false, false).getDescription(), "[D-7]: ..."},
        {stateWait(9, "", {}, 12, thirty + "!").getDescription(), "[W-9]: 12sec, " + thirty + "..."},
        {stateEnterWord(6, "", {}).getDescription(), "[E-6]: "},
        {stateImage(4, "", {}, "p").getDescription(), "[I-4]:  [IMAGE]"},
        {stateFullScreen(5, "", {}, "p", false, false).getDescription(), "[F-5]:  [FULLSCREEN]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.description, c.expected);
}

TEST(AState, EndingDialogueHasOneEmptySuccessor) {
    // The first flag makes the dialogue an ending, and its successors 10 and 11 are then hidden
    // behind a single empty one. The last check of the test clears the flag, and 11 is found
    // again.
    const stateDialogue end(9, "", {10, 11}, {Phrase(0, "Пока")}, true, false);
    EXPECT_EQ(end.getNextStates(), List<OptionalId>{std::nullopt});
    EXPECT_TRUE(end.isContainsNextState(std::nullopt));
    EXPECT_FALSE(end.isContainsNextState(10));
    EXPECT_TRUE(stateDialogue(9, "", {10, 11}, {}, false, false).isContainsNextState(11));
}

TEST(AState, ChoiceInitResetsTheChosenAnswer) {
    stateChoice c(1, "", {}, {}, "");
    c.mChoosedChoice = 3;
    c.Init();
    EXPECT_EQ(c.mChoosedChoice, 0u);
}

}  // namespace

namespace {

// waitFrom returns whole seconds, so the expected column holds the moment reached by adding them
// to the base, written with the offset in force at that moment.
TEST(AState, PauseUntilATimeOfDayLastsToTheNextSuchLocalTime) {
    struct Case {
        const char* zone;
        const char* base;
        uint32_t delay;
        const char* until;
        const char* publishedAt;  // base + the waiting time, as local time
        const char* spanEnd = "";  // with it, until..spanEnd is a span of the day
    };
    // With 7200 seconds from 07:00 the least pause ends at 09:00, past 08:00, so the wait runs to
    // the next morning; with 1800 it ends at 07:30 and 08:00 the same day still serves. The end of
    // a span is outside it: a base of exactly 13:00 with 09:00 to 13:00 waits for the next 09:00.
    const Case cases[] = {
        {"Europe/Moscow", "2024-03-15T07:00:00+03:00", 0, "08:00", "2024-03-15T08:00:00+03:00"},
        // already past today: tomorrow, across the month end too
        {"Europe/Moscow", "2024-03-31T23:00:00+03:00", 0, "08:00", "2024-04-01T08:00:00+03:00"},
        // a fraction of a second is rounded up, so the pause never ends before the minute
        {"Europe/Moscow", "2024-03-15T07:59:59.5+03:00", 0, "08:00", "2024-03-15T08:00:00.5+03:00"},
        // the minimum pause comes first
        {"Europe/Moscow", "2024-03-15T07:00:00+03:00", 7200, "08:00", "2024-03-16T08:00:00+03:00"},
        {"Europe/Moscow", "2024-03-15T07:00:00+03:00", 1800, "08:00", "2024-03-15T08:00:00+03:00"},
        // clocks go forward in the night: 23 hours of real time, still 08:00 on the wall
        {"Europe/Berlin", "2024-03-30T09:00:00+01:00", 0, "08:00", "2024-03-31T08:00:00+02:00"},
        // clocks go back: 25 hours of real time
        {"Europe/Berlin", "2024-10-26T09:00:00+02:00", 0, "08:00", "2024-10-27T08:00:00+01:00"},
        // a time the clocks skip falls an hour later
        {"Europe/Berlin", "2024-03-30T23:00:00+01:00", 0, "02:30", "2024-03-31T03:30:00+02:00"},
        // a span of the day: the least pause ends inside it, across midnight too, or it waits for
        // the span to begin, the same day or the next
        {"Europe/Moscow", "2024-03-15T18:30:00+03:00", 7200, "20:00", "2024-03-15T20:30:00+03:00", "02:00"},
        {"Europe/Moscow", "2024-03-15T23:10:00+03:00", 7200, "20:00", "2024-03-16T01:10:00+03:00", "02:00"},
        {"Europe/Moscow", "2024-03-15T11:00:00+03:00", 7200, "20:00", "2024-03-15T20:00:00+03:00", "02:00"},
        {"Europe/Moscow", "2024-03-16T01:00:00+03:00", 7200, "20:00", "2024-03-16T20:00:00+03:00", "02:00"},
        {"Europe/Moscow", "2024-03-15T10:08:00+03:00", 0, "09:00", "2024-03-15T10:08:00+03:00", "13:00"},
        {"Europe/Moscow", "2024-03-15T13:00:00+03:00", 0, "09:00", "2024-03-16T09:00:00+03:00", "13:00"},
    };
    for (const auto& c : cases) {
        // The zone has to be in force while waitFrom runs, since the same base gives another wait
        // under another local clock.
        parlevo::testing::ScopedTimeZone tz(c.zone);
        const DateTime base = *DateTime::parse(c.base);
        stateWait w(1, "", {2}, c.delay, "", c.until);
        w.mUntilEnd = c.spanEnd;
        const int32_t wait = w.waitFrom(base);
        EXPECT_EQ(base.addSeconds(wait).toIso(), c.publishedAt) << c.zone << " " << c.base << " until " << c.until;
        // a reader that does not know the time of day keeps the plain delay
        EXPECT_EQ(w.buildTimeForAnswer(), static_cast<int32_t>(c.delay));
    }
}

TEST(AState, PauseWithoutAUsableTimeOfDayIsAPlainDelay) {
    const DateTime base = *DateTime::parse("2024-03-15T07:00:00+03:00");
    // The accepted form is strict: two digits, a colon, two digits, with the hour below 24 and the
    // minute below 60. A missing leading zero, another separator or a trailing digit each makes
    // the text unusable.
    for (const char* until : {"", "8:00", "24:00", "07:60", "07-30", "07:300"}) {
        // The test on the first character keeps the empty text away from parseUntil; that row is
        // checked through waitFrom alone.
        EXPECT_FALSE(until[0] && stateWait::parseUntil(until)) << until;
        EXPECT_EQ(stateWait(1, "", {2}, 90, "", until).waitFrom(base), 90) << until;
    }
    ASSERT_TRUE(stateWait::parseUntil("23:59"));
    EXPECT_EQ(stateWait::parseUntil("23:59")->minute, 59);
}

}  // namespace
