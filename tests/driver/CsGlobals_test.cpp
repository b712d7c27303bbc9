/*
 * Exercises the static chat store through its own functions and by writing its public maps, then
 * compares the maps with expected values. The store outlives a test, so the fixture resets it
 * before and after each one, and loops whose cases need a fresh store reset it again themselves.
 * The simulated clock stands still unless a test sets it, which lets times derived from now be
 * written as constants. Dialogs key the texts, times, last-seen values and choices, while threads
 * key the delays, the events in flight and the picked answers.
 */
#include "driver/CsGlobals.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Json.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace parlevo::driver {
namespace {

using platform::DateTime;
using Strings = std::vector<std::string>;

// A refusal logs exactly this prefix followed by the refused text. The captured log is compared
// whole, so a change in the store's wording must be repeated here.
constexpr std::string_view RefusalPrefix = "В CsGlobals заблокировано добавление дублирующегося состояния: ";

// Every test starts from a fresh store on a simulated clock standing at 15 March 2024, 12:00 local.
class CsGlobalsTest : public ::testing::Test {
protected:
    // The full reset is needed here: the plain resetCsGlobals deliberately keeps some values
    // across play-throughs, such as endingReached and fastMode, and they would leak from one test
    // into the next.
    void SetUp() override { CsGlobals::resetAllCsGlobals(); }
    void TearDown() override {
        CsGlobals::resetAllCsGlobals();
        // Font and layout are kept by the plain reset, so they are put back by hand instead of
        // being left to a reset.
        CsGlobals::FontCoefficient = 1.0f;
        CsGlobals::platformSettings = {};
    }
    testing::TestPlatform p;
    // Equal to the simulated clock's start, so a result computed from now can be stated as an
    // offset from it.
    const DateTime noon = DateTime::fromLocal(2024, 3, 15, 12, 0, 0);
};

// Takes the thread first and the text last, the reverse of the eventState constructor. The thread
// becomes the key in states, the origin is the dialog the event belongs to.
core::eventState event(int32_t th, int32_t origin, std::string line) {
    return core::eventState(std::move(line), th, origin);
}

// Only the last stored text of the dialog counts: in A B A the second A follows B and is accepted.
// A refused call returns false, stores neither text nor time, and logs one line.
TEST_F(CsGlobalsTest, AddMessageRefusesOnlyARepeatOfTheLastText) {
    struct Case {
        const char* name;
        bool startWithEmptyLists;  // the dialog so far only offers a choice
        Strings added;
        std::vector<bool> accepted;
        Strings stored;
    };
    const Case cases[] = {
        {"same text twice", false, {"A", "A"}, {true, false}, {"A"}},
        {"A B A", false, {"A", "B", "A"}, {true, true, true}, {"A", "B", "A"}},
        {"empty lists", true, {"A", "A", "A"}, {true, false, false}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsGlobals::resetCsGlobals();
        // With the two weeks marked as past, times are stored as given; the check of front()
        // against noon depends on it.
        CsGlobals::TwoWeeksPast = true;
        if (c.startWithEmptyLists) {
            // operator[] creates empty lists, so the dialog exists but has no last text to compare
            // with. The first A must then be accepted, and the two after it refused.
            CsGlobals::allMessage[4];
            CsGlobals::allTime[4];
        }
        platform::LogCapture log;
        Strings refusals;
        for (size_t i = 0; i < c.added.size(); ++i) {
            // Attempts are one second apart, so a stored time tells which call it came from.
            const DateTime t = noon.addSeconds(static_cast<double>(i));
            EXPECT_EQ(CsGlobals::AddMessage(4, c.added[i], t), c.accepted[i]) << "message " << i;
            if (!c.accepted[i]) refusals.push_back(std::string(RefusalPrefix) + c.added[i]);
        }
        // at() throws for a missing dialog, where operator[] would quietly create an empty one.
        EXPECT_EQ(CsGlobals::allMessage.at(4), c.stored);
        // Times stay parallel to the texts: one per stored message, from the accepted calls.
        ASSERT_EQ(CsGlobals::allTime.at(4).size(), c.stored.size());
        EXPECT_EQ(CsGlobals::allTime.at(4).front(), noon);
        // Comparing all captured lines also shows that accepted messages log nothing.
        EXPECT_EQ(log.lines(), refusals);
    }
}

// While TwoWeeksPast is false a time is stored fourteen calendar days early. SubtractTwoWeeks sets
// the flag, and from then on times are stored as given.
TEST_F(CsGlobalsTest, AddMessageTimeMovesTimesTwoWeeksBackUntilTheHistoryIsClosed) {
    // Calendar days: across the start of summer time the wall-clock hour stays 12:00.
    testing::ScopedTimeZone zone("Europe/Berlin");
    // Clocks in Berlin went forward on 31 March 2024, between the two dates. Taking off 14 times
    // 24 hours from 5 April 12:00 would give 22 March 11:00, while calendar days give 12:00.
    const DateTime april = DateTime::fromLocal(2024, 4, 5, 12, 0, 0);
    p.clock.set(april);

    CsGlobals::AddMessageTime(3, april);
    ASSERT_EQ(CsGlobals::allTime.at(3).size(), 1u);
    EXPECT_EQ(CsGlobals::allTime.at(3)[0], DateTime::fromLocal(2024, 3, 22, 12, 0, 0));

    // Its own closing line goes to dialog 1, so the times of dialog 3 come from AddMessageTime
    // alone.
    CsGlobals::SubtractTwoWeeks();
    CsGlobals::AddMessageTime(3, april);
    ASSERT_EQ(CsGlobals::allTime.at(3).size(), 2u);
    EXPECT_EQ(CsGlobals::allTime.at(3)[1], april);
}

// The closing line is appended to dialog 1 whatever that dialog holds. Dialog 1 joins the end of
// allDialogs when it had no messages yet; otherwise the list keeps its order.
TEST_F(CsGlobalsTest, SubtractTwoWeeksClosesTheHistoryInDialogOne) {
    const std::string last(CsGlobals::OpeningHistoryLastLine);
    struct Case {
        const char* name;
        bool dialogExists;
        Strings before;
        std::vector<int32_t> dialogsBefore;
        std::vector<int32_t> dialogsAfter;
    };
    const Case cases[] = {
        {"dialog 1 has messages", true, {"Привет"}, {1, 3}, {1, 3}},
        {"no guard against a repeat", true, {last}, {3, 1}, {3, 1}},
        // A dialog that does not exist yet is created and listed, so the line is shown.
        {"dialog 1 absent", false, {}, {3}, {3, 1}},
        {"dialog 1 only offers a choice", true, {}, {3}, {3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsGlobals::resetCsGlobals();
        CsGlobals::allDialogs = c.dialogsBefore;
        if (c.dialogExists) {
            CsGlobals::allMessage[1] = c.before;
            // Gives each earlier text a time, keeping the lists parallel, so that back() after the
            // call is the time of the closing line. An empty history yields two empty lists, which
            // is not the same as an absent dialog.
            CsGlobals::allTime[1] = std::vector<DateTime>(c.before.size(), noon.addDays(-20));
        }
        CsGlobals::SubtractTwoWeeks();

        Strings expected = c.before;
        // In the repeat case the line now stands twice in a row, which AddMessage would have
        // refused.
        expected.push_back(last);
        EXPECT_EQ(CsGlobals::allMessage.at(1), expected);
        ASSERT_EQ(CsGlobals::allTime.at(1).size(), expected.size());
        // Fourteen days before now, shifted once only.
        EXPECT_EQ(CsGlobals::allTime.at(1).back(), DateTime::fromLocal(2024, 3, 1, 12, 0, 0));
        EXPECT_TRUE(CsGlobals::TwoWeeksPast);
        EXPECT_EQ(CsGlobals::allDialogs, c.dialogsAfter);
    }
}

// The first call for dialogs 7, 6 and 2 ignores the time passed in and stores a fixed or
// clock-based start. Later calls, and the first one for dialog 5, store the time they are given.
TEST_F(CsGlobalsTest, AddLastSeenStartsDialogsTwoSixAndSevenFromFixedValues) {
    const DateTime given = DateTime::fromLocal(2024, 3, 16, 8, 15, 0);
    const DateTime later = DateTime::fromLocal(2024, 3, 16, 9, 0, 0);
    struct Case {
        int32_t dialog;
        DateTime first;
    };
    const Case cases[] = {
        {7, DateTime::fromLocal(2024, 3, 15, 11, 17, 0)},  // now - 43 minutes
        {6, DateTime::fromLocal(2024, 3, 15, 3, 34, 0)},   // now - 9 hours + 34 minutes
        {2, DateTime::fromLocal(2017, 8, 23)},             // midnight of 23 August 2017
        {5, given},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        CsGlobals::AddLastSeen(c.dialog, given);
        EXPECT_EQ(CsGlobals::lastSeen.at(c.dialog), c.first);
        CsGlobals::AddLastSeen(c.dialog, later);
        EXPECT_EQ(CsGlobals::lastSeen.at(c.dialog), later);
    }
}

// Zero and negative delays are skipped rather than taken as the smallest, and the result is 0 when
// no positive delay remains.
TEST_F(CsGlobalsTest, GetDelayIsTheSmallestPositiveDelay) {
    struct Case {
        std::map<int32_t, int32_t> delays;
        int32_t expected;
    };
    const Case cases[] = {
        {{{1, 0}, {2, 300}, {3, 120}}, 120},
        {{{1, 0}}, 0},
        {{}, 0},
        {{{1, -5}, {2, 40}}, 40},
    };
    for (const auto& c : cases) {
        // Only the delays are cleared between cases. The last case's map, {1: -5, 2: 40}, is left
        // in place on purpose for the checks after the loop.
        CsGlobals::delays.clear();
        for (const auto& [thread, seconds] : c.delays) CsGlobals::AddDelay(thread, seconds);
        EXPECT_EQ(CsGlobals::GetDelay(), c.expected);
    }
    // A thread's delay is replaced, not added.
    CsGlobals::AddDelay(2, 500);
    // Thread 2 goes from 40 to 500, not to 540, and GetDelay follows because thread 1 is still
    // negative.
    EXPECT_EQ(CsGlobals::delays, (std::map<int32_t, int32_t>{{1, -5}, {2, 500}}));
    EXPECT_EQ(CsGlobals::GetDelay(), 500);
}

// A second count for dialog 1 replaces the first: 2 + 3 makes 5, whereas adding up would give 12.
// An empty map sums to 0.
TEST_F(CsGlobalsTest, UnreadCountsAreSetPerDialogAndSummed) {
    EXPECT_EQ(CsGlobals::getNumberOfUnreadMessage(), 0);
    CsGlobals::AddUnreadMessage(1, 7);
    CsGlobals::AddUnreadMessage(4, 3);
    CsGlobals::AddUnreadMessage(1, 2);
    EXPECT_EQ(CsGlobals::unreadMessage, (std::map<int32_t, int32_t>{{1, 2}, {4, 3}}));
    EXPECT_EQ(CsGlobals::getNumberOfUnreadMessage(), 5);
}

// The thread is the key, so a second event for thread 2 replaces the first one whole and its
// messages are not joined. Removing a thread that has no event is allowed.
TEST_F(CsGlobalsTest, StatesKeepOneEventPerThread) {
    CsGlobals::AddToStates(event(2, 5, "первое"));
    CsGlobals::AddToStates(event(3, 6, "другое"));
    CsGlobals::AddToStates(event(2, 5, "второе"));
    ASSERT_EQ(CsGlobals::states.size(), 2u);
    EXPECT_EQ(CsGlobals::states.at(2).Messages, Strings{"второе"});

    CsGlobals::RemoveFromStates(2);
    CsGlobals::RemoveFromStates(9);  // none there: nothing happens
    ASSERT_EQ(CsGlobals::states.size(), 1u);
    EXPECT_EQ(CsGlobals::states.at(3).Origin, 6);
}

TEST_F(CsGlobalsTest, ChoiceExistsWhenSomeDialogOffersAChoice) {
    EXPECT_FALSE(CsGlobals::ChoiceExists());
    // The nesting is dialog, then asking thread, then answer text with its number: dialog 4,
    // thread 1, two answers.
    CsGlobals::allCurrentChoices[4][1] = {{"Да", 12}, {"Нет", 13}};
    EXPECT_TRUE(CsGlobals::ChoiceExists());
}

// Thread 0 is the main thread. Going forward zeroes its delay and drops its choice and its picked
// answer, while the delays, choices and answers of other threads stay. The processed threads and
// the names are emptied, and the message history is not touched.
TEST_F(CsGlobalsTest, GoForwardDropsWhatTheMainThreadHasUnderWay) {
    struct Case {
        const char* name;
        bool mainThreadDelivering;
    };
    for (const Case c : {Case{"main thread delivering", true}, Case{"other threads only", false}}) {
        SCOPED_TRACE(c.name);
        CsGlobals::resetCsGlobals();
        CsGlobals::delays = {{0, 300}, {2, 60}};
        CsGlobals::AddToStates(event(2, 5, "строка"));
        // The deciding difference between the two cases: with this event in states all events are
        // dropped, without it thread 2 keeps its own.
        if (c.mainThreadDelivering) CsGlobals::AddToStates(event(0, 1, "главная"));
        CsGlobals::processedThreads = {0, 2};
        CsGlobals::allCurrentChoices[1][0] = {{"Да", 10}};
        CsGlobals::allCurrentChoices[5][2] = {{"Нет", 20}};
        CsGlobals::answer = {{0, 11}, {2, 21}};
        CsGlobals::names = {core::NPC("Аня", 1), core::NPC("Боря", 5)};
        CsGlobals::allMessage[1] = {"история"};

        CsGlobals::GoForwardCsGlobals();

        EXPECT_EQ(CsGlobals::delays, (std::map<int32_t, int32_t>{{0, 0}, {2, 60}}));
        // Every in-flight event goes when the main thread had one; otherwise they all stay.
        EXPECT_EQ(CsGlobals::states.size(), c.mainThreadDelivering ? 0u : 1u);
        EXPECT_TRUE(CsGlobals::processedThreads.empty());
        // The entry of dialog 1 must go completely. An empty inner map left behind would still
        // count here.
        ASSERT_EQ(CsGlobals::allCurrentChoices.size(), 1u);
        EXPECT_TRUE(CsGlobals::allCurrentChoices.contains(5));
        EXPECT_EQ(CsGlobals::answer, (std::map<int32_t, int32_t>{{2, 21}}));
        EXPECT_TRUE(CsGlobals::names.empty());
        EXPECT_EQ(CsGlobals::allMessage.at(1), Strings{"история"});
    }
    // Without a delay for thread 0 none is added.
    CsGlobals::delays = {{2, 60}};
    CsGlobals::GoForwardCsGlobals();
    EXPECT_FALSE(CsGlobals::delays.contains(0));
}

// Members are first moved away from their start values, so one that the reset forgets shows up
// below. A new store member needs a line in both halves, and a decision whether it belongs to one
// play-through or outlasts it.
TEST_F(CsGlobalsTest, ResetRestoresTheStartValuesButKeepsFontAndLayout) {
    CsGlobals::endGame = true;
    CsGlobals::delays = {{1, 5}};
    CsGlobals::FontCoefficient = 1.15f;
    CsGlobals::platformSettings.HeightTopPanel = 125;
    CsGlobals::platformSettings.FontSizeText = 32;
    CsGlobals::TwoWeeksPast = true;
    CsGlobals::AddToStates(event(1, 2, "x"));
    CsGlobals::processedThreads = {1};
    CsGlobals::allDialogs = {2};
    CsGlobals::AddMessage(2, "x", noon);
    CsGlobals::allCurrentChoices[2][1] = {{"a", 1}};
    CsGlobals::answer = {{1, 3}};
    CsGlobals::unreadMessage = {{2, 1}};
    CsGlobals::currentDialog = -3;
    CsGlobals::AddLastSeen(3, noon);
    CsGlobals::names = {core::NPC("Аня", 1)};
    CsGlobals::speedTyping = 0.9f;
    CsGlobals::pushNotification = false;
    CsGlobals::vibrationNotification = false;
    CsGlobals::soundNotification = true;
    CsGlobals::mode = CsGlobals::Mode::Night;
    CsGlobals::backgroundPlay = false;
    CsGlobals::startAtLogin = true;
    CsGlobals::endingReached = true;
    CsGlobals::fastMode = true;

    CsGlobals::resetCsGlobals();

    EXPECT_FALSE(CsGlobals::endGame);
    EXPECT_TRUE(CsGlobals::delays.empty());
    EXPECT_FALSE(CsGlobals::TwoWeeksPast);
    EXPECT_TRUE(CsGlobals::states.empty());
    EXPECT_TRUE(CsGlobals::processedThreads.empty());
    EXPECT_TRUE(CsGlobals::allDialogs.empty());
    EXPECT_TRUE(CsGlobals::allMessage.empty());
    EXPECT_TRUE(CsGlobals::allTime.empty());
    EXPECT_TRUE(CsGlobals::allCurrentChoices.empty());
    EXPECT_TRUE(CsGlobals::answer.empty());
    EXPECT_TRUE(CsGlobals::unreadMessage.empty());
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    EXPECT_TRUE(CsGlobals::lastSeen.empty());
    EXPECT_TRUE(CsGlobals::names.empty());
    EXPECT_EQ(CsGlobals::speedTyping, 0.5f);
    EXPECT_TRUE(CsGlobals::pushNotification);
    EXPECT_TRUE(CsGlobals::vibrationNotification);
    EXPECT_FALSE(CsGlobals::soundNotification);
    EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Classic);

    EXPECT_EQ(CsGlobals::FontCoefficient, 1.15f);
    EXPECT_EQ(CsGlobals::platformSettings.HeightTopPanel, 125);
    EXPECT_EQ(CsGlobals::platformSettings.FontSizeText, 32);
    // Another play-through keeps what holds across play-throughs.
    EXPECT_FALSE(CsGlobals::backgroundPlay);
    EXPECT_TRUE(CsGlobals::startAtLogin);
    EXPECT_TRUE(CsGlobals::endingReached);
    EXPECT_TRUE(CsGlobals::fastMode);

    // A fresh process has none of it.
    CsGlobals::AddMessage(2, "x", noon);
    // The message added just before shows that the full reset also clears what the plain one does,
    // besides the four flags that the plain one keeps.
    CsGlobals::resetAllCsGlobals();
    EXPECT_TRUE(CsGlobals::allMessage.empty());
    EXPECT_TRUE(CsGlobals::backgroundPlay);
    EXPECT_FALSE(CsGlobals::startAtLogin);
    EXPECT_FALSE(CsGlobals::endingReached);
    EXPECT_FALSE(CsGlobals::fastMode);
}

// Months count from 1 with "NotSet" at 0, weekdays count from 0 for Sunday. The month words are in
// the form used after a day number, as in "15 марта".
TEST_F(CsGlobalsTest, DateWordsAreLookedUpByValue) {
    struct Case {
        // A function pointer, so that one table can drive all three lookups.
        std::string_view (*lookup)(int);
        int value;
        std::string_view expected;
    };
    const Case cases[] = {
        {CsGlobals::monthName, 0, "NotSet"},       {CsGlobals::monthName, 1, "января"},
        {CsGlobals::monthName, 8, "августа"},      {CsGlobals::monthName, 12, "декабря"},
        {CsGlobals::dayName, 0, "воскресенье"},    {CsGlobals::dayName, 3, "среда"},
        {CsGlobals::dayName, 6, "суббота"},        {CsGlobals::shortDayName, 0, "вс"},
        {CsGlobals::shortDayName, 1, "пн"},        {CsGlobals::shortDayName, 6, "сб"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lookup(c.value), c.expected) << c.value;

    // The weekday of a date picks its word: 15 March 2024 was a Friday.
    EXPECT_EQ(CsGlobals::dayName(noon.local().dayOfWeek), "пятница");
    EXPECT_EQ(CsGlobals::monthName(static_cast<int>(CsGlobals::Month::March)), "марта");

    // A value just past either end must throw instead of reading beyond the words. Month 0 is not
    // such a value, since it has a word of its own.
    EXPECT_THROW(CsGlobals::monthName(13), std::out_of_range);
    EXPECT_THROW(CsGlobals::dayName(7), std::out_of_range);
    EXPECT_THROW(CsGlobals::shortDayName(-1), std::out_of_range);
}

// Write, read into a fresh value, write again: the same text. Returns the value read.
template <class T>
T roundTrip(const T& value) {
    // Texts are compared instead of values, so T needs no equality operator, only a default
    // constructor and JSON support.
    const std::string text = platform::json::toText(value);
    T back{};
    platform::json::fromText(text, back, "store member");
    EXPECT_EQ(platform::json::toText(back), text);
    return back;
}

// Equal texts alone would not reveal a member that is never written, so the values read back are
// checked as well.
TEST_F(CsGlobalsTest, MemberValuesRoundTripThroughJson) {
    CsGlobals::AddToStates(event(2, 5, "строка"));
    CsGlobals::states.at(2).Choices->emplace("Да", 14);
    CsGlobals::AddMessage(5, "$p$ответ", noon);
    CsGlobals::allCurrentChoices[5][2] = {{"Да", 14}, {"Нет", 15}};
    CsGlobals::AddLastSeen(7, noon);
    CsGlobals::names = {core::NPC("Аня", 1), core::NPC("Боря", 5)};
    CsGlobals::platformSettings.HeightTopPanel = 125;

    const auto states = roundTrip(CsGlobals::states);
    ASSERT_TRUE(states.contains(2));
    EXPECT_EQ(states.at(2).Messages, Strings{"строка"});
    // Choices is reached through a pointer; dereferencing it compares the maps themselves and not
    // their addresses.
    EXPECT_EQ(*states.at(2).Choices, (std::map<std::string, int32_t>{{"Да", 14}}));
    EXPECT_EQ(roundTrip(CsGlobals::allMessage), CsGlobals::allMessage);
    EXPECT_EQ(roundTrip(CsGlobals::allTime), CsGlobals::allTime);
    EXPECT_EQ(roundTrip(CsGlobals::allCurrentChoices), CsGlobals::allCurrentChoices);
    EXPECT_EQ(roundTrip(CsGlobals::lastSeen), CsGlobals::lastSeen);
    const auto names = roundTrip(CsGlobals::names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].mName, "Боря");
    EXPECT_EQ(names[1].mId, 5);
    EXPECT_EQ(roundTrip(CsGlobals::platformSettings), CsGlobals::platformSettings);
    EXPECT_EQ(roundTrip(CsGlobals::Mode::Special), CsGlobals::Mode::Special);
    // The mode is written as its number, so renumbering the enumerators would change the meaning
    // of saved texts.
    EXPECT_EQ(platform::json::toText(CsGlobals::Mode::Special, false), "2");
}

TEST_F(CsGlobalsTest, WhatADialogOffersIsItsAskingThreadWithItsAnswersOrNothing) {
    EXPECT_EQ(CsGlobals::offered(4), nullptr);
    // The dialog now has an entry, but an empty one, which must give the same answer as no entry
    // at all.
    CsGlobals::allCurrentChoices[4] = {};
    EXPECT_EQ(CsGlobals::offered(4), nullptr);  // a dialog without an asking thread offers nothing
    CsGlobals::allCurrentChoices[4] = {{2, {{"Да", 10}, {"Нет", 11}}}};
    const CsGlobals::Offer* offer = CsGlobals::offered(4);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->first, 2);
    EXPECT_EQ(offer->second, (std::map<std::string, int32_t>{{"Да", 10}, {"Нет", 11}}));
    EXPECT_EQ(CsGlobals::offered(5), nullptr);
}
}  // namespace
}  // namespace parlevo::driver

namespace parlevo::driver {
namespace {

// The start minute is quiet and the end minute is not. When the start is later than the end the
// span runs over midnight: with 1380 to 480, 07:59 is minute 479 and quiet, 08:00 is minute 480
// and not. Equal limits make an empty span, not a whole day.
TEST_F(CsGlobalsTest, QuietHoursRunFromTheirStartToTheirEndAlsoOverMidnight) {
    struct Case {
        int from, until;  // minutes after midnight
        int hour, minute;
        bool quiet;
    };
    const Case cases[] = {
        {23 * 60, 8 * 60, 22, 59, false}, {23 * 60, 8 * 60, 23, 0, true},  {23 * 60, 8 * 60, 0, 0, true},
        {23 * 60, 8 * 60, 7, 59, true},   {23 * 60, 8 * 60, 8, 0, false},  {23 * 60, 8 * 60, 12, 0, false},
        {13 * 60, 15 * 60, 12, 59, false}, {13 * 60, 15 * 60, 13, 0, true}, {13 * 60, 15 * 60, 15, 0, false},
        {9 * 60, 9 * 60, 9, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.until) + " at " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        CsGlobals::quietFrom = c.from;
        CsGlobals::quietUntil = c.until;
        const DateTime t = DateTime::fromLocal(2024, 3, 15, c.hour, c.minute);
        CsGlobals::quietHours = true;
        EXPECT_EQ(CsGlobals::inQuietHours(t), c.quiet);
        // Same time and same limits: the switch alone must turn the quiet hours off.
        CsGlobals::quietHours = false;
        EXPECT_FALSE(CsGlobals::inQuietHours(t));
    }
}

}  // namespace
}  // namespace parlevo::driver
