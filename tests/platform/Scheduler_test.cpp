/*
 * Checks the coroutine Scheduler, the FrameLoop that drives it and the SimulatedTime that drives
 * the loop. Time moves when a test calls step, frame, advance or runUntil, so the results do not
 * depend on the real clock. Tasks write to logs or lists held by the test, and an owner's address
 * is the key under which they are counted and stopped. The later tests check that nextWake finds
 * the next moment of interest and that simulated time jumps straight to it while the wall clock
 * and the frame clock stay together.
 */
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Log.h"

namespace parlevo::platform {
namespace {

constexpr double Frame = FrameLoop::FrameSeconds;

// Sets a flag when the coroutine frame holding it is destroyed.
struct Guard {
    std::shared_ptr<bool> destroyed;
    ~Guard() {
        if (destroyed) *destroyed = true;
    }
};

// The name is taken by value so that the coroutine frame keeps its own copy across the wait. The
// log is a reference and has to outlive the last resumption.
Task waitThenMark(double seconds, std::vector<std::string>& log, std::string name) {
    log.push_back(name + " started");
    co_await WaitForSeconds{seconds};
    log.push_back(name);
}

// Has no end of its own: the task lives until it is stopped or its scheduler goes away. It records
// the frame clock at each wake-up, which shows both how often and when it ran.
Task repeat(double every, std::vector<double>& times, Scheduler& s) {
    for (;;) {
        co_await WaitForSeconds{every};
        times.push_back(s.time());
    }
}

TEST(Scheduler, TaskRunsToItsFirstWaitWhenStarted) {
    Scheduler s;
    std::vector<std::string> log;
    int owner = 0;
    // The first part runs inside start, so the log has an entry before any step is made.
    s.start(&owner, waitThenMark(0.2, log, "a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a started"}));
    EXPECT_EQ(s.count(&owner), 1u);
    ASSERT_TRUE(s.nextDue());
    EXPECT_DOUBLE_EQ(*s.nextDue(), 0.2);
}

TEST(Scheduler, TaskWithoutWaitFinishesInStart) {
    Scheduler s;
    int owner = 0;
    bool ran = false;
    s.start(&owner, [](bool& r) -> Task {
        r = true;
        co_return;
    }(ran));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.nextDue());
}

TEST(Scheduler, WaitResumesOnTheFrameItsTimeHasElapsed) {
    struct Case {
        double wait;
        int frames;  // the frame at 60 fps on which the task goes on
    };
    // A zero or negative wait still takes one frame. 0.2 s is 12 frames and must not slip to a
    // 13th when twelve added steps come out a rounding error short; 1.01 s is 60.6 frames and so
    // ends on the 61st.
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{Frame, 1}, Case{0.2, 12}, Case{0.3, 18}, Case{1.0, 60}, Case{1.01, 61}}) {
        SCOPED_TRACE(c.wait);
        Scheduler s;
        std::vector<std::string> log;
        int owner = 0;
        s.start(&owner, waitThenMark(c.wait, log, "done"));
        for (int i = 1; i < c.frames; ++i) s.step(Frame);
        EXPECT_EQ(log.size(), 1u);
        s.step(Frame);
        EXPECT_EQ(log.size(), 2u);
        EXPECT_TRUE(s.empty());
    }
}

TEST(Scheduler, DueTasksResumeInDueOrderTiesInStartOrder) {
    Scheduler s;
    std::vector<std::string> log;
    int owner = 0;
    s.start(&owner, waitThenMark(0.5, log, "a"));
    s.start(&owner, waitThenMark(0.3, log, "b"));
    s.start(&owner, waitThenMark(0.3, log, "c"));
    s.start(&owner, waitThenMark(0.1, log, "d"));
    log.clear();
    // One long step covers all four waits, so the order comes from the due times 0.1, 0.3, 0.3 and
    // 0.5, with b before c because it was started first.
    s.step(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST(Scheduler, WaitSetDuringAStepIsNotResumedInTheSameStep) {
    Scheduler s;
    int owner = 0;
    std::vector<double> times;
    s.start(&owner, repeat(0, times, s));
    s.step(Frame);
    s.step(Frame);
    // A task started by a task during a step waits for the next step too.
    std::vector<std::string> log;
    // The lambda takes what it needs as parameters, not captures: the closure is a temporary that
    // is gone when the task resumes, while parameters are kept in the coroutine frame.
    s.start(&owner, [](Scheduler& sch, std::vector<std::string>& l, int& o) -> Task {
        co_await WaitForSeconds{0};
        sch.start(&o, waitThenMark(0, l, "inner"));
    }(s, log, owner));
    s.step(Frame);
    EXPECT_EQ(log, (std::vector<std::string>{"inner started"}));
    s.step(Frame);
    EXPECT_EQ(log, (std::vector<std::string>{"inner started", "inner"}));
    // Four steps, four wake-ups: with a zero wait, a step that also resumed newly set waits would
    // never end.
    EXPECT_EQ(times.size(), 4u);
}

TEST(Scheduler, RepeatingWaitKeepsItsPeriodOnFrameSteps) {
    Scheduler s;
    int owner = 0;
    std::vector<double> times;
    s.start(&owner, repeat(0.2, times, s));
    // The 60 steps make one second, and a 0.2 s wait takes 12 of them, which gives 5 wake-ups. If
    // rounding stretched each wait to 13 frames, only 4 would fit.
    for (int i = 0; i < 60; ++i) s.step(Frame);
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.2 * static_cast<double>(i + 1), 1e-9);
}

TEST(Scheduler, StopAllStopsOnlyThatOwnersTasksAndDestroysThem) {
    Scheduler s;
    int a = 0, b = 0;
    auto destroyed = std::make_shared<bool>(false);
    std::vector<double> timesA, timesB;
    s.start(&a, [](std::shared_ptr<bool> d, std::vector<double>& t, Scheduler& sch) -> Task {
        // The guard lives in the coroutine frame, so its flag shows that stopAll destroys the
        // frame at once and does not merely skip the task later.
        Guard g{d};
        for (;;) {
            co_await WaitForSeconds{0.2};
            t.push_back(sch.time());
        }
    }(destroyed, timesA, s));
    s.start(&a, repeat(0.5, timesA, s));
    s.start(&b, repeat(0.2, timesB, s));
    EXPECT_EQ(s.count(&a), 2u);
    s.stopAll(&a);
    EXPECT_TRUE(*destroyed);
    EXPECT_EQ(s.count(&a), 0u);
    EXPECT_EQ(s.count(&b), 1u);
    s.step(1.0);
    EXPECT_TRUE(timesA.empty());
    // The step spans five periods of 0.2 s, yet the task wakes once, because its next wait is set
    // during that step.
    EXPECT_EQ(timesB.size(), 1u);
}

TEST(Scheduler, StopAllFromInsideATaskLetsItRunToItsNextWaitThenStopsIt) {
    Scheduler s;
    int owner = 0;
    std::vector<std::string> log;
    auto destroyed = std::make_shared<bool>(false);
    s.start(&owner, waitThenMark(1.0, log, "sibling"));
    // As the game restarts its session: stop everything of the owner, then start afresh.
    s.start(&owner, [](Scheduler& sch, int& o, std::vector<std::string>& l, std::shared_ptr<bool> d) -> Task {
        Guard g{d};
        co_await WaitForSeconds{0.5};
        // This task belongs to the owner it stops. Its frame is still executing and cannot be
        // destroyed here, so it is marked to end at its next wait, while the sibling goes at once.
        sch.stopAll(&o);
        l.push_back("after stopAll");
        sch.start(&o, waitThenMark(0.2, l, "fresh"));
        co_await WaitForSeconds{0.1};
        l.push_back("never");
    }(s, owner, log, destroyed));
    log.clear();
    s.step(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"after stopAll", "fresh started"}));
    EXPECT_TRUE(*destroyed);
    // The one left is the fresh task: it was started after stopAll, so the stop does not reach it
    // even though the owner is the same.
    EXPECT_EQ(s.count(&owner), 1u);
    s.step(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"after stopAll", "fresh started", "fresh"}));
    EXPECT_TRUE(s.empty());
}

TEST(Scheduler, StopAllBeforeADueTaskOfTheSameStepKeepsItFromRunning) {
    Scheduler s;
    int owner = 0, other = 0;
    std::vector<std::string> log;
    s.start(&other, [](Scheduler& sch, int& o) -> Task {
        co_await WaitForSeconds{0.1};
        // Both tasks are due within the one step of 0.5. This one is due first, at 0.1, so the
        // step has to notice that the task due at 0.2 is gone before resuming it.
        sch.stopAll(&o);
    }(s, owner));
    s.start(&owner, waitThenMark(0.2, log, "victim"));
    s.step(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"victim started"}));
    EXPECT_TRUE(s.empty());
}

TEST(Scheduler, ExceptionInATaskIsLoggedAndOthersKeepRunning) {
    LogCapture capture;
    Scheduler s;
    int owner = 0;
    std::vector<double> times;
    s.start(&owner, repeat(0.2, times, s));
    s.start(&owner, []() -> Task {
        co_await WaitForSeconds{0.3};
        throw std::runtime_error("thread 7 has no state 12");
    }());
    s.start(&owner, []() -> Task {
        throw std::runtime_error("failed before its first wait");
        // Not reached, but it makes the lambda a coroutine. Without it the lambda would be a plain
        // function, and the exception would be thrown at the call, before start is entered.
        co_return;
    }());
    for (int i = 0; i < 60; ++i) s.step(Frame);
    EXPECT_TRUE(capture.contains("thread 7 has no state 12"));
    EXPECT_TRUE(capture.contains("failed before its first wait"));
    // Both failing tasks are removed, one from within start and one from within a step; the
    // repeating task keeps all its 5 wake-ups.
    EXPECT_EQ(s.count(&owner), 1u);
    EXPECT_EQ(times.size(), 5u);
}

Task inner(std::vector<std::string>& log, Scheduler& s, bool fail) {
    log.push_back("inner begins at " + std::to_string(s.time()));
    co_await WaitForSeconds{0.5};
    if (fail) throw std::runtime_error("inner failed");
    log.push_back("inner ends at " + std::to_string(s.time()));
}

Task outer(std::vector<std::string>& log, Scheduler& s, bool fail) {
    co_await WaitForSeconds{0.25};
    try {
        // The inner task starts at once, in the same step, and its exception comes out of this
        // expression. Either way the outer task goes on in the step in which the inner one ends.
        co_await inner(log, s, fail);
    } catch (const std::exception& e) {
        log.push_back(std::string("caught ") + e.what());
    }
    co_await WaitForSeconds{0.25};
    log.push_back("outer ends at " + std::to_string(s.time()));
}

TEST(Scheduler, AwaitedTaskRunsWithItsWaitsAndFailuresReachTheAwaiter) {
    for (const bool fail : {false, true}) {
        Scheduler s;
        int owner = 0;
        std::vector<std::string> log;
        s.start(&owner, outer(log, s, fail));
        // The steps land on 0.25, 0.5, 0.75 and 1.0: the inner task runs from 0.25 to 0.75, and
        // the last wait ends at 1.0. Quarters add up exactly in binary, so the printed times can
        // be compared as text.
        for (int i = 0; i < 4; ++i) s.step(0.25);
        const std::string middle = fail ? "caught inner failed" : "inner ends at 0.750000";
        EXPECT_EQ(log, (std::vector<std::string>{"inner begins at 0.250000", middle, "outer ends at 1.000000"}));
        EXPECT_TRUE(s.empty());
    }
}

TEST(Scheduler, StoppingAnOuterTaskDestroysTheTaskItAwaits) {
    Scheduler s;
    int owner = 0;
    auto destroyed = std::make_shared<bool>(false);
    s.start(&owner, [](std::shared_ptr<bool> d) -> Task {
        // The guard sits in the awaited task, so the flag shows that destroying the outer frame
        // takes the inner one with it.
        co_await [](std::shared_ptr<bool> dd) -> Task {
            Guard g{dd};
            co_await WaitForSeconds{10};
        }(d);
    }(destroyed));
    EXPECT_FALSE(*destroyed);
    s.stopAll(&owner);
    EXPECT_TRUE(*destroyed);
}

TEST(Scheduler, PollingDueIsTheFirstWakeUpAtOrAfterItsHint) {
    Scheduler s;
    int owner = 0;
    std::vector<double> times;
    const DateTime now = DateTime::fromUnixSeconds(1'700'000'000);
    std::optional<DateTime> work = now.addSeconds(100);
    s.startPolling(&owner, repeat(0.2, times, s), [&] { return work; });
    s.start(&owner, repeat(30, times, s));
    // The clock stands at 0, so due times and delays are the same numbers here. nextTimedDue
    // leaves out the polling task, nextDue takes its plain wait of 0.2, and nextPollingDue passes
    // over wake-ups until the hint at 100.
    EXPECT_NEAR(*s.nextTimedDue(), 30, 1e-9);
    EXPECT_NEAR(*s.nextDue(), 0.2, 1e-9);
    EXPECT_NEAR(*s.nextPollingDue(now), 100, 1e-6);
    work = now.addSeconds(-5);  // work waiting: its next wake-up
    EXPECT_NEAR(*s.nextPollingDue(now), 0.2, 1e-9);
    work.reset();
    EXPECT_FALSE(s.nextPollingDue(now));
}

// ---------------------------------------------------------------------------------------------

TEST(FrameLoop, FrameStepsTasksThenRunsCallbacksInRegistrationOrder) {
    LogCapture capture;
    Scheduler s;
    FrameLoop loop(s);
    std::vector<std::string> log;
    int owner = 0;
    s.start(&owner, waitThenMark(0, log, "task"));
    // Declared ahead of the callback, which captures it by reference and needs the number that
    // addFrameCallback returns only afterwards.
    int second = 0;
    loop.addFrameCallback([&](double d) { log.push_back("first " + std::to_string(d)); });
    loop.addFrameCallback([](double) { throw std::runtime_error("gauge without a screen"); });
    second = loop.addFrameCallback([&](double) {
        log.push_back("second");
        // The callback removes itself while it runs, and the next line still uses its captures, so
        // the closure has to stay alive until the call returns.
        loop.removeFrameCallback(second);
        loop.addFrameCallback([&](double) { log.push_back("added"); });
    });
    log.clear();
    loop.frame(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"task", "first 0.500000", "second"}));
    log.clear();
    loop.frame(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"first 0.250000", "added"}));
    EXPECT_DOUBLE_EQ(s.time(), 0.75);
    // One line per frame: a callback that throws is logged, stays registered and does not keep the
    // later ones from running.
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_TRUE(capture.contains("gauge without a screen"));
}

TEST(FrameLoop, NextWakeIsTheFirstMomentAnythingIsDue) {
    const DateTime now = DateTime::fromUnixSeconds(1'700'000'000);
    struct Case {
        const char* what;
        std::function<void(Scheduler&, FrameLoop&, Http&)> setUp;
        std::optional<double> host;       // HttpWake::Poll
        std::optional<double> simulated;  // HttpWake::Ignore
    };
    std::vector<double> times;
    bool busy = true;
    const auto timed = [&](double every) {
        // The period is copied because it is a parameter of the outer lambda and is gone when the
        // returned function runs; times outlives the table and can stay a reference.
        return [&, every](Scheduler& s, FrameLoop&, Http&) { s.start(&times, repeat(every, times, s)); };
    };
    const auto polling = [&](std::optional<double> hintIn) {
        return [&, hintIn](Scheduler& s, FrameLoop&, Http&) {
            s.startPolling(&times, repeat(0.2, times, s), [now, hintIn]() -> std::optional<DateTime> {
                if (!hintIn) return std::nullopt;
                return now.addSeconds(*hintIn);
            });
        };
    };
    const auto request = [](Scheduler&, FrameLoop&, Http& h) { h.get("http://127.0.0.1:1/", [](const HttpResult&) {}); };
    // The two expected values differ just in the rows with a pending request: the host has to wake
    // up to poll it, while a simulated run ignores it.
    const Case cases[] = {
        {"nothing due", [](Scheduler&, FrameLoop&, Http&) {}, std::nullopt, std::nullopt},
        {"busy callback",
         [&](Scheduler& s, FrameLoop& l, Http&) {
             s.start(&times, repeat(30, times, s));
             l.addFrameCallback([](double) {}, [&] { return busy; });
         },
         0.0, 0.0},
        {"idle callback", [](Scheduler&, FrameLoop& l, Http&) { l.addFrameCallback([](double) {}, [] { return false; }); },
         std::nullopt, std::nullopt},
        {"timed task", timed(30), 30.0, 30.0},
        {"timed task due at the next frame", timed(0), 0.0, 0.0},
        {"polling task, work in the future", polling(100), 100.0, 100.0},
        {"polling task, work waiting", polling(-5), 0.2, 0.2},
        {"polling task, no work", polling(std::nullopt), std::nullopt, std::nullopt},
        {"polling task and an earlier timed one",
         [&](Scheduler& s, FrameLoop& l, Http& h) {
             polling(100)(s, l, h);
             timed(30)(s, l, h);
         },
         30.0, 30.0},
        {"pending request", request, FrameLoop::HttpPollSeconds, std::nullopt},
        {"pending request and a timed task",
         [&](Scheduler& s, FrameLoop& l, Http& h) {
             request(s, l, h);
             timed(30)(s, l, h);
         },
         FrameLoop::HttpPollSeconds, 30.0},
    };
    // Two empty values agree, an empty one and a number do not, and two numbers may differ by
    // rounding.
    const auto same = [](std::optional<double> a, std::optional<double> b) {
        return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-6);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler s;
        OfflineHttp http;
        FrameLoop loop(s, &http);
        c.setUp(s, loop, http);
        EXPECT_TRUE(same(loop.nextWake(now), c.host));
        EXPECT_TRUE(same(loop.nextWake(now, FrameLoop::HttpWake::Poll), c.host));
        EXPECT_TRUE(same(loop.nextWake(now, FrameLoop::HttpWake::Ignore), c.simulated));

        // A simulated run takes the same rule: its first frame is a jump to that moment, or an
        // ordinary frame when the moment is within one.
        SimulatedClock clock(now);
        SimulatedTime time(clock, loop);
        std::vector<double> deltas;
        loop.addFrameCallback([&](double d) {
            deltas.push_back(d);
            busy = false;
        });
        time.runUntil([&] { return !deltas.empty(); }, 1000);
        ASSERT_FALSE(deltas.empty());
        // With nothing due the first frame is one jump to the limit of 1000 s. A task due in 30 s
        // gives 30, and a moment of 0 is raised to one ordinary frame, so time moves on.
        const double expected = c.simulated ? std::max(*c.simulated, FrameLoop::FrameSeconds) : 1000.0;
        EXPECT_NEAR(deltas.front(), expected, 1e-6);
        s.stopAll(&times);
        busy = true;
    }
}

// ---------------------------------------------------------------------------------------------

class SimulatedTimeTest : public ::testing::Test {
protected:
    DateTime start = DateTime::fromUnixSeconds(1'700'000'000);
    SimulatedClock clock{start};
    Scheduler scheduler;
    FrameLoop loop{scheduler};
    SimulatedTime time{clock, loop};
    int owner = 0;
};

TEST_F(SimulatedTimeTest, IdleDayIsOneJumpAndBothClocksMoveExactly) {
    time.advance(86'400);
    EXPECT_EQ(clock.now(), start.addSeconds(86'400));
    EXPECT_DOUBLE_EQ(scheduler.time(), 86'400);
    EXPECT_EQ(time.frames(), 1u);
}

TEST_F(SimulatedTimeTest, TimedTasksAreLandedOnAtTheirDueTimes) {
    std::vector<double> times;
    scheduler.start(&owner, repeat(60, times, scheduler));
    time.advance(86'400);
    ASSERT_EQ(times.size(), 1440u);
    // Index 700 is the 701st wake-up, at 42060 s. The small tolerance shows that the error does
    // not build up over the day's 1440 landings.
    EXPECT_NEAR(times[700], 701 * 60.0, 1e-6);
    EXPECT_LE(time.frames(), 1441u);
    EXPECT_EQ(clock.now(), start.addSeconds(86'400));
}

TEST_F(SimulatedTimeTest, PollingTaskIsJumpedOverUntilItsWorkIsDueThenRunsEveryWait) {
    // Work items fall due at 3 h; the task takes one per wake-up, like the queue task.
    std::vector<DateTime> items(3, start.addSeconds(3 * 3600));
    items.push_back(start.addSeconds(20 * 3600));
    std::vector<std::pair<DateTime, double>> taken;  // wall clock, frame clock
    auto task = [](std::vector<DateTime>& it, std::vector<std::pair<DateTime, double>>& out, SimulatedClock& c,
                   Scheduler& s) -> Task {
        for (;;) {
            co_await WaitForSeconds{0.2};
            // Looks at the front item alone, so the list has to be in order of due time; the hint
            // below reads the same item.
            if (!it.empty() && it.front() <= c.now()) {
                out.emplace_back(c.now(), s.time());
                it.erase(it.begin());
            }
        }
    };
    scheduler.startPolling(&owner, task(items, taken, clock, scheduler),
                           [&]() -> std::optional<DateTime> { return items.empty() ? std::nullopt : std::optional(items.front()); });
    time.advance(86'400);
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].first, start.addSeconds(3 * 3600));
    // Once the first item is taken, the next two are already due, so the hint lies in the past and
    // the task's own 0.2 s waits set the pace.
    EXPECT_NEAR(taken[1].second - taken[0].second, 0.2, 1e-6);
    EXPECT_NEAR(taken[2].second - taken[1].second, 0.2, 1e-6);
    EXPECT_EQ(taken[3].first, start.addSeconds(20 * 3600));
    // The frame clock and the wall clock agree at every piece of work.
    for (const auto& [wall, frame] : taken) EXPECT_NEAR(wall.secondsSince(start), frame, 1e-6);
    // Stopping at each 0.2 s wait would take 432000 frames for the day, so the small bound proves
    // the jumps.
    EXPECT_LT(time.frames(), 20u);
    EXPECT_EQ(clock.now(), start.addSeconds(86'400));
}

TEST_F(SimulatedTimeTest, BusyFrameCallbackGetsOrdinaryFrames) {
    std::vector<double> deltas;
    // The margin stops the callback from staying busy for a 61st ordinary frame when 60 added
    // steps come out just under 1.0. After that second the rest, 3599 s, is one jump.
    loop.addFrameCallback([&](double d) { deltas.push_back(d); }, [&] { return scheduler.time() < 1.0 - 1e-9; });
    time.advance(3600);
    ASSERT_EQ(deltas.size(), 61u);
    for (size_t i = 0; i < 60; ++i) EXPECT_DOUBLE_EQ(deltas[i], Frame);
    EXPECT_NEAR(deltas[60], 3599, 1e-6);
    EXPECT_EQ(clock.now(), start.addSeconds(3600));
}

TEST_F(SimulatedTimeTest, RunUntilStopsWhenDoneOrAtTheLimit) {
    std::vector<double> times;
    scheduler.start(&owner, repeat(0.5, times, scheduler));
    EXPECT_TRUE(time.runUntil([&] { return times.size() == 3; }, 10));
    EXPECT_NEAR(scheduler.time(), 1.5, 1e-9);
    EXPECT_EQ(clock.now(), start.addSeconds(1.5));
    EXPECT_FALSE(time.runUntil([] { return false; }, 2));
    // The limit counts from the current time, 1.5 + 2 = 3.5. The wake-ups at 2, 2.5, 3 and 3.5
    // bring the total to 7, so a task due exactly at the limit still runs.
    EXPECT_EQ(clock.now(), start.addSeconds(3.5));
    EXPECT_EQ(times.size(), 7u);
}

}  // namespace
}  // namespace parlevo::platform
