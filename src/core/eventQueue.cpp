#include "core/eventQueue.h"

#include <algorithm>
#include <exception>

#include "core/Pace.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "statistic/ErrorController.h"

namespace parlevo::core {

namespace {

using Index = std::vector<eventState>::difference_type;

Index at(size_t i) { return static_cast<Index>(i); }

}  // namespace

void eventQueue::addEventState(eventState ev) { queue.push_back(std::move(ev)); }

std::optional<size_t> eventQueue::candidate(std::optional<int32_t> th) const {
    // The first event starts as the candidate; a later one replaces it when it is earlier than the
    // best time so far, or when it is a fast event. So a fast event wins over every event before it.
    std::optional<size_t> best;
    platform::DateTime bestTime;
    for (size_t i = 0; i < queue.size(); ++i) {
        const eventState& e = queue[i];
        if (th && e.Th != *th) continue;
        if (!best || e.PublishTime < bestTime || e.FlagFast) {
            best = i;
            bestTime = e.PublishTime;
        }
    }
    return best;
}

std::optional<eventState> eventQueue::popEvent() {
    const auto found = candidate(std::nullopt);
    if (!found) return std::nullopt;
    const eventState& e = queue[*found];
    // A thread's events go out one at a time, and a busy candidate holds back every other thread.
    const auto& busy = pace().busyThreads;
    if (std::find(busy.begin(), busy.end(), e.Th) != busy.end()) return std::nullopt;
    const platform::DateTime now = platform::now();
    if (e.PublishTime > now && !e.FlagFast) return std::nullopt;

    eventState out = e;
    queue.erase(queue.begin() + at(*found));
    platform::Log::debug("now: " + now.toString() + "\npub time: " + out.PublishTime.toString() +
                         " th: " + std::to_string(out.Th));
    return out;
}

std::optional<eventState> eventQueue::getNextStateFromQueue() {
    try {
        auto ev = popEvent();
        if (!ev) return std::nullopt;
        // Full-screen pictures are shown by their own path, not released from here.
        if (platform::text::contains(ev->ImagePath, "fullscreen")) {
            queue.push_back(*ev);
            return std::nullopt;
        }
        if (ev->Messages.size() < 2 || ev->TimeForAnswer != 0 || !ev->Choices->empty()) return ev;

        // Hand out the first line alone; the rest waits at the end of the queue. The one-line copy
        // keeps the typing delays of the remaining lines.
        std::string first = ev->Messages.front();
        ev->removeMessage();
        eventState line = *ev;
        line.Messages = {std::move(first)};
        queue.push_back(std::move(*ev));
        return line;
    } catch (const std::exception& e) {
        const std::string session = canvas_ && canvas_->driver ? canvas_->driver->gameSession() : std::string();
        statistic::ErrorController::sendErrorStack(e, session, canvas_);
        return std::nullopt;
    }
}

const eventState* eventQueue::findEarliestEvent(int32_t th) const {
    const auto found = candidate(th);
    return found ? &queue[*found] : nullptr;
}

void eventQueue::recalculateTime() {
    platform::Log::debug("start recalculate");
    if (queue.empty()) return;
    for (int32_t th = 0; th <= 3; ++th) {
        const eventState* earliest = findEarliestEvent(th);
        if (!earliest) continue;
        const platform::DateTime base = platform::now().addSeconds(1.0);
        // Taken before the loop: the earliest event is shifted with the others.
        const platform::DateTime from = earliest->PublishTime;
        if (from > base) continue;
        for (eventState& e : queue) {
            if (e.Th != th) continue;
            e.PublishTime = base.addTicks(e.PublishTime.ticks() - from.ticks());
            platform::Log::debug(e.PublishTime.toString());
        }
    }
}

void eventQueue::bringForward(platform::DateTime now) {
    using platform::DateTime;
    const DateTime soonest = now.addSeconds(1.0);
    std::vector<int32_t> threads;
    for (const eventState& e : queue)
        if (std::find(threads.begin(), threads.end(), e.Th) == threads.end()) threads.push_back(e.Th);
    for (const int32_t th : threads) {
        // The thread's events in the order they come: by publish time, the earlier in the queue first.
        std::vector<size_t> order;
        for (size_t i = 0; i < queue.size(); ++i)
            if (queue[i].Th == th) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](size_t a, size_t b) { return queue[a].PublishTime < queue[b].PublishTime; });
        // Each wait is cut to FastPause; an event moves by all the cuts up to and including its own.
        std::vector<DateTime> was, cut;
        int64_t removed = 0;
        for (const size_t i : order) {
            eventState& e = queue[i];
            was.push_back(e.PublishTime);
            if (e.isLongWait()) {
                // Far beyond any story's waits; keeps the sum in range for whatever a progress file holds.
                constexpr int64_t Longest = 1'000'000'000'000'000'000;
                removed = std::min(Longest, removed + static_cast<int64_t>(e.TimeForAnswer - eventState::FastPause) *
                                                          DateTime::TicksPerSecond);
                e.TimeForAnswer = eventState::FastPause;
            }
            cut.push_back(e.PublishTime.addTicks(-removed));
        }
        // A wait that began long ago ends now, not in the past: the whole thread is moved up to a
        // second from now, never past the times it had.
        const DateTime first = std::min(was.front(), std::max(cut.front(), soonest));
        const int64_t shift = first.ticks() - cut.front().ticks();
        DateTime previous = first;
        for (size_t k = 0; k < order.size(); ++k) {
            DateTime t = std::min(was[k], cut[k].addTicks(shift));
            // Waits of two passes over one thread may overlap; the order stays as it was.
            t = std::max(t, previous);
            queue[order[k]].PublishTime = t;
            previous = t;
        }
    }
}

void eventQueue::getNotifMessage(std::string& notif, double& delayForNotification, int32_t inputTh) {
    const auto found = candidate(inputTh);
    notif.clear();
    delayForNotification = 0.0;
    if (!found) return;
    eventState& e = queue[*found];
    if (e.Messages.size() < 2) return;
    notif = e.Messages.front();
    delayForNotification = e.DelayForTyping.empty() ? 0.0 : static_cast<double>(e.DelayForTyping.front());
    e.removeMessage();
}

}  // namespace parlevo::core
