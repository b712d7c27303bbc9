/*
 * Builds the surroundings a test needs and takes them down again through destructors: a temporary
 * folder, a set of simulated services and a time zone. TestPlatform ties its members together by
 * pointers to each other, so the order in which the header declares them is part of how it works.
 */
#include "support/TestPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/Files.h"

namespace parlevo::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The pid keeps test processes apart and the counter keeps the folders of one process apart. A
    // folder left by an earlier process with the same pid is removed first.
    path_ = fs::temp_directory_path() /
            ("parlevo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

const std::vector<SpecialFile>& specialFiles() {
    static const std::vector<SpecialFile> kinds = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a link to /dev/urandom", [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); }},
        {"a FIFO", [](const fs::path& at) {
             if (::mkfifo(at.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + at.string() + " failed");
         }},
        {"a file past the largest read", [](const fs::path& at) {
             { std::ofstream(at, std::ios::binary) << "x"; }
             // Growing the file by resizing writes no data, so one byte past the limit costs
             // hardly any disk space.
             fs::resize_file(at, platform::files::MaxReadSize + 1);
         }, true},
    };
    return kinds;
}

size_t setAsideCount(const fs::path& folder, const std::string& name) {
    size_t count = 0;
    for (const auto& e : fs::directory_iterator(folder)) count += e.path().filename().string().starts_with(name + ".unreadable-");
    return count;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for a failed removal, which in a destructor
    // would end the test program.
    fs::remove_all(path_, ec);
}

fs::path sourceDir() {
    if (const char* env = std::getenv("PARLEVO_SOURCE_DIR")) return env;
    return PARLEVO_SOURCE_DIR;
}

fs::path fixture(const std::string& relative) { return sourceDir() / "tests" / "fixtures" / relative; }

TestPlatform::TestPlatform(fs::path resourceRoot, platform::DateTime start, std::string deviceId)
    : clock(start),
      device(std::move(deviceId), data.path()),
      resources(std::move(resourceRoot)),
      services{&clock,     &random,        &resources, &device, &scheduler, &frameLoop,
               &http,      &notifications, &alerts,    &audio,  &vibration, &browser},
      scope_(services) {
    // Frames drive the voice player: each frame's delta advances it, and the second callback tells
    // whether it is playing.
    frameLoop.addFrameCallback([this](double delta) { audio.player.advance(delta); },
                               [this] { return audio.player.isPlaying(); });
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadPrevious_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    if (old) previous_ = old;
    ::setenv("TZ", tz, 1);
    platform::DateTime::refreshTimeZone();
}

ScopedTimeZone::~ScopedTimeZone() {
    // An unset TZ and an empty one are different settings, hence the separate flag.
    if (hadPrevious_)
        ::setenv("TZ", previous_.c_str(), 1);
    else
        ::unsetenv("TZ");
    platform::DateTime::refreshTimeZone();
}

}  // namespace parlevo::testing
