#include "services/FrameHost.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

FrameHost::FrameHost(platform::FrameLoop& loop, const platform::Clock& clock, QObject* parent)
    : QObject(parent), loop_(loop), clock_(clock) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FrameHost::runFrame);
}

void FrameHost::start() {
    if (running_) return;
    running_ = true;
    sinceLastFrame_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(0);
}

void FrameHost::stop() {
    running_ = false;
    timer_.stop();
}

void FrameHost::wake() {
    if (!running_) return;
    if (inFrame_) {
        wokenInFrame_ = true;
        return;
    }
    const int ms = frameSpacingMs();
    if (timer_.isActive() && timer_.remainingTime() <= ms) return;
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(ms);
}

int FrameHost::frameSpacingMs() const {
    const qint64 left = FrameNanoseconds - sinceLastFrame_.nsecsElapsed();
    if (left <= 0) return 0;
    return static_cast<int>((left + 999'999) / 1'000'000);
}

void FrameHost::runFrame() {
    if (!running_) return;
    // The real time since the last frame, however long: after a suspend the waits that fell due
    // meanwhile run at once, and each task runs once, not once per missed frame.
    const double delta = static_cast<double>(sinceLastFrame_.nsecsElapsed()) / 1e9;
    sinceLastFrame_.start();
    inFrame_ = true;
    wokenInFrame_ = false;
    try {
        loop_.frame(delta);
    } catch (const std::exception& e) {
        Log::error(std::string("A frame failed: ") + e.what());
    } catch (...) {
        Log::error("A frame failed with an unknown exception");
    }
    inFrame_ = false;
    ++frames_;

    std::optional<double> next;
    try {
        next = loop_.nextWake(clock_.now());
    } catch (const std::exception& e) {
        Log::error(std::string("The frame loop could not tell its next wake-up: ") + e.what());
        next = 0.0;
    }
    if (wokenInFrame_) next = 0.0;
    if (next) arm(*next);
    emit frameDone();
}

void FrameHost::arm(double seconds) {
    if (!running_) return;
    const double capped = std::min(seconds, LongestSleepSeconds);
    const int wanted = capped <= 0 ? 0 : static_cast<int>(std::ceil(capped * 1000));
    const int ms = std::max(wanted, frameSpacingMs());
    // A coarse timer may be off by a few percent; early is harmless (the loop sleeps again for the
    // rest), and it lets the system bundle wake-ups.
    timer_.setTimerType(ms > 1000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer_.start(ms);
}

}  // namespace parlevo::app
