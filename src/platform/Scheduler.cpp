/*
 * Runs coroutine tasks on a clock that moves only when step() is called, and drives them from a
 * frame loop. The scheduler owns each started frame and keeps waiting tasks in pending_, ordered
 * by due time. A frame steps the scheduler, then polls HTTP, then runs the callbacks. Simulated
 * time calls the same frame code but jumps over stretches in which nothing is due.
 */
#include "platform/Scheduler.h"

#include <algorithm>
#include <string>

#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Log.h"

namespace parlevo::platform {

// ---------------------------------------------------------------------------------------------
// Task

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        // The old frame is destroyed before the new handle is taken, and the source is left empty,
        // so a frame has one owner.
        if (h_) h_.destroy();
        h_ = std::exchange(other.h_, {});
    }
    return *this;
}

Task::~Task() {
    if (h_) h_.destroy();
}

// Links the awaited task into the chain of its root, whose innermost handle tells
// Scheduler::resume() where to continue. Returning h_ starts the inner task at once, without a
// trip through the scheduler.
std::coroutine_handle<> Task::await_suspend(Handle outer) noexcept {
    auto& inner = h_.promise();
    inner.root = outer.promise().root;
    inner.outer = outer;
    inner.root->innermost = h_;
    return h_;
}

void Task::await_resume() {
    // Rethrows inside the awaiting coroutine, which can catch the inner task's error there.
    if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
}

// ---------------------------------------------------------------------------------------------
// Scheduler

Scheduler::~Scheduler() {
    // The map is emptied before any frame is destroyed, so a destructor in a frame that calls
    // stopAll() or count() finds no entries.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    pending_.clear();
    for (auto& [id, e] : tasks) e.handle.destroy();
}

void Scheduler::start(const void* owner, Task t) { add(owner, std::move(t), TaskKind::Timed, {}); }

void Scheduler::startPolling(const void* owner, Task t, WorkHint hint) {
    add(owner, std::move(t), TaskKind::Polling, std::move(hint));
}

void Scheduler::add(const void* owner, Task t, TaskKind kind, WorkHint hint) {
    if (!t.valid()) return;
    const uint64_t id = nextId_++;
    // release() hands the frame over to the entry; from here resume(), stopAll() or the destructor
    // destroys it. The task runs up to its first suspension before add() returns, and may even
    // finish there.
    const Task::Handle h = t.release();
    h.promise().innermost = h;
    tasks_.emplace(id, Entry{owner, h, kind, std::move(hint)});
    resume(id);
}

void Scheduler::resume(uint64_t id) {
    // Map nodes stay put while other tasks are added or stopped; a running entry is never erased.
    const auto it = tasks_.find(id);
    Entry& e = it->second;
    auto& promise = e.handle.promise();
    e.running = true;
    promise.innermost.resume();
    e.running = false;

    const bool finished = e.handle.done();
    // The error lives in the promise, so it is logged before the frame is destroyed. It goes no
    // further, and other tasks carry on.
    if (finished && promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& ex) {
            Log::error(std::string("A task ended with an error: ") + ex.what());
        } catch (...) {
            Log::error("A task ended with an error that is not an exception");
        }
    }
    if (finished || e.stopped) {
        const Task::Handle h = e.handle;
        // The entry goes first, so destructors run by h.destroy() no longer find this task.
        tasks_.erase(it);
        h.destroy();
        return;
    }
    // A negative wait counts as zero. At time 5 a wait of 0.5 gives due 5.5. The value is kept in
    // the entry because removal from pending_ needs exactly the same pair.
    e.due = time_ + std::max(0.0, promise.wait);
    pending_.emplace(e.due, id);
}

void Scheduler::stopAll(const void* owner) {
    std::vector<Task::Handle> doomed;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        Entry& e = it->second;
        if (e.owner != owner) {
            ++it;
        } else if (e.running) {
            e.stopped = true;  // destroyed by resume() once it suspends
            ++it;
        } else {
            pending_.erase({e.due, it->first});
            doomed.push_back(e.handle);
            it = tasks_.erase(it);
        }
    }
    // Frames are destroyed after the bookkeeping, so destructors inside them see a consistent scheduler.
    for (const auto h : doomed) h.destroy();
}

void Scheduler::step(double delta) {
    time_ += std::max(0.0, delta);
    // The due ids are collected before any task runs, so a task that waits zero seconds again runs
    // once per step instead of looping here. Tasks run in order of due time, then of start.
    std::vector<uint64_t> due;
    for (const auto& [at, id] : pending_) {
        if (at > time_ + Tolerance) break;
        due.push_back(id);
    }
    for (const uint64_t id : due) {
        const auto it = tasks_.find(id);
        if (it == tasks_.end()) continue;  // stopped by a task that ran before it
        pending_.erase({it->second.due, id});
        resume(id);
    }
}

std::optional<double> Scheduler::nextDue() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.begin()->first;
}

std::optional<double> Scheduler::nextTimedDue() const {
    // pending_ is sorted, so the first timed task is the earliest. Each id in pending_ must have
    // its entry in tasks_, or at() throws.
    for (const auto& [at, id] : pending_)
        if (tasks_.at(id).kind == TaskKind::Timed) return at;
    return std::nullopt;
}

std::optional<double> Scheduler::nextPollingDue(DateTime wallNow) const {
    std::optional<double> best;
    for (const auto& [at, id] : pending_) {
        const Entry& e = tasks_.at(id);
        if (e.kind != TaskKind::Polling || !e.hint) continue;
        const auto work = e.hint();
        if (!work) continue;
        // The later of the task's own due time and the moment its work is ready. At time 100, with
        // a poll due at 101, work 30 seconds ahead gives 130, while work already overdue gives
        // 101. Polling tasks without a hint or without work ask for no wake.
        const double t = std::max(at, time_ + work->secondsSince(wallNow));
        if (!best || t < *best) best = t;
    }
    return best;
}

size_t Scheduler::count(const void* owner) const {
    // A running task that was told to stop is left out, though its entry exists until it suspends.
    return static_cast<size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [owner](const auto& kv) { return kv.second.owner == owner && !kv.second.stopped; }));
}

// ---------------------------------------------------------------------------------------------
// FrameLoop

int FrameLoop::addFrameCallback(std::function<void(double)> onFrame, std::function<bool()> busy) {
    const int id = nextId_++;
    callbacks_.push_back(Callback{id, std::move(onFrame), std::move(busy)});
    return id;
}

void FrameLoop::removeFrameCallback(int id) {
    // Only marked here, because erasing during a frame would shift the indexes that frame() is
    // walking. Outside a frame the purge follows at once.
    for (auto& c : callbacks_)
        if (c.id == id) c.removed = true;
    if (depth_ == 0) purge();
}

void FrameLoop::purge() {
    std::erase_if(callbacks_, [](const Callback& c) { return c.removed; });
}

void FrameLoop::frame(double delta) {
    ++frames_;
    scheduler_.step(delta);
    if (http_) http_->poll();
    // Callbacks added during this frame start with the next one.
    const size_t count = callbacks_.size();
    ++depth_;
    for (size_t i = 0; i < count; ++i) {
        if (callbacks_[i].removed) continue;
        // A copy, so that a callback may add others (the vector may move) or remove itself.
        const auto onFrame = callbacks_[i].onFrame;
        try {
            onFrame(delta);
        } catch (const std::exception& e) {
            Log::error(std::string("A frame callback failed: ") + e.what());
        }
    }
    if (--depth_ == 0) purge();
}

bool FrameLoop::callbacksBusy() const {
    return std::any_of(callbacks_.begin(), callbacks_.end(), [](const Callback& c) { return !c.removed && c.busy && c.busy(); });
}

// Seconds until the loop has something to do: zero while a callback is busy, none when nothing is
// waiting. At time 10, a timed task due at 12 and polling work at 10.5 give 0.5; overdue work
// gives 0.
std::optional<double> FrameLoop::nextWake(DateTime wallNow, HttpWake http) const {
    if (callbacksBusy()) return 0.0;
    std::optional<double> gap;
    const auto take = [&gap](double g) {
        g = std::max(0.0, g);
        gap = gap ? std::min(*gap, g) : g;
    };
    if (const auto t = scheduler_.nextTimedDue()) take(*t - scheduler_.time());
    if (const auto t = scheduler_.nextPollingDue(wallNow)) take(*t - scheduler_.time());
    if (http == HttpWake::Poll && http_ && http_->pending() > 0) take(HttpPollSeconds);
    return gap;
}

// ---------------------------------------------------------------------------------------------
// SimulatedTime

double SimulatedTime::nextDelta(double remaining, bool& jump) const {
    jump = false;
    const double frame = std::min(FrameLoop::FrameSeconds, remaining);
    // The host's own wake rule, except that HTTP does not hold back a jump (see the class comment).
    const auto wake = loop_.nextWake(clock_.now(), FrameLoop::HttpWake::Ignore);
    // With 10 seconds remaining and a wake in 3, the gap is 3; with no wake it is the full 10.
    // Only a gap longer than one frame becomes a jump, otherwise a normal frame is returned, cut
    // to what remains.
    const double gap = wake ? std::min(remaining, *wake) : remaining;
    if (gap <= FrameLoop::FrameSeconds + Scheduler::Tolerance) return frame;
    jump = true;
    return gap;
}

void SimulatedTime::advance(double seconds) {
    // The condition is never true, so the whole duration is run.
    runUntil([] { return false; }, seconds);
}

bool SimulatedTime::runUntil(const std::function<bool()>& done, double maxSeconds) {
    // The wall clock is set from the start of this call, so rounding to ticks does not add up.
    const DateTime base = clock_.now();
    double elapsed = 0;
    // Checked before the first frame, so a condition that already holds costs no time, and again
    // after each frame.
    if (done()) return true;
    while (maxSeconds - elapsed > Scheduler::Tolerance) {
        bool jump = false;
        const double delta = nextDelta(maxSeconds - elapsed, jump);
        if (networkWait_ > 0 && loop_.http() && loop_.http()->pending() > 0) waitIdle(*loop_.http(), networkWait_);
        elapsed += delta;
        // The clock is set before the frame runs, so tasks and callbacks that read it see the time
        // at the end of this step.
        clock_.set(base.addSeconds(elapsed));
        loop_.frame(delta);
        ++frames_;
        if (jump) ++jumps_;
        if (done()) return true;
    }
    return false;
}

}  // namespace parlevo::platform
