#pragma once
// The services the game takes from the device it runs on. The desktop app, the command-line
// player and the tests each install their own set before building a game.
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Random.h"
#include "platform/Resources.h"

namespace parlevo::platform {

struct Platform {
    Clock* clock = nullptr;
    Random* random = nullptr;
    Resources* resources = nullptr;
    Device* device = nullptr;
};

// The installed services; throws when none are installed.
Platform& current();
void install(Platform* p);

inline DateTime now() { return current().clock->now(); }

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
