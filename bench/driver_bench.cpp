// The progress file with a long history (10 dialogs, 20 000 messages, 500 queued events): save and
// load, next to the floor of the same bytes (AES-256-CBC, Base64, an atomic write) measured in the
// same run; and the per-frame cost of the driver while nothing is due.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "platform/cryptor.h"
#include "persistence/progressSaving.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "platform/Simulated.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "driver/StoreRecord.h"

namespace fs = std::filesystem;
using namespace parlevo;
using driver::CsGlobals;

namespace {

// The driver's store, lent to every save and load here.
driver::StoreRecord store;

fs::path sourceAssets() { return fs::path(PARLEVO_SOURCE_DIR) / "tests" / "fixtures" / "story"; }

// Member order matters: the clock, scheduler and resources must exist before the services that
// take them, and `services` before the scope and canvas that use it. Destruction runs the other
// way round, so the canvas goes first.
struct Rig {
    // The process id keeps two benchmark runs at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("parlevo-bench-driver-" + std::to_string(::getpid()));
    platform::SimulatedClock clock{platform::DateTime::fromLocal(2024, 3, 15, 12)};
    platform::SeededRandom random{1};
    platform::FolderResources resources{sourceAssets()};
    platform::FixedDevice device{"bench-device", root};
    platform::Scheduler scheduler;
    platform::OfflineHttp http;
    platform::FrameLoop frameLoop{scheduler, &http};
    platform::SimulatedNotifications notifications{clock};
    platform::SimulatedAlerts alerts;
    platform::SimulatedAudio audio{resources};
    platform::SimulatedVibration vibration;
    platform::SimulatedBrowser browser;
    platform::SimulatedTime time{clock, frameLoop};
    platform::Platform services{&clock, &random, &resources, &device, &scheduler, &frameLoop,
                                &http,  &notifications, &alerts, &audio, &vibration, &browser};
    platform::ScopedPlatform scope{services};
    scene::Canvas canvas{services};

    Rig() {
        // Process ids get reused, so a folder left by a run that was cut short is emptied first.
        fs::remove_all(root);
        fs::create_directories(root);
        // Swallows log lines, so that printing them does not enter the timings.
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
    }
    ~Rig() { fs::remove_all(root); }
};

// Built on first use and then shared by the benchmarks in this process, so clock changes and files
// left by one are still there for the next.
Rig& rig() {
    static Rig r;
    return r;
}

// A store and a queue as a long game leaves them.
struct LongGame {
    core::gameContext gc{rig().canvas};
    core::eventQueue eq{&rig().canvas};
    driver::TypingInfo typing;

    // The story is loaded first, then the static dialog data is reset and filled, so the history
    // holds just what the loops below add.
    LongGame() {
        gc.Load();
        gc.init();
        CsGlobals::resetCsGlobals();
        CsGlobals::TwoWeeksPast = true;
        const auto now = rig().clock.now();
        for (int d = 0; d < 10; ++d) {
            CsGlobals::allDialogs.push_back(d + 1);
            for (int m = 0; m < 2000; ++m) {
                // Every third message carries the "$p$" prefix: m = 0, 3, 6 and so on, 667 of the
                // 2000 in a dialog.
                CsGlobals::allMessage[d + 1].push_back((m % 3 ? "Сообщение номер " : "$p$Ответ номер ") + std::to_string(m));
                // Messages are 30 seconds apart and run forward from the clock's present: the
                // last, m = 1999, lies 59970 seconds after it.
                CsGlobals::allTime[d + 1].push_back(now.addSeconds(m * 30));
            }
            CsGlobals::lastSeen[d + 1] = now;
            CsGlobals::unreadMessage[d + 1] = d;
        }
        // Events of every thread of the story, so the file fits it and loads.
        const auto threads = static_cast<int32_t>(gc.Threads().size());
        // The remainder spreads the events evenly over the thread indexes. The story must hold at
        // least one thread, or this divides by zero.
        for (int e = 0; e < 500; ++e)
            eq.addEventState(core::eventState("Событие номер " + std::to_string(e), e % threads, 1));
    }
    // The history lives in static members and would outlast this object, weighing on the benchmark
    // that runs next.
    ~LongGame() { CsGlobals::resetCsGlobals(); }
};

void BM_ProgressSave(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    LongGame g;
    persistence::progressSaving ps;
    for (auto _ : state) ps.save(store, g.eq, g.gc, g.typing, "Progress", {});
    state.counters["bytes"] = static_cast<double>(fs::file_size(persistence::progressSaving::fileFor("Progress")));
}
BENCHMARK(BM_ProgressSave)->Unit(benchmark::kMillisecond);

void BM_ProgressLoad(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    LongGame g;
    persistence::progressSaving saver;
    saver.save(store, g.eq, g.gc, g.typing, "Progress", {});
    for (auto _ : state) {
        persistence::progressSaving ps;
        const bool loaded = ps.load(store, g.eq, g.gc, g.typing);
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        if (!loaded) state.SkipWithError("the progress file did not load");
        CsGlobals::names.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProgressLoad)->Unit(benchmark::kMillisecond);

// The floor of the load: the same file read, its Base64 decoded, decrypted and parsed, nothing kept.
void BM_FloorProgressLoad(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    LongGame g;
    persistence::progressSaving saver;
    saver.save(store, g.eq, g.gc, g.typing, "Progress", {});
    const fs::path file = persistence::progressSaving::fileFor("Progress");
    for (auto _ : state) {
        const auto content = platform::files::read(file);
        const std::string json = platform::cryptor::decode(platform::text::stripBom(*content));
        platform::json::Document doc(json, "bench");
        benchmark::DoNotOptimize(doc.root().isObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_FloorProgressLoad)->Unit(benchmark::kMillisecond);

// The floor: what the same bytes cost in the cipher, the text encoding and the file system alone.
struct Floor {
    std::string json;
    platform::crypto::Bytes key = platform::crypto::Bytes(32, 7), iv = platform::crypto::Bytes(16, 9);
    Floor() {
        LongGame g;
        persistence::progressSaving ps;
        ps.saveCore(g.gc);
        ps.saveStore(driver::StoreRecord());
        ps.saveQueue(g.eq);
        json = ps.toJson();
    }
};

// Built once, on the first call. The benchmarks below make that call before their loops, so the
// building is not timed.
Floor& floorData() {
    static Floor f;
    return f;
}

void BM_FloorAes256Cbc(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    const auto bytes = platform::crypto::bytesOf(floorData().json);
    for (auto _ : state) benchmark::DoNotOptimize(platform::crypto::aes256CbcEncrypt(bytes, floorData().key, floorData().iv));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FloorAes256Cbc)->Unit(benchmark::kMillisecond);

void BM_FloorBase64(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    const auto bytes = platform::crypto::aes256CbcEncrypt(platform::crypto::bytesOf(floorData().json), floorData().key,
                                                          floorData().iv);
    for (auto _ : state) benchmark::DoNotOptimize(platform::crypto::base64Encode(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FloorBase64)->Unit(benchmark::kMillisecond);

void BM_FloorAtomicWrite(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    const std::string text = platform::cryptor::encrypt(floorData().json);
    for (auto _ : state) platform::files::writeAtomic(rig().root / "floor.json", text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FloorAtomicWrite)->Unit(benchmark::kMillisecond);

void BM_FloorJsonText(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    LongGame g;
    persistence::progressSaving ps;
    ps.saveCore(g.gc);
    ps.saveStore(driver::StoreRecord());
    ps.saveQueue(g.eq);
    for (auto _ : state) benchmark::DoNotOptimize(ps.toJson());
}
BENCHMARK(BM_FloorJsonText)->Unit(benchmark::kMillisecond);

// One frame of the running game while it waits for the player: typing, indicator, tasks.
void BM_DriverFrameWhileNothingIsDue(benchmark::State& state) {
    const platform::ScopedPlatform scope{rig().services};  // whichever benchmark ran before
    Rig& r = rig();
    CsGlobals::resetCsGlobals();
    fs::remove(r.root / "Progress.json");
    chat::InitDialogue bubbles(r.canvas);
    chat::Controller_Dialog dialogue(r.canvas, bubbles);
    chat::InitListOfDialog list(r.canvas);
    driver::mainComposition driver(r.canvas);
    driver.start();
    r.time.runUntil([] { return !CsGlobals::allCurrentChoices.empty(); }, 3600);
    for (auto _ : state) r.frameLoop.frame(platform::FrameLoop::FrameSeconds);
    CsGlobals::resetCsGlobals();
}
BENCHMARK(BM_DriverFrameWhileNothingIsDue);

}  // namespace
