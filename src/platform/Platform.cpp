#include "platform/Platform.h"

namespace parlevo::platform {
namespace {
Platform* installed = nullptr;
}

Platform& current() {
    if (!installed || !installed->clock || !installed->random || !installed->resources || !installed->device)
        throw std::logic_error("platform services are not installed");
    return *installed;
}

void install(Platform* p) { installed = p; }

ScopedPlatform::ScopedPlatform(Platform& p) : previous_(installed) { installed = &p; }
ScopedPlatform::~ScopedPlatform() { installed = previous_; }

}  // namespace parlevo::platform
