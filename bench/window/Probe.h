#pragma once
// What the window benchmarks read from the process and from a Qt Quick window: the time since the
// process started, resident memory, CPU time, and a record of every frame the window shows.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace parlevo::bench {

// Monotonic time, nanoseconds.
int64_t nowNs();
// Milliseconds from the start of the process to `monoNs` (a nowNs() value). The start is the
// moment in PARLEVO_BENCH_T0 (seconds since the epoch, as bash's $EPOCHREALTIME gives it, taken by
// the launcher just before it started this process), else the kernel's start time of the process
// (10 ms steps). `source` tells which one was used.
double msSinceProcessStart(int64_t monoNs, std::string* source = nullptr);
// VmRSS and VmHWM of this process, kB.
long residentKb();
long peakResidentKb();
// User plus system CPU time of the whole process, seconds.
double cpuSeconds();
// Per thread (by its id): its name and CPU time, seconds.
using ThreadCpu = std::map<int, std::pair<std::string, double>>;
ThreadCpu threadCpu();
// "name=seconds" of the CPU time each thread used between the two readings, highest first.
std::string threadCpuDelta(const ThreadCpu& before, const ThreadCpu& after);
// Voluntary plus involuntary context switches of all threads: a count of wake-ups.
long contextSwitches();

// One frame the window put on screen. Monotonic ns; no member initialisers, so that the buffer
// of frames can come zeroed from calloc and cost memory only for the frames recorded.
struct Frame {
    int64_t animated;  // the GUI thread advanced animations for it (0: not seen)
    int64_t synced;    // the scene graph took the items' state
    int64_t swapped;   // the frame was handed to the display
    int32_t epoch;     // FrameProbe::epoch when the scene graph took the state
    bool ready;        // the condition held when the scene graph took the state
};

// Watches one window. Its frames are recorded from the render thread; the condition is checked
// while the GUI thread waits for the scene graph to take the items' state, so it may read items
// and models. onFrame runs on the GUI thread after every frame.
class FrameProbe final : public QObject {
    Q_OBJECT
public:
    explicit FrameProbe(QQuickWindow* window, std::function<bool()> condition = {}, QObject* parent = nullptr);
    ~FrameProbe() override;

    QQuickWindow* window() const { return window_; }
    // Frames recorded so far (the first `count()` entries of a fixed buffer).
    size_t count() const { return count_.load(std::memory_order_acquire); }
    const Frame& frame(size_t i) const { return frames_[i]; }
    // Bumped by the bench to tell frames before and after something it did.
    std::atomic<int32_t> epoch{0};
    // Resident kB when the first ready frame was swapped.
    long readyRssKb() const { return readyRss_.load(); }
    std::function<void(size_t index)> onFrame;

private:
    QPointer<QQuickWindow> window_;
    std::function<bool()> condition_;
    static constexpr size_t Capacity = 1u << 17;
    Frame* frames_;
    std::atomic<size_t> count_{0};
    std::atomic<int64_t> lastAnimated_{0};
    std::atomic<int64_t> syncedAt_{0};
    std::atomic<int32_t> syncedEpoch_{0};
    std::atomic<bool> syncedReady_{false};
    std::atomic<bool> sawReady_{false};
    std::atomic<long> readyRss_{0};
};

// Calls `found` with the first Qt Quick window the application shows, as soon as it exists.
void whenWindowAppears(std::function<void(QQuickWindow*)> found);

// p-th percentile (0..100) of the values, nearest rank; 0 when empty.
double percentile(std::vector<double> values, double p);

}  // namespace parlevo::bench
