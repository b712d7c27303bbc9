/*
 * Builds the simulated services, temporary folders and time zone changes that tests hold as
 * objects, and undoes each in a destructor.
 */
#include "support/TestPlatform.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace parlevo::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates parallel test programs, the counter separates folders within one.
    path_ = fs::temp_directory_path() /
            ("parlevo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path sourceDir() {
    // The environment wins over the path compiled in.
    if (const char* env = std::getenv("PARLEVO_SOURCE_DIR")) return env;
    return PARLEVO_SOURCE_DIR;
}

fs::path fixture(const std::string& relative) { return sourceDir() / "tests" / "fixtures" / relative; }

// Members are built in declaration order: data before device, which needs its path, and scope_
// last, once services is filled.
TestPlatform::TestPlatform(fs::path resourceRoot, platform::DateTime start, std::string deviceId)
    : clock(start),
      device(std::move(deviceId), data.path()),
      resources(std::move(resourceRoot)),
      services{&clock,     &random,        &resources, &device, &scheduler, &frameLoop,
               &http,      &notifications, &alerts,    &audio,  &vibration, &browser},
      scope_(services) {
    // Voice playback advances only with frames.
    frameLoop.addFrameCallback([this](double delta) { audio.player.advance(delta); },
                               [this] { return audio.player.isPlaying(); });
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    // An unset TZ differs from an empty one, so it is remembered separately.
    hadPrevious_ = old != nullptr;
    if (old) previous_ = old;
    ::setenv("TZ", tz, 1);
    platform::DateTime::refreshTimeZone();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadPrevious_)
        ::setenv("TZ", previous_.c_str(), 1);
    else
        ::unsetenv("TZ");
    platform::DateTime::refreshTimeZone();
}

}  // namespace parlevo::testing
