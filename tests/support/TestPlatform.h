#pragma once
// Simulated platform services for tests: a clock that moves only when told, a seeded random
// source, a device with a fresh data folder, resources over a chosen folder, a scheduler and frame
// loop on the simulated clock, no network, and recorders for the phone's services.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Simulated.h"

namespace parlevo::testing {

// A folder that exists while the object lives.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The source tree, for fixtures.
std::filesystem::path sourceDir();
std::filesystem::path fixture(const std::string& relative);

// Installs simulated services for its lifetime.
class TestPlatform {
public:
    // Resources default to tests/fixtures/story; the clock starts at the given local time.
    explicit TestPlatform(std::filesystem::path resources = fixture("story"),
                          platform::DateTime start = platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0),
                          std::string deviceId = "test-device");

    platform::SimulatedClock clock;
    platform::SeededRandom random{42};
    TempDir data;
    platform::FixedDevice device;
    platform::FolderResources resources;
    platform::Scheduler scheduler;
    platform::OfflineHttp http;  // useHttp() swaps in a real client for a test server
    platform::FrameLoop frameLoop{scheduler, &http};
    platform::SimulatedNotifications notifications{clock};
    platform::SimulatedAlerts alerts;
    platform::SimulatedAudio audio{resources};  // the voice player moves with the frames
    platform::SimulatedVibration vibration;
    platform::SimulatedBrowser browser;
    platform::SimulatedTime time{clock, frameLoop};
    platform::Platform services;

    // Installs another HTTP client and lets the frame loop poll it.
    void useHttp(platform::Http& client) {
        services.http = &client;
        frameLoop.setHttp(&client);
    }

private:
    platform::ScopedPlatform scope_;
};

// What a hostile hand may leave where the game keeps a file: each is made at a path by `make`.
struct SpecialFile {
    const char* name;
    void (*make)(const std::filesystem::path& at);
    // A regular file, only too large to read: what the game merely writes to may stay.
    bool regular = false;
};
// A link to /dev/zero, a link to /dev/urandom, a FIFO nobody writes to, and a (sparse) regular file
// past the largest the game reads.
const std::vector<SpecialFile>& specialFiles();
// How many files of the folder are `name` moved aside ("NAME.unreadable-...").
size_t setAsideCount(const std::filesystem::path& folder, const std::string& name);

// Sets TZ for its lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();

private:
    std::string previous_;
    bool hadPrevious_;
};

}  // namespace parlevo::testing
