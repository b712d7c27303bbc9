/*
 * Builds one set of platform services per process and installs it on the first call to harness();
 * later calls return the same object. Its resources and data folder therefore carry over from one
 * input to the next. A target that needs a fresh start replaces texts and calls clearData()
 * itself.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include "platform/Log.h"

namespace parlevo::fuzz {
namespace fs = std::filesystem;

std::optional<platform::TextResource> MemoryResources::text(std::string_view name) const {
    const auto it = texts.find(std::string(name));
    if (it == texts.end()) return std::nullopt;
    return platform::TextResource{it->first, it->first + ".json", it->second};
}

std::vector<std::string> MemoryResources::list(std::string_view folder) const {
    std::vector<std::string> out;
    // The added slash makes "story" match "story/00" but not "storyline/00".
    const std::string prefix = std::string(folder) + "/";
    for (const auto& [name, text] : texts)
        if (name.starts_with(prefix)) out.push_back(name);
    return out;
}

namespace {
fs::path scratch() {
    // Shared memory where there is some: the statistics file is written with fsync on every state.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path p = base / ("parlevo-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}
}  // namespace

// Members initialise in declaration order, so data is ready before device uses it. services holds
// pointers into this object, which must stay at its address.
Harness::Harness()
    : clock(platform::DateTime::fromUnixSeconds(1'710'504'000)),
      data(scratch()),
      device("fuzz-device", data),
      services{&clock, &random, &resources, &device} {}

void Harness::clearData() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data, ec)) fs::remove_all(e.path(), ec);
}

Harness& harness() {
    // Left undeleted because the exit handler still reads the folder path through harness().
    static Harness* h = [] {
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        auto* made = new Harness();
        platform::install(&made->services);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(harness().data, ec);
        });
        return made;
    }();
    return *h;
}

}  // namespace parlevo::fuzz
