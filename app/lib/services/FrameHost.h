#pragma once
// Runs the game's frame loop on the real clock: frames at up to 60 per second while something moves,
// one single-shot timer up to the next due moment otherwise, and no timer at all when nothing is due.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

#include "platform/Clock.h"
#include "platform/Scheduler.h"

namespace parlevo::app {

class FrameHost final : public QObject {
    Q_OBJECT
public:
    // The shortest time between the starts of two frames: 60 frames per second.
    static constexpr qint64 FrameNanoseconds = 16'666'667;
    // Longer sleeps are cut into pieces of this length (the timer counts in int milliseconds).
    static constexpr double LongestSleepSeconds = 3600;

    FrameHost(platform::FrameLoop& loop, const platform::Clock& clock, QObject* parent = nullptr);

    // Runs the first frame soon; the loop then keeps itself going. The first frame's delta is the
    // time since start().
    void start();
    // No more frames until start() again.
    void stop();
    bool running() const { return running_; }

    // Something from outside changed (input, a model): a frame soon, at most at the frame rate.
    // Safe from inside a frame: the frame after it then follows within one frame time.
    void wake();

    // Whether a frame is planned, and in how many milliseconds; for tests and diagnostics.
    bool timerPending() const { return timer_.isActive(); }
    int timerRemaining() const { return timer_.isActive() ? timer_.remainingTime() : -1; }
    uint64_t frames() const { return frames_; }

signals:
    // After every frame; the window's adapters bring the screens up to date on it.
    void frameDone();

private:
    void runFrame();
    void arm(double seconds);
    // Milliseconds until a frame may start without going above the frame rate.
    int frameSpacingMs() const;

    platform::FrameLoop& loop_;
    const platform::Clock& clock_;
    QTimer timer_;
    QElapsedTimer sinceLastFrame_;  // from the start of the last frame (or from start())
    bool running_ = false;
    bool inFrame_ = false;
    bool wokenInFrame_ = false;
    uint64_t frames_ = 0;
};

}  // namespace parlevo::app
