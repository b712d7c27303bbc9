/*
 * Keeps one pointer to the current set of services and checks it at each access. Accessors for
 * optional services go through need(), where current() first verifies the four required ones. The
 * pointer is borrowed, so a set must outlive its installation.
 */
#include "platform/Platform.h"

#include <string>

namespace parlevo::platform {
namespace {
Platform* installed = nullptr;

template <class T>
T& need(T* Platform::*member, const char* name) {
    T* service = current().*member;
    if (!service) throw std::logic_error(std::string("platform service \"") + name + "\" is not installed");
    return *service;
}

}  // namespace

Platform& current() {
    if (!installed || !installed->clock || !installed->random || !installed->resources || !installed->device)
        throw std::logic_error("platform services are not installed");
    return *installed;
}

void install(Platform* p) { installed = p; }

Scheduler& scheduler() { return need(&Platform::scheduler, "scheduler"); }
FrameLoop& frameLoop() { return need(&Platform::frameLoop, "frame loop"); }
Http& http() { return need(&Platform::http, "http"); }
Notifications& notifications() { return need(&Platform::notifications, "notifications"); }
Alerts& alerts() { return need(&Platform::alerts, "alerts"); }
Audio& audio() { return need(&Platform::audio, "audio"); }
Vibration& vibration() { return need(&Platform::vibration, "vibration"); }
Browser& browser() { return need(&Platform::browser, "browser"); }

// previous_ is read before installed changes, so scopes can nest; they must end in reverse order.
ScopedPlatform::ScopedPlatform(Platform& p) : previous_(installed) { installed = &p; }
ScopedPlatform::~ScopedPlatform() { installed = previous_; }

}  // namespace parlevo::platform
