#pragma once
// The services the game takes from the device it runs on. The desktop app, the command-line
// player and the tests each install their own set before building a game.
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Http.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Services.h"

namespace parlevo::platform {

// The first four are always there; the others may be null where a program does without them (a
// story lint needs no sound). Reach those through the accessors below, which name what is missing.
struct Platform {
    Clock* clock = nullptr;
    Random* random = nullptr;
    Resources* resources = nullptr;
    Device* device = nullptr;
    Scheduler* scheduler = nullptr;
    FrameLoop* frameLoop = nullptr;
    Http* http = nullptr;
    Notifications* notifications = nullptr;
    Alerts* alerts = nullptr;
    Audio* audio = nullptr;
    Vibration* vibration = nullptr;
    Browser* browser = nullptr;
};

// The installed services; throws when none are installed or one of the first four is missing.
Platform& current();
void install(Platform* p);

inline DateTime now() { return current().clock->now(); }

// The optional services of the installed set; each throws std::logic_error naming the service when
// it is not installed.
Scheduler& scheduler();
FrameLoop& frameLoop();
Http& http();
Notifications& notifications();
Alerts& alerts();
Audio& audio();
Vibration& vibration();
Browser& browser();

// Installs a set of services for its lifetime and puts back the previous set.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& p);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

}  // namespace parlevo::platform
