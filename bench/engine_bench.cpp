// Loading, navigation, the event queue and the statistics file, on a generated story of
// 20 threads x 500 states. The loader's bytes per second stand next to the bare parse of the same bytes,
// warm (loaded again and again in one process) and cold (the first load of a fresh process, as the
// game does it once at start-up).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

#include "StoryGenerator.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"

namespace fs = std::filesystem;
using namespace parlevo;

namespace {

// Keeps generated assets and saved data in separate folders under one root. `resources` gets its
// path before the folder is filled; that works because world() hands the object out only after the
// constructor has written the story.
struct World {
    fs::path root = fs::temp_directory_path() / ("parlevo-bench-" + std::to_string(::getpid()));
    size_t storyBytes = 0;
    platform::SimulatedClock clock{platform::DateTime::fromLocal(2024, 3, 15, 12)};
    platform::SeededRandom random{1};
    platform::FolderResources resources{root / "assets"};
    platform::FixedDevice device{"bench-device", root / "data"};
    // Only four services are supplied here, against twelve in the driver benchmark, so code run on
    // this world must manage without a scheduler or sound.
    platform::Platform services{&clock, &random, &resources, &device};
    platform::ScopedPlatform scope{services};
    scene::Canvas canvas{services};

    World() {
        fs::remove_all(root);
        fs::create_directories(root / "data");
        // 20 threads of 500 states give ids 1000 to 10999, with a choice at every 25th state of a
        // thread.
        storyBytes = bench::writeStory(root / "assets", 20, 500, 25);
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
    }
    ~World() { fs::remove_all(root); }
};

World& world() {
    static World w;
    return w;
}

void BM_StoryLoadAndInit(benchmark::State& state) {
    World& w = world();
    const platform::ScopedPlatform scope{w.services};  // whichever benchmark ran before
    for (auto _ : state) {
        core::gameContext gc(w.canvas);
        gc.Load();
        gc.init();
        benchmark::DoNotOptimize(gc.Threads().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.storyBytes));
}
BENCHMARK(BM_StoryLoadAndInit)->Unit(benchmark::kMillisecond);

// The first thing a fresh process does with the story: the game's load, then the bare parse of the
// same files. Prints both in nanoseconds.
int coldLoad(const fs::path& root) {
    platform::SimulatedClock clock{platform::DateTime::fromLocal(2024, 3, 15, 12)};
    platform::SeededRandom random{1};
    platform::FolderResources resources{root / "assets"};
    platform::FixedDevice device{"bench-device", root / "cold-data"};
    fs::create_directories(root / "cold-data");
    platform::Platform services{&clock, &random, &resources, &device};
    platform::ScopedPlatform scope{services};
    platform::Log::setSink([](platform::LogLevel, std::string_view) {});
    scene::Canvas canvas{services};
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    {
        core::gameContext gc(canvas);
        gc.Load();
        gc.init();
        benchmark::DoNotOptimize(gc.Threads().size());
    }
    const auto t1 = Clock::now();
    std::vector<std::string> texts;
    for (const auto& name : resources.list("story")) texts.push_back(resources.text(name)->text);
    const auto t2 = Clock::now();
    for (const auto& t : texts) {
        rapidjson::Document doc;
        doc.Parse(t.data(), t.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    const auto t3 = Clock::now();
    const auto ns = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()); };
    std::printf("%lld %lld\n", ns(t1 - t0), ns(t3 - t2));
    return 0;
}

constexpr std::string_view ColdLoadFlag = "--cold-load=";

// Each iteration starts this program afresh for coldLoad; the time is the cold load's, and the bare
// parse of the same process and the ratio of the two stand beside it.
void BM_StoryColdLoadInAFreshProcess(benchmark::State& state) {
    World& w = world();
    double loadSeconds = 0, parseSeconds = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string flag = std::string(ColdLoadFlag) + w.root.string();
        char* argv[] = {self.data(), flag.data(), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        long long load = 0, parse = 0;
        if (std::sscanf(text.c_str(), "%lld %lld", &load, &parse) != 2) {
            state.SkipWithError("the fresh process printed no figures");
            return;
        }
        state.SetIterationTime(static_cast<double>(load) / 1e9);
        loadSeconds += static_cast<double>(load) / 1e9;
        parseSeconds += static_cast<double>(parse) / 1e9;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["bare_parse_ms"] = parseSeconds / n * 1e3;
    state.counters["load_per_parse"] = parseSeconds > 0 ? loadSeconds / parseSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.storyBytes));
}
BENCHMARK(BM_StoryColdLoadInAFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StoryBareParse(benchmark::State& state) {
    World& w = world();
    const platform::ScopedPlatform scope{w.services};  // whichever benchmark ran before
    std::vector<std::string> texts;
    for (const auto& name : w.resources.list("story")) texts.push_back(w.resources.text(name)->text);
    // RapidJSON itself, as the game would call it with no checks of its own around the parse.
    for (auto _ : state)
        for (const auto& t : texts) {
            rapidjson::Document doc;
            doc.Parse(t.data(), t.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.storyBytes));
}
BENCHMARK(BM_StoryBareParse)->Unit(benchmark::kMillisecond);

// One pass walks each thread to its first choice: 20 x 25 states, each saving the statistics file.
void BM_NavigationPass(benchmark::State& state) {
    World& w = world();
    const platform::ScopedPlatform scope{w.services};  // whichever benchmark ran before
    for (auto _ : state) {
        state.PauseTiming();
        auto gc = std::make_unique<core::gameContext>(w.canvas);
        gc->Load();
        gc->init();
        core::eventQueue eq(&w.canvas);
        state.ResumeTiming();
        gc->startGame(eq);
        benchmark::DoNotOptimize(eq.Queue().size());
    }
}
BENCHMARK(BM_NavigationPass)->Unit(benchmark::kMillisecond);

void BM_PopEventFromThousand(benchmark::State& state) {
    World& w = world();
    const platform::ScopedPlatform scope{w.services};  // whichever benchmark ran before
    driver::CsGlobals::processedThreads.clear();
    core::eventQueue eq(&w.canvas);
    for (int i = 0; i < 1000; ++i)
        eq.addEventState(core::eventState("Сообщение номер " + std::to_string(i), i % 20, 1));
    w.clock.advance(10);
    for (auto _ : state) {
        auto ev = eq.popEvent();
        eq.addEventState(std::move(*ev));
    }
}
BENCHMARK(BM_PopEventFromThousand);

void BM_StatisticsSaveTrackOf5000(benchmark::State& state) {
    World& w = world();
    const platform::ScopedPlatform scope{w.services};  // whichever benchmark ran before
    core::gameContext gc(w.canvas);
    gc.Load();
    for (int32_t i = 0; i < 5000; ++i) gc.Stat().addStateID(1000 + i);
    for (auto _ : state) gc.Stat().saveStatistic();
}
BENCHMARK(BM_StatisticsSaveTrackOf5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (const std::string_view a = argv[i]; a.starts_with(ColdLoadFlag)) return coldLoad(fs::path(a.substr(ColdLoadFlag.size())));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
