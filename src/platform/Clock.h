#pragma once
#include "platform/DateTime.h"

namespace parlevo::platform {

// The wall clock: publish times, message times, last-seen times.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

// A clock that moves only when told to; tests and the command-line player run on it.
class SimulatedClock final : public Clock {
public:
    explicit SimulatedClock(DateTime start) : now_(start) {}
    DateTime now() const override { return now_; }
    void set(DateTime t) { now_ = t; }
    void advance(double seconds) { now_ = now_.addSeconds(seconds); }

private:
    DateTime now_;
};

}  // namespace parlevo::platform
