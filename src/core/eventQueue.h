#pragma once
// Every pending event, in insertion order, and the rule that decides which one is released next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/eventState.h"
#include "platform/Json.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::core {

class eventQueue {
public:
    eventQueue() = default;
    // The canvas leads to the driver, whose session identifier goes into error reports.
    explicit eventQueue(scene::Canvas* canvas) : canvas_(canvas) {}

    const std::vector<eventState>& Queue() const { return queue; }
    std::vector<eventState>& Queue() { return queue; }

    void addEventState(eventState ev);
    // The next due event, taken out of the queue; none while nothing is due or the thread of the
    // earliest event is being delivered.
    std::optional<eventState> popEvent();
    // Like popEvent, but an event of several lines without answers or wait gives only its first
    // line; the rest goes back to the end of the queue.
    std::optional<eventState> getNextStateFromQueue();
    // The earliest event of a thread by the release rule, or null; nothing is removed.
    const eventState* findEarliestEvent(int32_t th) const;
    // After an absence: the overdue events of threads 0 to 3 resume one second from now, keeping
    // their spacing.
    void recalculateTime();
    // The fast mode for events queued before it: every thread's events come as if their waits had
    // taken FastPause seconds, in the order they would have come, the spacing of their typing kept.
    // A thread's first event comes no earlier than one second from `now`, unless it was due
    // before; no event comes later than it would have. Events already shortened are not shortened
    // again.
    void bringForward(platform::DateTime now);
    // Takes the first line and its typing delay out of the earliest event of a thread, when that
    // event has at least two lines; otherwise "" and 0.
    void getNotifMessage(std::string& notif, double& delayForNotification, int32_t inputTh);
    bool isEmpty() const { return queue.empty(); }
    void Clear() { queue = {}; }

    template <class V>
    void fields(V& v) {
        v("Queue", platform::json::tagged(queue));
    }

private:
    // Position of the earliest event (among those of thread `th`, when given) by the release rule.
    std::optional<size_t> candidate(std::optional<int32_t> th) const;

    std::vector<eventState> queue;
    scene::Canvas* canvas_ = nullptr;
};

}  // namespace parlevo::core
