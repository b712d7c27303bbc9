/*
 * Reads timing, memory and CPU figures from the system clocks, getrusage and /proc/self, and
 * records each swapped frame of a Qt Quick window into a fixed buffer. For a frame, three window
 * signals run in turn: animation time, then sync time with the epoch and the condition's result,
 * then the swap, which gathers these into one entry. Atomics carry the values between the GUI and
 * render threads, and a raised count publishes the entry before a queued call reports its index.
 */
#include "Probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <new>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace parlevo::bench {
namespace {

int64_t clockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The fields of /proc/.../stat after the command name, which may hold spaces and parentheses.
std::vector<std::string> statFields(const std::string& path, std::string* name = nullptr) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // The last closing parenthesis ends the name, as a name may hold one itself: "7 (a) b) S 1"
    // gives the name "a) b" and the fields S and 1.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    if (name) *name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;  // fields[0] is the state, the third field of the file
}

// The colon in the prefix keeps a key from matching a longer one. strtol skips the padding and
// stops before the unit; -1 means that no line matched.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

}  // namespace

int64_t nowNs() { return clockNs(CLOCK_MONOTONIC); }

// Takes the process's age now and subtracts the age of monoNs, so the two clocks are never
// compared directly. A process 500 ms old and a moment 120 ms ago give 380.
double msSinceProcessStart(int64_t monoNs, std::string* source) {
    const int64_t sinceNow = nowNs() - monoNs;  // how long ago monoNs was
    if (const char* t0 = std::getenv("PARLEVO_BENCH_T0"); t0 && *t0) {
        std::string text(t0);
        std::replace(text.begin(), text.end(), ',', '.');  // $EPOCHREALTIME follows the locale
        const double start = std::strtod(text.c_str(), nullptr);
        // Text that does not parse gives 0 and falls through to the kernel's start time.
        if (start > 0) {
            if (source) *source = "launcher";
            const double nowReal = static_cast<double>(clockNs(CLOCK_REALTIME)) / 1e9;
            return (nowReal - start) * 1000.0 - static_cast<double>(sinceNow) / 1e6;
        }
    }
    // Field 22 of the file: start time in clock ticks after boot.
    const auto f = statFields("/proc/self/stat");
    // The list starts at field 3, so field n of the file is at n - 3: 22 becomes 19.
    const double ticks = f.size() > 19 ? std::strtod(f[19].c_str(), nullptr) : 0;
    const double startS = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (source) *source = "kernel";
    return (static_cast<double>(clockNs(CLOCK_BOOTTIME)) / 1e9 - startS) * 1000.0 - static_cast<double>(sinceNow) / 1e6;
}

long residentKb() { return statusKb("VmRSS"); }
long peakResidentKb() { return statusKb("VmHWM"); }

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ThreadCpu threadCpu() {
    ThreadCpu threads;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tasks) {
        std::string name;
        const auto f = statFields("/proc/self/task/" + t.toStdString() + "/stat", &name);
        // A thread can end between the listing and this read; its file then yields no fields and
        // it is skipped.
        if (f.size() < 13) continue;
        // utime and stime are fields 14 and 15 of the file.
        const double s = (std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr)) / tick;
        // Spaces separate the pairs in the benchmark's output line, so a name must not hold one.
        std::replace(name.begin(), name.end(), ' ', '_');
        if (t.toInt() == getpid()) name = "main";
        threads[t.toInt()] = {name, s};
    }
    return threads;
}

std::string threadCpuDelta(const ThreadCpu& before, const ThreadCpu& after) {
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [tid, entry] : after) {
        const auto it = before.find(tid);
        // A thread started after the first reading counts from zero. One that ended before the
        // second is not in the result.
        const double s = entry.second - (it == before.end() ? 0.0 : it->second.second);
        if (s > 0) used.emplace_back(s, entry.first);
    }
    // Sorting through reverse iterators puts the largest time first.
    std::sort(used.rbegin(), used.rend());
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    for (size_t i = 0; i < used.size(); ++i) out << (i ? "," : "") << used[i].second << ":" << used[i].first;
    return used.empty() ? std::string("-") : out.str();
}

long contextSwitches() {
    long total = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tasks) {
        std::ifstream in("/proc/self/task/" + t.toStdString() + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return total;
}

// Direct connections run each handler in the thread that emits the signal, so the times are taken
// at the event itself and not when an event loop gets to it.
FrameProbe::FrameProbe(QQuickWindow* window, std::function<bool()> condition, QObject* parent)
    : QObject(parent), window_(window), condition_(std::move(condition)),
      frames_(static_cast<Frame*>(std::calloc(Capacity, sizeof(Frame)))) {
    if (!frames_) throw std::bad_alloc();
    // Emitted on the GUI thread before the state of the items is handed over.
    connect(window, &QQuickWindow::afterAnimating, this, [this] { lastAnimated_.store(nowNs()); }, Qt::DirectConnection);
    // On the render thread with the GUI thread blocked (threaded loop), or on the GUI thread.
    connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] {
            syncedAt_.store(nowNs());
            syncedEpoch_.store(epoch.load());
            // Without a condition every frame counts as ready.
            syncedReady_.store(!condition_ || condition_());
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            const int64_t t = nowNs();
            const size_t i = count_.load(std::memory_order_relaxed);
            // Once the buffer is full, later frames are neither stored nor reported through
            // onFrame.
            if (i >= Capacity) return;
            Frame& f = frames_[i];
            // Taking the value and leaving 0 keeps an old animation time from being credited to a
            // later frame that had none.
            f.animated = lastAnimated_.exchange(0);
            f.synced = syncedAt_.load();
            f.swapped = t;
            f.epoch = syncedEpoch_.load();
            f.ready = syncedReady_.load();
            if (f.ready && !sawReady_.exchange(true)) {
                // Read before the smaps copy, so that the copy's own memory is not included.
                readyRss_.store(residentKb());
                if (const char* to = std::getenv("PARLEVO_BENCH_SMAPS")) {
                    std::ifstream in("/proc/self/smaps");
                    std::ofstream(to) << in.rdbuf();
                }
            }
            // Pairs with the acquire load in count(): a reader that sees i + 1 also sees entry i
            // filled.
            count_.store(i + 1, std::memory_order_release);
            QMetaObject::invokeMethod(
                this, [this, i] { if (onFrame) onFrame(i); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

FrameProbe::~FrameProbe() {
    // The window may still render while it goes; it stops reporting first.
    disconnect();
    // Drops the three handlers, which have this probe as their context, before the buffer they
    // write to is freed.
    if (window_) window_->disconnect(this);
    std::free(frames_);
}

namespace {

class WindowWatcher final : public QObject {
public:
    explicit WindowWatcher(std::function<void(QQuickWindow*)> found) : found_(std::move(found)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first event of any type sent to a Qt Quick window triggers this, before the window
        // itself handles it.
        if (auto* w = qobject_cast<QQuickWindow*>(watched); w && found_) {
            auto found = std::move(found_);
            // Cleared before the call, so events that arrive while found runs cannot start it
            // again.
            found_ = nullptr;
            QCoreApplication::instance()->removeEventFilter(this);
            // Deletion waits for the event loop because this object's own method is still running.
            deleteLater();
            found(w);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QQuickWindow*)> found_;
};

}  // namespace

// The application object must exist already. The watcher has no parent and deletes itself after
// its one call.
void whenWindowAppears(std::function<void(QQuickWindow*)> found) {
    QCoreApplication::instance()->installEventFilter(new WindowWatcher(std::move(found)));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With 7 values, p = 50 gives ceil(3.5) = 4, the fourth smallest. p = 0 gives rank 0, which
    // the clamp raises to 1, the smallest.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const size_t i = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[i];
}

}  // namespace parlevo::bench
