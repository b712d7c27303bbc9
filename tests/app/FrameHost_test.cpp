/*
 * Runs FrameHost on the real clock and the Qt event loop and counts the frames it produces. Work
 * reaches it in three ways: a task in the scheduler that waits for a time, a frame callback that
 * says it is busy, and wake(). In each case the tests then check the opposite, that no frames and
 * no pending timer remain once the work is gone.
 */
#include "services/FrameHost.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/Scheduler.h"

namespace {

using parlevo::app::FrameHost;
using namespace parlevo::platform;

// The coroutine keeps only the pointers, so the result and the timer must outlive the task.
Task waitThenMark(double seconds, std::optional<qint64>* doneAtMs, const QElapsedTimer* since) {
    co_await WaitForSeconds{seconds};
    *doneAtMs = since->elapsed();
}

// The order of the members matters: the loop refers to the scheduler and the host to the loop and
// the clock, so each is built after what it uses and destroyed before it.
struct Host {
    SystemClock clock;
    Scheduler scheduler;
    FrameLoop loop{scheduler};
    FrameHost host{loop, clock};
};

TEST(FrameHost, ATimedTaskRunsOnceAtItsTimeAndThenNoTimerIsLeft) {
    Host h;
    QElapsedTimer since;
    since.start();
    std::optional<qint64> doneAt;
    h.scheduler.start(&h, waitThenMark(0.5, &doneAt, &since));
    h.host.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return doneAt.has_value(); }, 3000));
    EXPECT_GE(*doneAt, 500);
    EXPECT_LT(*doneAt, 1000);
    // The first frame, and the one at the due time (a timer that fires a little early adds one).
    EXPECT_LE(h.host.frames(), 4u);
    EXPECT_TRUE(h.scheduler.empty());
    EXPECT_FALSE(h.host.timerPending());

    const uint64_t frames = h.host.frames();
    QTest::qWait(300);
    EXPECT_EQ(h.host.frames(), frames) << "an idle loop must not run frames";
    // The frame clock moved with the real time.
    EXPECT_NEAR(h.scheduler.time(), 0.5, 0.3);
}

TEST(FrameHost, ABusyCallbackGetsFramesAtUpToSixtyPerSecond) {
    Host h;
    std::vector<qint64> starts;
    double deltas = 0;
    QElapsedTimer since;
    bool busy = true;
    h.loop.addFrameCallback(
        [&](double delta) {
            starts.push_back(since.nsecsElapsed());
            deltas += delta;
        },
        [&] { return busy; });
    // Started before the host, because the callback reads this timer from the first frame on.
    since.start();
    h.host.start();
    QTest::qWait(600);
    busy = false;
    const qint64 busyNs = since.nsecsElapsed();
    QTest::qWait(100);
    // The 100 ms before this let a frame already asked for run out; the 200 ms after it must not
    // add any.
    const size_t afterBusy = starts.size();
    QTest::qWait(200);

    ASSERT_GE(starts.size(), 2u);
    // Frames kept coming while busy (a loaded machine may drop some), never faster than 60 per second.
    EXPECT_GE(starts.size(), 8u);
    // For 600 ms this allows 0.6 * 60 + 2 = 38 frames.
    EXPECT_LE(static_cast<double>(starts.size()), static_cast<double>(busyNs) / 1e9 * 60 + 2);
    // At 60 per second frames are 16.67 ms apart; 15.5 ms leaves about 1 ms for timer jitter.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 15'500'000) << "frames " << i - 1 << " and " << i;
    // Deltas are the real time between frames.
    EXPECT_NEAR(deltas, static_cast<double>(starts.back()) / 1e9, 0.02);
    // Once nothing is busy, the loop stops asking for frames.
    EXPECT_EQ(starts.size(), afterBusy);
    EXPECT_FALSE(h.host.timerPending());
}

TEST(FrameHost, WakeRunsAFrameWhenNothingIsDue) {
    Host h;
    int done = 0;
    QObject::connect(&h.host, &FrameHost::frameDone, [&] { ++done; });
    h.host.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 1000));
    QTest::qWait(100);
    ASSERT_EQ(done, 1);
    ASSERT_FALSE(h.host.timerPending());

    QElapsedTimer since;
    since.start();
    h.host.wake();
    h.host.wake();  // a burst of input still gives one frame
    ASSERT_TRUE(QTest::qWaitFor([&] { return done >= 2; }, 1000));
    EXPECT_LT(since.elapsed(), 100);
    QTest::qWait(100);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(h.host.timerPending());
}

TEST(FrameHost, AWakeDuringAFrameBringsTheNextFrameSoon) {
    Host h;
    int frames = 0;
    // The first frame comes from start(), the second from the wake below, and the second wakes the
    // host from inside itself, which must bring a third. That one does not wake, so the count ends
    // at 3.
    h.loop.addFrameCallback([&](double) {
        if (++frames == 2) h.host.wake();
    });
    FrameHost& host = h.host;
    host.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames == 1; }, 1000));
    host.wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames == 3; }, 500));
    QTest::qWait(100);
    EXPECT_EQ(frames, 3);
}

TEST(FrameHost, StopEndsTheFrames) {
    Host h;
    // Busy for good, so only stop() can end the frames.
    h.loop.addFrameCallback([](double) {}, [] { return true; });
    h.host.start();
    QTest::qWait(100);
    h.host.stop();
    const uint64_t frames = h.host.frames();
    EXPECT_GT(frames, 0u);
    // After stop() a wake must not start the loop again.
    h.host.wake();
    QTest::qWait(100);
    EXPECT_EQ(h.host.frames(), frames);
    EXPECT_FALSE(h.host.timerPending());
}

}  // namespace
