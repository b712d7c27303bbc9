/*
 * Exercises the queue that holds timed events until the clock reaches them. Each test fills a
 * queue by hand, sets the fake clock and checks which event comes out, what stays behind and in
 * which order. Release depends on three things the tests vary: the clock, the fast flag of an
 * event and the set of busy threads in CsGlobals. The later tests cover the operations that
 * rewrite waiting events: splitting lines, shifting overdue times, taking a line for a
 * notification, saving as JSON and shortening waits.
 */
#include "core/eventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/AState.h"
#include "driver/CsGlobals.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace parlevo::core {
namespace {

using driver::CsGlobals;
using platform::DateTime;

DateTime at(int hour, int minute = 0, int second = 0) { return DateTime::fromLocal(2024, 3, 15, hour, minute, second); }

// The constructor stamps the event with the platform clock, so the wanted time is written over it
// afterwards.
eventState event(std::string text, int32_t th, DateTime time, bool fast = false) {
    eventState e(std::move(text), th, 1);
    e.PublishTime = time;
    e.FlagFast = fast;
    return e;
}

// An event of several lines, as a dialogue state makes it.
eventState lines(std::vector<std::string> texts, int32_t th, DateTime time) {
    std::vector<Phrase> phrases;
    for (auto& t : texts) phrases.emplace_back(1, std::move(t));
    // State 10 has neither answers nor a wait, which leaves its lines free to be handed out
    // singly. The event built from it is published at least a second after the base time, so the
    // exact time is set again below.
    eventState e(stateDialogue(10, "", {11}, std::move(phrases), false, false), th, time);
    e.PublishTime = time;
    return e;
}

std::vector<std::string> firstLines(const eventQueue& q) {
    std::vector<std::string> out;
    // An event without lines, such as a picture, contributes an empty string, so positions in the
    // result match positions in the queue.
    for (const auto& e : q.Queue()) out.push_back(e.Messages.empty() ? "" : e.Messages.front());
    return out;
}

class eventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals outlive a test. Speed 0.5 types 12 characters a second, the rate behind the
        // delays expected below.
        CsGlobals::processedThreads.clear();
        CsGlobals::speedTyping = 0.5f;
    }
    void TearDown() override { CsGlobals::processedThreads.clear(); }
    parlevo::testing::TestPlatform p;
    eventQueue q;
};

// Insertion order is A, B, C but B at 09:00 is the earliest of thread 0. At 08:59 the queue
// refuses it and must keep all three events.
TEST_F(eventQueueTest, EarliestEventIsReleasedOnlyWhenDue) {
    q.addEventState(event("A", 0, at(10)));
    q.addEventState(event("B", 0, at(9)));
    q.addEventState(event("C", 0, at(9, 30)));
    ASSERT_NE(q.findEarliestEvent(0), nullptr);
    EXPECT_EQ(q.findEarliestEvent(0)->Messages.front(), "B");
    EXPECT_EQ(q.findEarliestEvent(1), nullptr);

    p.clock.set(at(8, 59));
    EXPECT_FALSE(q.popEvent());
    EXPECT_EQ(q.Queue().size(), 3u);

    p.clock.set(at(9, 10));
    // Capturing starts after the refused call and is read before the next one, so the single entry
    // belongs to the release of B.
    platform::LogCapture log;
    const auto b = q.popEvent();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Messages.front(), "B");
    EXPECT_EQ(firstLines(q), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"now: 15.03.2024 09:10:00\npub time: 15.03.2024 09:00:00 th: 0"});
    EXPECT_EQ(q.popEvent(), std::nullopt);  // C is not due until 09:30
}

// A fast event replaces the best candidate whatever its time, and later entries are then compared
// with that time. With A at 09:00, fast H at 12:00 and C at 11:00, the candidate goes from A to H
// to C, so A is passed over although it is the earliest.
TEST_F(eventQueueTest, FastEventWinsOverEarlierOnes) {
    q.addEventState(event("A", 0, at(9)));
    q.addEventState(event("H", 1, at(12), true));
    q.addEventState(event("C", 2, at(11)));
    EXPECT_EQ(q.findEarliestEvent(1)->Messages.front(), "H");
    p.clock.set(at(11, 30));
    const auto c = q.popEvent();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Messages.front(), "C");  // earlier than H's 12:00, which had become the best time

    q.Clear();
    q.addEventState(event("A", 0, at(9)));
    q.addEventState(event("H", 1, at(12), true));
    // At 08:00 neither event is due by the clock; H comes out four hours early because the fast
    // flag skips the due check.
    p.clock.set(at(8));
    const auto h = q.popEvent();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Messages.front(), "H");
    EXPECT_FALSE(q.popEvent());  // A is not due yet
}

// The candidate is chosen first and its thread is checked afterwards. While thread 0 is busy, T0
// holds back T1 too, although T1 is due and its thread is free.
TEST_F(eventQueueTest, BusyThreadOfTheCandidateBlocksEveryThread) {
    q.addEventState(event("T0", 0, at(9)));
    q.addEventState(event("T1", 1, at(9, 30)));
    p.clock.set(at(10));
    CsGlobals::processedThreads = {0};
    EXPECT_FALSE(q.popEvent());
    EXPECT_EQ(q.Queue().size(), 2u);

    CsGlobals::processedThreads = {1};  // only the candidate's thread matters
    EXPECT_EQ(q.popEvent()->Messages.front(), "T0");
    // With T0 gone, T1 is the candidate and its own thread is the busy one.
    EXPECT_FALSE(q.popEvent());

    CsGlobals::processedThreads.clear();
    EXPECT_EQ(q.popEvent()->Messages.front(), "T1");
    EXPECT_TRUE(q.isEmpty());
}

// A call takes the first line off the due event and puts the remainder at the end of the queue
// with its old publish time. The remainder is therefore due at once, and the following calls
// deliver the other lines while "later" waits for 11:00.
TEST_F(eventQueueTest, SeveralLinesAreHandedOutOneAtATime) {
    q.addEventState(lines({"раз", "два два", "три три три"}, 0, at(9)));
    q.addEventState(event("later", 1, at(11)));
    p.clock.set(at(10));

    const auto first = q.getNextStateFromQueue();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Messages, std::vector<std::string>{"раз"});
    // The copy carries the delays of the lines left behind.
    EXPECT_EQ(first->DelayForTyping, (std::vector<float>{7.0f / 12.0f, 11.0f / 12.0f}));

    ASSERT_EQ(q.Queue().size(), 2u);
    // The remainder now stands behind "later", which was added after the original event.
    const eventState& rest = q.Queue().back();
    EXPECT_EQ(rest.Messages, (std::vector<std::string>{"два два", "три три три"}));
    EXPECT_EQ(rest.DelayForTyping, first->DelayForTyping);
    EXPECT_EQ(rest.PublishTime, at(9));

    EXPECT_EQ(q.getNextStateFromQueue()->Messages, std::vector<std::string>{"два два"});
    EXPECT_EQ(q.getNextStateFromQueue()->Messages, std::vector<std::string>{"три три три"});
    EXPECT_FALSE(q.getNextStateFromQueue());
    EXPECT_EQ(firstLines(q), std::vector<std::string>{"later"});
}

// An event is split only if it has several lines, no answers and no wait. Answers or a wait belong
// to the whole event, so it must come out in one piece with nothing put back.
TEST_F(eventQueueTest, EventsWithAnswersWaitsOrOneLineComeWhole) {
    p.clock.set(at(10));
    eventState withAnswers = lines({"a", "b"}, 0, at(9));
    (*withAnswers.Choices)["Да"] = 12;
    // Built by its own call instead of copied from withAnswers, because copies of an event share
    // one map of answers and this case must have a wait only.
    eventState withWait = lines({"a", "b"}, 0, at(9));
    withWait.TimeForAnswer = 5;
    for (const eventState& e : {withAnswers, withWait, event("one", 0, at(9))}) {
        q.Clear();
        q.addEventState(e);
        const auto got = q.getNextStateFromQueue();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->Messages, e.Messages);
        EXPECT_TRUE(q.isEmpty());
    }
}

// The picture is the earliest due event, so the call picks it, moves it behind B and returns
// nothing. B is due as well but is not handed out by the same call.
TEST_F(eventQueueTest, FullScreenEventGoesBackToTheEnd) {
    eventState fs(stateFullScreen(22, "", {23}, "fullscreens\\room", false, false), 0, at(9));
    q.addEventState(fs);
    q.addEventState(event("B", 1, at(9, 30)));
    p.clock.set(at(10));
    EXPECT_FALSE(q.getNextStateFromQueue());
    ASSERT_EQ(q.Queue().size(), 2u);
    EXPECT_EQ(q.Queue().front().Messages.front(), "B");
    EXPECT_EQ(q.Queue().back().ImagePath, "fullscreens\\room, fullscreen");
}

// Thread 1 is eight hours late, so all its events move by the same 8 h 1 s: 12:00 becomes
// 20:00:01, 12:05 becomes 20:05:01 and 13:00 becomes 21:00:01. Thread 2 lies in the future and
// keeps its time. The log names the moved events only.
TEST_F(eventQueueTest, OverdueThreadsResumeOneSecondAfterStartUp) {
    q.addEventState(event("1a", 1, at(12)));
    q.addEventState(event("2a", 2, at(22)));
    q.addEventState(event("1b", 1, at(12, 5)));
    q.addEventState(event("4a", 4, at(11)));
    q.addEventState(event("1c", 1, at(13)));
    q.addEventState(event("4b", 4, at(11, 1)));
    p.clock.set(at(20));
    platform::LogCapture log;
    q.recalculateTime();

    std::vector<DateTime> times;
    for (const auto& e : q.Queue()) times.push_back(e.PublishTime);
    EXPECT_EQ(times, (std::vector<DateTime>{at(20, 0, 1), at(22), at(20, 5, 1), at(11), at(21, 0, 1), at(11, 1)}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"start recalculate", "15.03.2024 20:00:01", "15.03.2024 20:05:01",
                                                     "15.03.2024 21:00:01"}));

    // Thread 4 was not shifted: its overdue events come out at once, one after another.
    EXPECT_EQ(q.popEvent()->Messages.front(), "4a");
    EXPECT_EQ(q.popEvent()->Messages.front(), "4b");
    EXPECT_FALSE(q.popEvent());
}

// The line is taken from the first event of the given thread, so the earlier event of thread 0 is
// left alone. The delay is that of the removed line: 3 characters at 12 a second give 0.25.
TEST_F(eventQueueTest, NotificationTakesTheFirstOfSeveralLines) {
    q.addEventState(event("other thread", 0, at(8)));
    q.addEventState(lines({"раз", "два два"}, 3, at(9)));
    // Values the call can't produce itself show that both outputs are overwritten, also when
    // nothing is taken.
    std::string notif = "stale";
    double delay = -1;
    q.getNotifMessage(notif, delay, 3);
    EXPECT_EQ(notif, "раз");
    EXPECT_DOUBLE_EQ(delay, 3.0 / 12.0);
    EXPECT_EQ(q.Queue().back().Messages, std::vector<std::string>{"два два"});
    EXPECT_EQ(q.Queue().back().DelayForTyping, std::vector<float>{7.0f / 12.0f});

    // One line left, or no event of the thread: nothing is taken.
    for (const int32_t th : {3, 5}) {
        notif = "stale";
        delay = -1;
        q.getNotifMessage(notif, delay, th);
        EXPECT_EQ(notif, "");
        EXPECT_EQ(delay, 0.0);
    }
    EXPECT_EQ(q.Queue().back().Messages.size(), 1u);
}

TEST_F(eventQueueTest, JsonRoundTripKeepsEventsAndTheirTags) {
    eventState ask(stateChoice(30, "", {31, 32}, {Choice(0, "Да"), Choice(1, "Нет")}, "Идёшь?"), 1,
                   DateTime::fromLocal(2024, 3, 15, 12, 0, 0).addTicks(1'234'500));
    // The backslash has to survive escaping on the way out and back.
    ask.ImagePath = "photos\\cat, image";
    q.addEventState(ask);
    q.addEventState(lines({"шесть!", "ещё"}, 0, at(13)));
    q.Queue().back().FlagFast = true;

    const std::string text = platform::json::toText(q);
    // The comma after 0.5 ties the match to the two-line event: "шесть!" has 6 characters, 6 / 12
    // = 0.5, and a second delay follows. The single delay of the question is also 0.5 but has no
    // comma.
    EXPECT_NE(text.find("\"DelayForTyping\": [\n        0.5,"), std::string::npos) << text;
    // Each event begins with its type tag.
    const std::string opening = "    {\n      \"$type\": \"core.eventState, parlevo\",\n      \"Origin\"";
    size_t tags = 0;
    for (size_t pos = text.find(opening); pos != std::string::npos; pos = text.find(opening, pos + 1)) ++tags;
    EXPECT_EQ(tags, 2u) << text;

    eventQueue back;
    platform::json::fromText(text, back, "queue");
    // Equal text alone would miss a member lost in both directions, so the fields are compared one
    // by one as well.
    EXPECT_EQ(platform::json::toText(back), text);
    ASSERT_EQ(back.Queue().size(), 2u);
    const eventState& a = back.Queue().front();
    EXPECT_EQ(a.PublishTime, ask.PublishTime);
    EXPECT_EQ(*a.Choices, *ask.Choices);
    EXPECT_EQ(a.Messages, ask.Messages);
    EXPECT_EQ(a.DelayForTyping, ask.DelayForTyping);
    EXPECT_EQ(a.Th, 1);
    EXPECT_EQ(a.ImagePath, ask.ImagePath);
    EXPECT_TRUE(back.Queue().back().FlagFast);
    EXPECT_TRUE(back.Queue().back().Choices->empty());
}

// The fast mode switched on while events wait: each thread's waits are cut to a second, the spacing
// of the rest is kept, nothing comes later than before or before the next second, and the order stays.
TEST_F(eventQueueTest, BringForwardCutsQueuedWaitsThreadByThreadInTheirOrder) {
    const DateTime now = at(12);
    struct Ev {
        const char* text;
        int32_t th;
        DateTime was;
        // Goes into TimeForAnswer, the length of the wait that publishes the event.
        int32_t wait;
        DateTime expected;
        const char* image = "";
    };
    // A long wait is replaced by one second inside the gap to the previous event of its thread.
    // For "через два часа" the gap from 12:00:03 to 14:00:07 is 7204 s; 7204 - 7200 + 1 leaves 5,
    // hence 12:00:08. For "второе" the gap is 600 s and the wait 10800, which would land before
    // "первое", so it is held at 12:00:01.
    const std::vector<Ev> evs = {
        // A three-hour wait that began an hour ago ends in a second; the next line keeps its 5 s.
        {"долгое ожидание", 0, at(14), 10800, at(12, 0, 1)},
        {"после ожидания", 0, at(14, 0, 5), 0, at(12, 0, 6)},
        // A line due in 3 s stays; the two-hour wait after it takes a second.
        {"скоро", 1, at(12, 0, 3), 0, at(12, 0, 3)},
        {"через два часа", 1, at(14, 0, 7), 7200, at(12, 0, 8)},
        {"потом", 1, at(14, 0, 10), 0, at(12, 0, 11)},
        // Two waits in a row: each takes a second.
        {"час", 2, at(13), 3600, at(12, 0, 1)},
        {"полчаса", 2, at(13, 30, 3), 1800, at(12, 0, 5)},
        // A full-screen picture's viewing time and a one-second wait are no waits to cut.
        {"картинка", 3, at(12, 0, 5), 5, at(12, 0, 5), "fullscreens\\city, fullscreen"},
        {"секунда", 3, at(12, 0, 9), 1, at(12, 0, 9)},
        // A line already due stays due.
        {"опоздало", 4, at(11, 59), 0, at(11, 59)},
        // Two waits of one thread that overlap keep their order.
        {"первое", 5, at(15), 10800, at(12, 0, 1)},
        {"второе", 5, at(15, 10), 10800, at(12, 0, 1)},
    };
    eventQueue queued;
    for (const Ev& x : evs) {
        eventState e = event(x.text, x.th, x.was);
        e.TimeForAnswer = x.wait;
        e.ImagePath = x.image;
        queued.addEventState(e);
    }
    const auto order = firstLines(queued);
    queued.bringForward(now);
    ASSERT_EQ(firstLines(queued), order);
    for (const auto& e : queued.Queue()) {
        // The lookup by text works because no two rows share one.
        const auto it = std::find_if(evs.begin(), evs.end(), [&](const Ev& x) { return x.text == e.Messages.front(); });
        ASSERT_NE(it, evs.end());
        EXPECT_EQ(e.PublishTime.toIso(), it->expected.toIso()) << it->text;
    }
    // A second time, as at the next start-up with the mode on, nothing is cut again.
    const std::string once = platform::json::toText(queued);
    queued.bringForward(now);
    EXPECT_EQ(platform::json::toText(queued), once);

    // Released in the order they were queued, thread by thread.
    p.clock.set(at(12, 0, 12));
    std::vector<std::string> released;
    while (auto e = queued.popEvent()) released.push_back(e->Messages.front());
    // Sorted by the new times. Events with equal times leave in queue order, as the four at
    // 12:00:01 show.
    const std::vector<std::string> expected = {"опоздало", "долгое ожидание", "час",   "первое", "второе", "скоро",
                                               "полчаса", "картинка",       "после ожидания", "через два часа", "секунда",
                                               "потом"};
    EXPECT_EQ(released, expected);
}

}  // namespace
}  // namespace parlevo::core
