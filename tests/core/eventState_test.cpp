/*
 * Checks how an event is built from a plain text or from a story state, and what its small editing
 * methods do. The constructor works everything out once: lines, typing delays, publish time,
 * answers, picture path and flags. It reads the typing speed and the fast mode from CsGlobals at
 * that moment, so the tests set these globals before building and the fixture puts them back. The
 * last tests show what copies of an event share and how lines are removed.
 */
#include "core/eventState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/AState.h"
#include "driver/CsGlobals.h"
#include "platform/Text.h"
#include "support/TestPlatform.h"

namespace parlevo::core {
namespace {

using platform::DateTime;
using driver::CsGlobals;

// 24 characters, 48 bytes: delays count characters.
const std::string Line24 = "Привет, как дела? Я тут!";

class eventStateTest : public ::testing::Test {
protected:
    void SetUp() override { CsGlobals::speedTyping = 0.5f; }
    // fastMode is reset here because a failed assertion can leave a test before its own reset, and
    // the next one would then build shortened waits.
    void TearDown() override {
        CsGlobals::speedTyping = 0.5f;
        CsGlobals::fastMode = false;
    }
    parlevo::testing::TestPlatform p;
};

// The speed setting selects characters per second, and settings outside 0.25 to 0.7 act like the
// nearer end. So 0.1 and 0.25 both give 8.25 characters a second, 0.7 and 1.0 both give 16.08, and
// 0.5 gives 12, which types 24 characters in 2 s.
TEST_F(eventStateTest, TypingDelayFollowsClampedSpeed) {
    ASSERT_EQ(platform::text::length(Line24), 24u);
    struct Case {
        float speed;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 2.0}, {0.1f, 24.0 / 8.25}, {0.25f, 24.0 / 8.25}, {1.0f, 24.0 / 16.08}, {0.7f, 24.0 / 16.08},
    };
    for (const auto& c : cases) {
        CsGlobals::speedTyping = c.speed;
        EXPECT_NEAR(eventState::delay(Line24), c.expected, 1e-5) << "speed " << c.speed;
        EXPECT_EQ(eventState::delay(""), 0.0f) << "speed " << c.speed;
    }
}

// Events made from a bare text use a fixed rate: 14 / 7 = 2 s whatever speedTyping says. Their
// publish time is the clock's present moment, without the extra second that events built from a
// state get.
TEST_F(eventStateTest, SingleMessageTypesSevenCharactersPerSecondAtAnySpeed) {
    const DateTime now = DateTime::fromLocal(2024, 5, 1, 9, 30, 0);
    p.clock.set(now);
    for (const float speed : {0.25f, 0.5f, 0.7f}) {
        CsGlobals::speedTyping = speed;
        const eventState e("Документ готов", 3, 15);  // 14 characters
        EXPECT_EQ(e.DelayForTyping, std::vector<float>{2.0f}) << "speed " << speed;
        EXPECT_EQ(e.Messages, std::vector<std::string>{"Документ готов"});
        EXPECT_EQ(e.Th, 3);
        EXPECT_EQ(e.Origin, 15);
        EXPECT_EQ(e.PublishTime, now);
        EXPECT_EQ(e.TimeForAnswer, 0);
        // The map exists even without answers, so code may dereference Choices on such an event.
        ASSERT_NE(e.Choices, nullptr);
        EXPECT_TRUE(e.Choices->empty());
        EXPECT_FALSE(e.isPause());
        EXPECT_FALSE(e.FlagFast);
    }
}

// The publish time is the base plus the delay, raised to one second when the delay is shorter.
TEST_F(eventStateTest, WaitStatePublishesAfterItsDelayButAtLeastOneSecond) {
    const DateTime base = DateTime::fromLocal(2024, 5, 1, 9, 0, 0);
    struct Case {
        uint32_t delay;
        double seconds;
    };
    for (const Case c : {Case{0, 1.0}, Case{1, 1.0}, Case{10, 10.0}}) {
        const stateWait w(7, "", {8}, c.delay, Line24);
        const eventState e(w, 2, base);
        EXPECT_EQ(e.PublishTime, base.addSeconds(c.seconds)) << "mDelay " << c.delay;
        // The raw delay is stored, not the raised one: a delay of 0 publishes a second later yet
        // leaves TimeForAnswer at 0.
        EXPECT_EQ(e.TimeForAnswer, static_cast<int32_t>(c.delay));
        EXPECT_EQ(e.Th, 2);
        EXPECT_EQ(e.Messages, std::vector<std::string>{Line24});
        EXPECT_EQ(e.DelayForTyping, std::vector<float>{2.0f});
    }
}

TEST_F(eventStateTest, FastModeCutsTheWaitOfWaitStatesToOneSecondAndKeepsEverythingElse) {
    const DateTime base = DateTime::fromLocal(2024, 5, 1, 12, 0, 0);
    const stateWait hour(7, "", {8}, 3600, Line24);
    const stateWait none(7, "", {8}, 0, Line24);
    const stateWait second(7, "", {8}, 1, Line24);
    // Until nine in the morning: the next day, 21 hours on.
    const stateWait until(7, "", {8}, 10, Line24, "09:00");
    const stateFullScreen picture(8, "", {9}, "fullscreens\\city", false, false);
    const stateDialogue lines(10, "", {11}, {Phrase(5, Line24), Phrase(5, "шесть!")}, false, false);
    struct Case {
        const char* name;
        // A reference, so the address can later tell the picture from the other states.
        const AState& state;
        int32_t waitOff, waitOn;
    };
    const Case cases[] = {
        {"an hour's wait", hour, 3600, 1},
        {"no wait", none, 0, 0},
        {"a one-second wait", second, 1, 1},
        {"a wait until a time of day", until, 21 * 3600, 1},
        {"a full-screen picture's viewing time", picture, 5, 5},
        {"a dialogue", lines, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is read while an event is built, so it is switched around each construction and
        // is off again for the checks.
        CsGlobals::fastMode = false;
        const eventState off(c.state, 2, base);
        CsGlobals::fastMode = true;
        const eventState on(c.state, 2, base);
        CsGlobals::fastMode = false;
        EXPECT_EQ(off.TimeForAnswer, c.waitOff);
        EXPECT_EQ(on.TimeForAnswer, c.waitOn);
        // The one-second minimum holds in fast mode too: the states with no wait still publish at
        // base + 1.
        EXPECT_EQ(on.PublishTime, base.addSeconds(std::max(1, c.waitOn)));
        // Typing stays as it is.
        EXPECT_EQ(on.DelayForTyping, off.DelayForTyping);
        EXPECT_EQ(on.Messages, off.Messages);
        EXPECT_EQ(on.isLongWait(), false);
        // A wait is long when it exceeds one second. The 5 s of the picture are viewing time and
        // don't count, although they sit in the same field.
        EXPECT_EQ(off.isLongWait(), c.waitOff > 1 && &c.state != &picture);
    }
}

// Both delays come from speed 0.5: 24 / 12 = 2 and 6 / 12 = 0.5. Changing the speed later must
// leave them alone, otherwise the sum would no longer be 2.5.
TEST_F(eventStateTest, DelaysAreFixedWhenTheEventIsBuilt) {
    const stateDialogue d(10, "", {11}, {Phrase(5, Line24), Phrase(5, "шесть!")}, false, false);
    const eventState e(d, 0, DateTime::fromLocal(2024, 5, 1));
    CsGlobals::speedTyping = 0.25f;
    EXPECT_EQ(e.DelayForTyping, (std::vector<float>{2.0f, 0.5f}));
    EXPECT_DOUBLE_EQ(e.summationDelay(), 2.5);
}

// A picture has no lines and thus no typing delays. In the chat it still counts for 2 s in the
// sum; on the full screen it counts for nothing there and instead publishes 5 s after the base.
TEST_F(eventStateTest, PictureInChatAddsTwoSecondsFullScreenNothing) {
    const DateTime base = DateTime::fromLocal(2024, 5, 1);
    const stateImage img(20, "", {21}, "photos\\cat");
    const eventState ei(img, 0, base);
    EXPECT_EQ(ei.ImagePath, "photos\\cat, image");
    EXPECT_TRUE(ei.DelayForTyping.empty());
    EXPECT_DOUBLE_EQ(ei.summationDelay(), 2.0);

    const stateFullScreen fs(22, "", {23}, "fullscreens\\room", true, false);
    const eventState ef(fs, 0, base);
    EXPECT_EQ(ef.ImagePath, "fullscreens\\room, fullscreen, zoom");
    EXPECT_EQ(ef.Origin, -1);
    EXPECT_EQ(ef.PublishTime, base.addSeconds(5));
    EXPECT_DOUBLE_EQ(ef.summationDelay(), 0.0);
}

// The state identifier alone decides: 45 to 47 are fast, while their neighbours 44 and 48 with the
// same text are not.
TEST_F(eventStateTest, HistoryStatesMakeFastEvents) {
    struct Case {
        StateId id;
        bool fast;
    };
    for (const Case c : {Case{44, false}, Case{45, true}, Case{46, true}, Case{47, true}, Case{48, false}}) {
        const stateDialogue d(c.id, "", {100}, {Phrase(1, "01.08.2017 Привет")}, false, false);
        EXPECT_EQ(eventState(d, 0, DateTime::fromLocal(2024, 5, 1)).FlagFast, c.fast) << "state " << c.id;
    }
}

TEST_F(eventStateTest, EndGameAndAnswersComeFromTheState) {
    const stateDialogue last(90, "", {}, {Phrase(1, "Конец")}, false, true);
    EXPECT_TRUE(eventState(last, 0, DateTime()).EndGame);

    const stateChoice ask(30, "", {31, 32}, {Choice(0, "Да"), Choice(1, "Нет")}, "Идёшь?");
    const eventState e(ask, 1, DateTime());
    EXPECT_FALSE(e.EndGame);
    EXPECT_TRUE(e.isPause());
    // The answer at position i leads to the successor at position i, and the map stores that
    // successor under the answer's text.
    EXPECT_EQ(*e.Choices, (std::map<std::string, int32_t>{{"Да", 31}, {"Нет", 32}}));
    EXPECT_EQ(e.Messages, std::vector<std::string>{"Идёшь?"});
}

// Lines and delays are copied by value, but Choices points to one map for all copies. Clearing the
// answers through one copy therefore removes them from the source too, even though the source is
// const.
TEST_F(eventStateTest, CopySharesAnswersButNotLines) {
    const stateChoice ask(30, "", {31, 32}, {Choice(0, "Да"), Choice(1, "Нет")}, "Идёшь?");
    const eventState source(ask, 1, DateTime());
    eventState copy = source;
    copy.removeMessage();
    EXPECT_EQ(source.Messages.size(), 1u);
    EXPECT_EQ(source.DelayForTyping.size(), 1u);
    copy.clearChoices();
    EXPECT_TRUE(source.Choices->empty());
    EXPECT_FALSE(source.isPause());
}

// Line i is typed with delay i, so both lists must lose their first entry in the same call. On an
// empty event the call does nothing.
TEST_F(eventStateTest, RemoveMessageShortensLinesAndDelaysTogether) {
    const stateDialogue d(10, "", {11}, {Phrase(1, Line24), Phrase(1, "шесть!")}, false, false);
    eventState e(d, 0, DateTime());
    e.removeMessage();
    EXPECT_EQ(e.Messages, std::vector<std::string>{"шесть!"});
    EXPECT_EQ(e.DelayForTyping, std::vector<float>{0.5f});
    e.removeMessage();
    e.removeMessage();  // nothing left: no effect
    EXPECT_TRUE(e.Messages.empty());
    EXPECT_TRUE(e.DelayForTyping.empty());

    eventState img(stateImage(20, "", {21}, "photos\\cat"), 0, DateTime());
    img.removeImagePath();
    EXPECT_EQ(img.ImagePath, "");
    EXPECT_EQ(img.getTime(), img.PublishTime);
}

}  // namespace
}  // namespace parlevo::core
