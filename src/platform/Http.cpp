/*
 * Answers requests without a network by queuing each callback in get() and running it with a fixed
 * error in poll(), and drives an Http to completion from a plain loop through waitIdle().
 */
#include "platform/Http.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/Log.h"

namespace parlevo::platform {

void OfflineHttp::get(const std::string& url, Done done) {
    requested.push_back(url);
    queued_.push_back(std::move(done));
}

void OfflineHttp::poll() {
    // The queue is taken out first, so a callback that calls get() adds to the new queue, not the
    // one being looped over.
    auto queued = std::move(queued_);
    queued_.clear();
    HttpResult offline;
    offline.error = "offline";
    for (auto& done : queued) {
        if (!done) continue;
        try {
            done(offline);
        } catch (const std::exception& e) {
            Log::error(std::string("A request's callback failed: ") + e.what());
        }
    }
}

bool waitIdle(Http& http, double maxRealSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(maxRealSeconds);
    for (;;) {
        http.poll();
        if (http.pending() == 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace parlevo::platform
