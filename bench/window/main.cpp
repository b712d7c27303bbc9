// The game window measured as the player gets it: the program's own start-up (options, game, QML)
// runs unchanged, and a probe attached to its window reads the frames, the memory and the CPU time.
//
//   parlevo-window-bench start [--saved] [APP OPTIONS]
//                                                 process start to the first frame of the dialog list with a row,
//                                                 RSS then; --saved: a returning player's game (prepared first)
//   parlevo-window-bench idle     [--seconds S]   CPU over S seconds (60) once the story waits for the player
//   parlevo-window-bench open5000 [--opens N] [--messages M]
//                                                 open a conversation holding M (5000) stored messages, N (7) times
//   parlevo-window-bench frames   [--seconds S]   frame times over S seconds (30) in the conversation where the
//                                                 first messages arrive while the typing line moves
//   parlevo-window-bench prepare5000 --data DIR [--messages M]   (used by open5000) writes the saved game
//
// APP OPTIONS are the window's own (--assets, --data, --size, --verbose). Without --data every mode
// plays in a fresh folder that is removed afterwards. Each mode prints one line of key=value pairs.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppMain.h"
#include "GameHost.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "Probe.h"
#include "driver/CsGlobals.h"
#include "platform/Clock.h"
#include "platform/Log.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace parlevo;
using driver::CsGlobals;

namespace {

struct Settings {
    std::string mode;
    double seconds = -1;
    int opens = 7;
    int messages = 5000;
    int dialog = 1;
    // start: from a saved game (the bundled story at its first choice) instead of a fresh one.
    bool saved = false;
    std::string data;
    std::string assets = PARLEVO_BUNDLED_ASSETS;
};
Settings opts;
bool benchActive = false;
// Checkpoints of the start-up, monotonic ns: main entered, application object built, window created.
int64_t mainAt = 0, appAt = 0, windowAt = 0, loadedAt = 0;

double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

void fail(const char* why) {
    std::printf("mode=%s error=\"%s\"\n", opts.mode.c_str(), why);
    std::fflush(stdout);
    QCoreApplication::exit(3);
}

// The probe's view of the game: the host the window's QML draws, its models and views.
class Bench final : public QObject {
public:
    explicit Bench(QQuickWindow* window) : QObject(window) {
        QQmlEngine* engine = qmlEngine(window);
        if (auto* app = qobject_cast<QQmlApplicationEngine*>(engine))
            connect(app, &QQmlApplicationEngine::objectCreated, this, [] { loadedAt = bench::nowNs(); });
        game_ = engine ? app::GameHost::of(engine) : nullptr;
        if (!game_) {
            fail("the window has no game");
            return;
        }
        rows_ = game_->list();
        bubbles_ = game_->conversation()->bubbles();
        probe_ = new FrameProbe(window, [this] { return condition(); }, this);
        probe_->onFrame = [this](size_t i) { frame(i); };
    }

private:
    using FrameProbe = bench::FrameProbe;
    enum class Phase { List, Opening, Recording, Done };

    // Checked while the GUI thread waits for the scene graph.
    bool condition() const {
        switch (phase_.load()) {
            case Phase::List:
                return rows_ && rows_->rowCount() > 0 && game_->currentDialog() == -1;
            case Phase::Opening:
                return history_ && history_->property("count").toInt() > 0;
            default:
                return true;
        }
    }

    // The history view shows its newest bubble whole.
    bool newestInView() const {
        if (!history_) return false;
        const int count = history_->property("count").toInt();
        QQuickItem* last = nullptr;
        if (count <= 0 || !QMetaObject::invokeMethod(history_, "itemAtIndex", Qt::DirectConnection, Q_RETURN_ARG(QQuickItem*, last),
                                                     Q_ARG(int, count - 1)) || !last)
            return false;
        const double top = history_->property("contentY").toDouble(), bottom = top + history_->height();
        const double end = last->y() + last->height();
        return end > top && end <= bottom + 1;
    }

    void frame(size_t i) {
        const bench::Frame& f = probe_->frame(i);
        if (!listShown_) {
            if (!f.ready) return;
            listShown_ = true;
            firstListFrame_ = i;
            listShownAt_ = f.swapped;
            history_ = findView(bubbles_);
            phase_.store(Phase::Done);
            listed();
            return;
        }
        if (phase_.load() == Phase::Opening && f.epoch == probe_->epoch.load()) {
            ++framesThisOpen_;
            if (!openFirstFrame_) openFirstFrame_ = f.swapped;
            if (f.ready) opened(f.swapped);
        }
    }

    // The list view in the window that draws this model.
    QQuickItem* findView(QObject* model) const {
        const QList<QQuickItem*> items = probe_->window()->findChildren<QQuickItem*>();
        for (QQuickItem* item : items) {
            if (!item->inherits("QQuickListView")) continue;
            const QVariant m = item->property("model");
            if (m.value<QObject*>() == model || m.value<QAbstractItemModel*>() == model) return item;
        }
        return nullptr;
    }

    void listed() {
        if (opts.mode == "start") {
            std::string source;
            const double startMs = bench::msSinceProcessStart(listShownAt_, &source);
            const double firstAny = bench::msSinceProcessStart(probe_->frame(0).swapped);
            std::printf("mode=%s start_ms=%.1f rss_kb=%ld first_frame_ms=%.1f frames_before=%zu rows=%d hwm_kb=%ld main_ms=%.1f app_ms=%.1f window_ms=%.1f loaded_ms=%.1f clock=%s\n",
                        opts.saved ? "game-saved" : "game", startMs, probe_->readyRssKb(), firstAny, firstListFrame_, rows_->rowCount(),
                        bench::peakResidentKb(), bench::msSinceProcessStart(mainAt), bench::msSinceProcessStart(appAt),
                        bench::msSinceProcessStart(windowAt), bench::msSinceProcessStart(loadedAt), source.c_str());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        } else if (opts.mode == "idle") {
            waitStart_ = bench::nowNs();
            waitForPause();
        } else if (opts.mode == "open5000") {
            const auto it = CsGlobals::allMessage.find(opts.dialog);
            stored_ = it == CsGlobals::allMessage.end() ? 0 : it->second.size();
            if (stored_ < static_cast<size_t>(opts.messages)) return fail("the saved game does not hold the messages");
            // Let the start-up settle before the first open.
            QTimer::singleShot(1000, this, [this] { open(); });
        } else if (opts.mode == "frames") {
            recordFrom_ = probe_->count();
            rowsAtStart_ = bubbles_->rowCount();
            recordStart_ = bench::nowNs();
            game_->list()->openRow(opts.dialog);
            // A heartbeat on the GUI thread: how late it runs is how long the thread was busy elsewhere.
            heartbeat_.setTimerType(Qt::PreciseTimer);
            heartbeat_.setInterval(10);
            connect(&heartbeat_, &QTimer::timeout, this, [this] {
                const int64_t t = bench::nowNs();
                if (lastBeat_) late_.push_back(std::max(0.0, ms(t - lastBeat_) - 10.0));
                lastBeat_ = t;
            });
            heartbeat_.start();
            QTimer::singleShot(static_cast<int>(opts.seconds * 1000), Qt::PreciseTimer, this, [this] { framesDone(); });
        }
    }

    // The story's first pause: a choice offered and nothing on its way.
    void waitForPause() {
        const bool waiting = CsGlobals::ChoiceExists() && CsGlobals::processedThreads.empty() && CsGlobals::states.empty();
        if (!waiting) {
            if (ms(bench::nowNs() - waitStart_) > 180'000) return fail("the story did not pause within 180 s");
            QTimer::singleShot(200, this, [this] { waitForPause(); });
            return;
        }
        waitedMs_ = ms(bench::nowNs() - waitStart_);
        // A moment for what the last message started (animations, the save) to finish.
        QTimer::singleShot(3000, this, [this] {
            cpu0_ = bench::cpuSeconds();
            threads0_ = bench::threadCpu();
            switches0_ = bench::contextSwitches();
            frames0_ = probe_->count();
            idle0_ = bench::nowNs();
            QTimer::singleShot(static_cast<int>(opts.seconds * 1000), Qt::PreciseTimer, this, [this] { idleDone(); });
        });
    }

    void idleDone() {
        const double wall = ms(bench::nowNs() - idle0_) / 1000.0;
        const double cpu = bench::cpuSeconds() - cpu0_;
        std::printf("mode=idle cpu_pct=%.3f cpu_s=%.3f wall_s=%.1f wakeups_per_s=%.1f frames=%zu waited_s=%.1f threads=%s\n",
                    100.0 * cpu / wall, cpu, wall, static_cast<double>(bench::contextSwitches() - switches0_) / wall,
                    probe_->count() - frames0_, waitedMs_ / 1000.0, bench::threadCpuDelta(threads0_, bench::threadCpu()).c_str());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    void open() {
        // The conversation is made after the list's first frame.
        if (!history_) history_ = findView(bubbles_);
        if (!history_) return fail("no list view draws the bubbles");
        openFirstFrame_ = 0;
        framesThisOpen_ = 0;
        probe_->epoch.fetch_add(1);
        phase_.store(Phase::Opening);
        openStart_ = bench::nowNs();
        game_->list()->openRow(opts.dialog);
        callMs_.push_back(ms(bench::nowNs() - openStart_));
        const int epoch = probe_->epoch.load();
        QTimer::singleShot(5000, this, [this, epoch] {
            if (phase_.load() != Phase::Opening || probe_->epoch.load() != epoch) return;
            std::fprintf(stderr, "open: dialog %d, bubbles %d, view count %d, at end %d, contentY %.0f, frames in this open %d\n",
                         game_->currentDialog(), bubbles_->rowCount(), history_->property("count").toInt(),
                         newestInView(), history_->property("contentY").toDouble(), framesThisOpen_);
            fail("the conversation did not show within 5 s");
        });
    }

    void opened(int64_t swapped) {
        phase_.store(Phase::Done);
        openMs_.push_back(ms(swapped - openStart_));
        firstFrameMs_.push_back(ms(openFirstFrame_ - openStart_));
        bubbleRows_ = bubbles_->rowCount();
        // Leave the conversation after its slide-in, then open it again.
        QTimer::singleShot(400, this, [this] {
            // The view is meant to stand at the newest message by now.
            newestShown_ += newestInView() ? 1 : 0;
            if (static_cast<int>(openMs_.size()) >= opts.opens) return openDone();
            game_->conversation()->back();
            QTimer::singleShot(600, this, [this] { open(); });
        });
    }

    static std::string list(const std::vector<double>& v) {
        std::string s;
        char b[32];
        for (double x : v) {
            std::snprintf(b, sizeof b, "%s%.1f", s.empty() ? "" : ",", x);
            s += b;
        }
        return s;
    }

    void openDone() {
        // The first open also compiles the bubble's QML and fills caches; the rest are what a player
        // gets each time they come back to the conversation.
        const std::vector<double> warm(openMs_.begin() + 1, openMs_.end());
        std::printf("mode=open5000 open_ms=%.1f first_open_ms=%.1f call_ms=%.1f first_frame_ms=%.1f stored=%zu bubbles=%d newest_in_view=%d/%zu opens=%s\n",
                    bench::percentile(warm.empty() ? openMs_ : warm, 50), openMs_.front(), bench::percentile(callMs_, 50),
                    bench::percentile(firstFrameMs_, 50), stored_, bubbleRows_, newestShown_, openMs_.size(), list(openMs_).c_str());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    void framesDone() {
        const size_t end = probe_->count();
        std::vector<double> cost, interval;
        for (size_t i = recordFrom_; i < end; ++i) {
            const bench::Frame& f = probe_->frame(i);
            if (f.swapped < recordStart_) continue;
            cost.push_back(ms(f.swapped - (f.animated ? f.animated : f.synced)));
            if (i > recordFrom_) interval.push_back(ms(f.swapped - probe_->frame(i - 1).swapped));
        }
        const auto share = [](const std::vector<double>& v, double limit) {
            return v.empty() ? 0.0 : 100.0 * static_cast<double>(std::count_if(v.begin(), v.end(), [&](double x) { return x < limit; })) /
                                         static_cast<double>(v.size());
        };
        // Intervals of a running animation: a frame followed within two display periods, or one missed.
        std::vector<double> running;
        std::copy_if(interval.begin(), interval.end(), std::back_inserter(running), [](double x) { return x < 100; });
        std::printf("mode=frames frames=%zu fps=%.1f cost_p50_ms=%.2f cost_p99_ms=%.2f cost_max_ms=%.2f under16_pct=%.2f "
                    "interval_p50_ms=%.2f interval_p99_ms=%.2f interval_max_ms=%.1f interval_under20_pct=%.2f gui_busy_p99_ms=%.1f gui_busy_max_ms=%.1f bubbles_arrived=%d\n",
                    cost.size(), static_cast<double>(cost.size()) / opts.seconds, bench::percentile(cost, 50),
                    bench::percentile(cost, 99), bench::percentile(cost, 100), share(cost, 16), bench::percentile(running, 50),
                    bench::percentile(running, 99), bench::percentile(interval, 100), share(running, 20), bench::percentile(late_, 99),
                    bench::percentile(late_, 100),
                    bubbles_->rowCount() - rowsAtStart_);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    app::GameHost* game_ = nullptr;
    QAbstractItemModel* rows_ = nullptr;
    QAbstractItemModel* bubbles_ = nullptr;
    QQuickItem* history_ = nullptr;
    FrameProbe* probe_ = nullptr;
    std::atomic<Phase> phase_{Phase::List};
    bool listShown_ = false;
    size_t firstListFrame_ = 0;
    int64_t listShownAt_ = 0;
    // idle
    int64_t waitStart_ = 0, idle0_ = 0;
    double waitedMs_ = 0, cpu0_ = 0;
    long switches0_ = 0;
    size_t frames0_ = 0;
    bench::ThreadCpu threads0_;
    // open5000
    size_t stored_ = 0;
    int bubbleRows_ = 0;
    int framesThisOpen_ = 0;
    int newestShown_ = 0;
    int64_t openStart_ = 0, openFirstFrame_ = 0;
    std::vector<double> callMs_, openMs_, firstFrameMs_;
    // frames
    size_t recordFrom_ = 0;
    int rowsAtStart_ = 0;
    int64_t recordStart_ = 0;
    QTimer heartbeat_;
    int64_t lastBeat_ = 0;
    std::vector<double> late_;
};

// Runs in the constructor of the window's application object.
void attach() {
    if (!benchActive) return;
    benchActive = false;
    appAt = bench::nowNs();
    bench::whenWindowAppears([](QQuickWindow* window) {
        windowAt = bench::nowNs();
        new Bench(window);
    });
}

// A saved game in which one dialog holds `messages` stored messages, written as the window would
// write it: the bundled story played on a simulated clock up to its first choice, the history
// lengthened with older messages (a third of them the player's, ten minutes apart, so date labels
// come too), and the game paused.
int prepare() {
    if (opts.data.empty()) {
        std::fprintf(stderr, "prepare5000 needs --data DIR\n");
        return 2;
    }
    platform::Log::setStderrLevel(platform::LogLevel::Error);
    const platform::DateTime now = platform::SystemClock().now();
    app::HostOptions options;
    options.assets = opts.assets;
    options.data = opts.data;
    options.simulatedStartTicks = now.addSeconds(-3600).ticks();
    app::GameHost host(options);
    host.start();
    for (int s = 0; s < 600 && !CsGlobals::ChoiceExists(); ++s) host.advance(1);
    auto& texts = CsGlobals::allMessage[opts.dialog];
    auto& times = CsGlobals::allTime[opts.dialog];
    if (!CsGlobals::ChoiceExists() || texts.empty() || texts.size() != times.size()) {
        std::fprintf(stderr, "prepare5000: the story did not reach its first choice in dialog %d\n", opts.dialog);
        return 3;
    }
    const size_t older = static_cast<size_t>(opts.messages) > texts.size() ? static_cast<size_t>(opts.messages) - texts.size() : 0;
    std::vector<std::string> t;
    std::vector<platform::DateTime> d;
    for (size_t m = 0; m < older; ++m) {
        t.push_back((m % 3 ? "Сообщение из долгой переписки номер " : "$p$Ответ игрока номер ") + std::to_string(m));
        d.push_back(times.front().addSeconds(-static_cast<double>((older - m) * 600)));
    }
    texts.insert(texts.begin(), t.begin(), t.end());
    times.insert(times.begin(), d.begin(), d.end());
    host.pause();
    std::fprintf(stderr, "prepare5000: dialog %d holds %zu messages\n", opts.dialog, texts.size());
    return 0;
}

int spawnSelf(std::vector<std::string> args) {
    std::vector<char*> argv;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    argv.push_back(const_cast<char*>(self.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(attach)

int main(int argc, char** argv) {
    mainAt = bench::nowNs();
    std::vector<std::string> rest;
    bool removeData = false;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s start|idle|open5000|frames|prepare5000 [--seconds S] [--opens N] [--messages M] [APP OPTIONS]\n", argv[0]);
        return 2;
    }
    opts.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue) opts.seconds = std::atof(argv[++i]);
        else if (a == "--opens" && hasValue) opts.opens = std::max(1, std::atoi(argv[++i]));
        else if (a == "--messages" && hasValue) opts.messages = std::max(0, std::atoi(argv[++i]));
        else if (a == "--saved") opts.saved = true;
        else if (a == "--remove-data") removeData = true;
        else {
            if (a == "--data" && hasValue) opts.data = argv[i + 1];
            if (a == "--assets" && hasValue) opts.assets = argv[i + 1];
            rest.push_back(a);
        }
    }
    if (opts.seconds <= 0) opts.seconds = opts.mode == "frames" ? 30 : 60;
    if (opts.mode == "prepare5000") return prepare();
    if (opts.mode != "start" && opts.mode != "idle" && opts.mode != "open5000" && opts.mode != "frames") {
        std::fprintf(stderr, "unknown mode %s\n", opts.mode.c_str());
        return 2;
    }

    // --remove-data: the folder is the bench's own, made by an earlier step of this run.
    fs::path fresh = removeData ? fs::path(opts.data) : fs::path();
    if (opts.data.empty()) {
        std::string dir = (fs::temp_directory_path() / "parlevo-window-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) return 2;
        fresh = dir;
        opts.data = dir;
        rest.insert(rest.end(), {"--data", dir});
    }
    const bool needsSave = opts.mode == "open5000" || (opts.mode == "start" && opts.saved);
    if (needsSave && !fs::exists(fs::path(opts.data) / "Progress.json")) {
        const int messages = opts.mode == "open5000" ? opts.messages : 0;
        if (spawnSelf({"prepare5000", "--data", opts.data, "--assets", opts.assets, "--messages", std::to_string(messages)}) != 0) {
            std::printf("mode=%s error=\"preparing the saved game failed\"\n", opts.mode.c_str());
            if (!fresh.empty()) fs::remove_all(fresh);
            return 3;
        }
        // The measured process starts now: the same command over the prepared folder, started afresh
        // so that the preparation is not counted in its start-up.
        std::vector<std::string> again(argv, argv + argc);
        if (!fresh.empty() && !removeData) again.insert(again.end(), {"--data", opts.data, "--remove-data"});
        std::vector<char*> cagain;
        for (auto& a : again) cagain.push_back(a.data());
        cagain.push_back(nullptr);
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        setenv("PARLEVO_BENCH_T0", (std::to_string(ts.tv_sec) + "." + std::to_string(ts.tv_nsec / 1000 + 1000000).substr(1)).c_str(), 1);
        execv("/proc/self/exe", cagain.data());
        std::printf("mode=%s error=\"could not start again\"\n", opts.mode.c_str());
        return 3;
    }

    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), rest.begin(), rest.end());
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    int cargc = static_cast<int>(args.size());
    benchActive = true;
    const int status = app::run(cargc, cargs.data());
    if (!fresh.empty()) fs::remove_all(fresh);
    return status;
}
