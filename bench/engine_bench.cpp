// Loading, navigation, the event queue and the statistics file, on a generated story of
// 20 threads x 500 states. The loader's bytes per second stand next to the bare parse of the same bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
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

struct World {
    fs::path root = fs::temp_directory_path() / ("parlevo-bench-" + std::to_string(::getpid()));
    size_t storyBytes = 0;
    platform::SimulatedClock clock{platform::DateTime::fromLocal(2024, 3, 15, 12)};
    platform::SeededRandom random{1};
    platform::FolderResources resources{root / "assets"};
    platform::FixedDevice device{"bench-device", root / "data"};
    platform::Platform services{&clock, &random, &resources, &device};
    platform::ScopedPlatform scope{services};
    scene::Canvas canvas{services};

    World() {
        fs::remove_all(root);
        fs::create_directories(root / "data");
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

BENCHMARK_MAIN();
