#pragma once
// Tasks and the frame loop that steps them.
//
// A task is a C++20 coroutine:
//
//     platform::Task checkQueue() {
//         co_await platform::WaitForSeconds{0.2};
//         while (checknow) { ...; co_await platform::WaitForSeconds{0.2}; }
//     }
//     scheduler.start(this, checkQueue());
//
// A task runs until its first wait as soon as it is started; afterwards the scheduler resumes it from
// the frame loop once the frame clock has advanced by the waited time. A task may also wait for
// another task (`co_await deliverLine(...)`): the inner one runs at once and the outer one goes on
// when it has finished; both belong to the same started task and stop together.
//
// A lambda that is a coroutine must capture nothing: its captures die with the lambda object, while
// the task lives on. Pass what it needs as parameters (they are copied into the task).
//
// The frame clock belongs to the scheduler and moves only by `step(delta)`: there is no clock of its
// own, so tests are exact. Everything runs on one thread.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

namespace parlevo::platform {

class Scheduler;
class Http;
class SimulatedClock;

struct WaitForSeconds {
    double seconds = 0;  // 0 (or less) means the next step
};

// The return type of a task coroutine. Move-only; it owns its coroutine until it is started (or until
// an outer task has awaited it). `co_return;` only: tasks yield no value.
class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    // False once started, awaited or moved from.
    bool valid() const { return static_cast<bool>(h_); }

    // Awaiting a task inside another task runs it to completion, waits included.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle outer) noexcept;
    void await_resume();

    struct promise_type {
        // The outermost task of a chain carries the chain's state.
        promise_type* root = this;
        std::coroutine_handle<> innermost;   // the frame to resume next (root only)
        double wait = 0;                     // the pending wait of the chain (root only)
        std::coroutine_handle<> outer;       // who awaited this one; empty for the root
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Final {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(Handle h) noexcept {
                    auto& p = h.promise();
                    if (p.outer) {
                        p.root->innermost = p.outer;
                        return p.outer;
                    }
                    return std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Final{};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        // Only waits and other tasks can be awaited inside a task.
        struct Wait {
            double seconds;
            bool await_ready() const noexcept { return false; }
            void await_suspend(Handle h) const noexcept {
                h.promise().root->innermost = h;
                h.promise().root->wait = seconds;
            }
            void await_resume() const noexcept {}
        };
        Wait await_transform(WaitForSeconds w) noexcept { return Wait{w.seconds}; }
        Task&& await_transform(Task&& t) noexcept { return std::move(t); }
    };

private:
    explicit Task(Handle h) : h_(h) {}
    Handle release() { return std::exchange(h_, {}); }
    Handle h_;
    friend class Scheduler;
};

// How a task's wake-ups count when a simulated run looks for the next moment anything is due.
enum class TaskKind {
    // Every wake-up may change something: a simulated run lands on each of them.
    Timed,
    // The task wakes often only to look for work (the queue task every 0.2 s); its work hint tells
    // when there is some. A simulated run jumps over its idle wake-ups and lands on the first one at
    // or after the hinted moment.
    Polling,
};

// The earliest wall-clock moment at which a polling task has work; none when it has none until
// something else happens (then the task's wake-ups never stop a jump). A moment in the past means the
// work is there now: the next wake-up counts like a timed one.
using WorkHint = std::function<std::optional<DateTime>()>;

class Scheduler {
public:
    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Takes the task and runs it at once until its first wait (or its end). An empty task is ignored.
    void start(const void* owner, Task t);
    // A polling task (see TaskKind). Without a hint it never holds back a simulated jump.
    void startPolling(const void* owner, Task t, WorkHint hint = {});

    // Destroys every task of that owner. Called from inside one of that owner's tasks, the calling task
    // is not cut off mid-step: its code after the call runs on to its next wait (or its end), and then
    // it is destroyed instead of waiting. Tasks the owner starts after the call are not affected.
    void stopAll(const void* owner);

    // Advances the frame clock by delta, then resumes every task whose wait has elapsed, earliest due
    // time first, ties in start order. A task whose wait is set during this step (a wait of 0, or a
    // task started now) is resumed at the next step at the earliest. A due time within 1e-9 s of the
    // clock counts as elapsed, so sums of frame times hit round waits.
    void step(double delta);

    // The frame clock: the sum of all deltas so far.
    double time() const { return time_; }
    // Frame-clock time of the earliest pending wake-up.
    std::optional<double> nextDue() const;
    // The same, counting only timed tasks.
    std::optional<double> nextTimedDue() const;
    // Frame-clock time at which a polling task next finds work: for each polling task with a hint, its
    // next wake-up or, when the hint lies further ahead, the hinted moment (converted to the frame
    // clock with wallNow, the wall-clock time now); the earliest of those.
    std::optional<double> nextPollingDue(DateTime wallNow) const;

    size_t count(const void* owner) const;
    size_t size() const { return tasks_.size(); }
    bool empty() const { return tasks_.empty(); }

    static constexpr double Tolerance = 1e-9;

private:
    struct Entry {
        const void* owner;
        Task::Handle handle;
        TaskKind kind;
        WorkHint hint;
        double due = 0;
        bool running = false;
        bool stopped = false;
    };
    void add(const void* owner, Task t, TaskKind kind, WorkHint hint);
    void resume(uint64_t id);

    double time_ = 0;
    uint64_t nextId_ = 1;  // ids grow with start order
    std::map<uint64_t, Entry> tasks_;
    std::set<std::pair<double, uint64_t>> pending_;  // (due, id)
};

// The game's frame loop: 60 frames per second. Each frame steps the scheduler, polls HTTP (so
// responses arrive on this thread between frames) and runs the frame callbacks in registration order.
class FrameLoop {
public:
    static constexpr double FrameRate = 60;
    static constexpr double FrameSeconds = 1.0 / FrameRate;

    explicit FrameLoop(Scheduler& scheduler, Http* http = nullptr) : scheduler_(scheduler), http_(http) {}
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // A callback that throws is logged at error level; the other callbacks still run.
    // `busy` tells a simulated run whether the callback needs the coming frames (a typing timer
    // counting, an animation running). Without it the callback never holds back a jump; when a jump
    // happens, every callback sees one frame whose delta is the whole jump.
    int addFrameCallback(std::function<void(double delta)> onFrame, std::function<bool()> busy = {});
    // Safe from inside a callback; a removed callback is not called again, not even in this frame.
    void removeFrameCallback(int id);

    void frame(double delta);

    // Whether some frame callback says it is busy.
    bool callbacksBusy() const;
    // How long, in seconds from now, until the next frame is needed: 0 while a frame callback is
    // busy; at most HttpPollSeconds while a request is pending; otherwise until the next wake-up of a
    // timed task or the moment a polling task finds work (Scheduler::nextPollingDue). None when
    // nothing is due: the loop may sleep until something from outside (a tap, a key) wakes it.
    std::optional<double> nextWake(DateTime wallNow) const { return nextWake(wallNow, HttpWake::Poll); }
    // Whether a pending request asks for frames: a real host polls it every HttpPollSeconds; a
    // simulated run ignores it, because it waits for responses in real time instead (SimulatedTime).
    enum class HttpWake { Poll, Ignore };
    std::optional<double> nextWake(DateTime wallNow, HttpWake http) const;
    static constexpr double HttpPollSeconds = 0.05;
    Scheduler& scheduler() { return scheduler_; }
    Http* http() { return http_; }
    void setHttp(Http* client) { http_ = client; }
    uint64_t frames() const { return frames_; }

private:
    struct Callback {
        int id;
        std::function<void(double)> onFrame;
        std::function<bool()> busy;
        bool removed = false;
    };
    void purge();

    Scheduler& scheduler_;
    Http* http_;
    int nextId_ = 1;
    int depth_ = 0;  // > 0 while callbacks run
    uint64_t frames_ = 0;
    std::vector<Callback> callbacks_;
};

// Runs a frame loop on a simulated clock: the wall clock and the frame clock move together.
//
// `advance(seconds)` moves both clocks by exactly `seconds`, in frames. The next frame is an ordinary
// one of FrameSeconds (shorter at the end, to land on the target) when something needs it: a frame
// callback is busy, or the next moment anything is due lies within one frame. The next moment
// anything is due is the earliest of: the next wake-up of a timed task, the polling due time of
// Scheduler::nextPollingDue, and the target. When it lies further ahead, the next frame is a jump:
// a single frame whose delta reaches exactly that moment. So idle stretches cost one frame each,
// timed tasks run at their exact due times during jumps (a 0.2 s timed task still costs one frame per
// 0.2 s), and a polling task's idle wake-ups cost nothing: it runs once on landing, because its wait
// has elapsed. Frame callbacks see the jump as one frame with a long delta.
//
// HTTP does not hold back a jump. With a network wait set, every frame first waits (in real time, up
// to that long) until no request is pending, so on the simulated clock a response arrives by the
// next frame; without one, responses arrive whenever a frame happens to poll after them.
class SimulatedTime {
public:
    SimulatedTime(SimulatedClock& clock, FrameLoop& loop) : clock_(clock), loop_(loop) {}

    void advance(double seconds);
    // Advances frame by frame as above until done() holds (checked before the first frame and after
    // each one) or maxSeconds have passed on the simulated clock; returns whether done() held. A jump
    // is not cut short for done(), so a condition on the clock alone is better met with advance().
    bool runUntil(const std::function<bool()>& done, double maxSeconds);

    void setNetworkWait(double maxRealSeconds) { networkWait_ = maxRealSeconds; }
    // Frames run so far, jumps included.
    uint64_t frames() const { return frames_; }
    uint64_t jumps() const { return jumps_; }

private:
    // The length of the next frame, at most `remaining`; sets `jump` when it is longer than a frame.
    double nextDelta(double remaining, bool& jump) const;

    SimulatedClock& clock_;
    FrameLoop& loop_;
    double networkWait_ = 0;
    uint64_t frames_ = 0;
    uint64_t jumps_ = 0;
};

}  // namespace parlevo::platform
