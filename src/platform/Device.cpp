#include "platform/Device.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace parlevo::platform {
namespace fs = std::filesystem;
namespace {

// An empty HOME counts as unset; the user database is asked next.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    throw std::runtime_error("cannot find the home folder: HOME is not set");
}

std::string randomId() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device entropy;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    for (int i = 0; i < 32; ++i) id.push_back(digits[digit(entropy)]);
    return id;
}

// The installation's identifier: the machine's, else one made once and kept in the data folder.
std::string findUniqueId(const fs::path& folder, const fs::path& machineId) {
    try {
        if (const auto machine = files::read(machineId)) {
            const std::string_view id = text::trim(*machine);
            if (!id.empty()) return std::string(id);
        }
    } catch (const std::runtime_error&) {
        // Unreadable: fall back to our own identifier.
    }
    const fs::path kept = folder / "device-id";
    try {
        if (const auto stored = files::read(kept)) {
            const std::string_view id = text::trim(*stored);
            if (!id.empty()) return std::string(id);
        }
    } catch (const std::runtime_error& e) {
        // Kept for whoever looks, as any unreadable file of the game; a new identifier takes its place.
        const fs::path aside = files::moveAside(kept, SystemClock().now());
        Log::warning(std::string(e.what()) + "; moved aside to " + aside.string() + ", a new identifier is made");
    }
    const std::string id = randomId();
    files::writeAtomic(kept, id + "\n");
    return id;
}

}  // namespace

DesktopDevice::DesktopDevice(fs::path dataFolder, const fs::path& machineId)
    : folder_(dataFolder.empty() ? defaultDataFolder() : std::move(dataFolder)) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw std::runtime_error("cannot create the data folder " + folder_.string() + ": " + ec.message());
    id_ = findUniqueId(folder_, machineId);
}

fs::path DesktopDevice::defaultDataFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "parlevo";
    return fs::path(homeFolder()) / ".local" / "share" / "parlevo";
}

}  // namespace parlevo::platform
