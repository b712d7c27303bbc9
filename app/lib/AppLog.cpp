/*
 * Puts its own sink into the process-wide log for as long as an AppLog lives and sends each line
 * to stderr, to a file or to both, by level. The constructor rotates and opens the file first and
 * installs the sink last; the destructor restores the earlier sink, then closes the file. Both
 * work on one heap-allocated State. A file that cannot be opened leaves the stderr part working.
 */
#include "AppLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace parlevo::app {

namespace fs = std::filesystem;
using platform::LogLevel;

namespace {
// 2u << 20 is 2,097,152 bytes. The size is checked once, at start, so a long run can exceed it.
constexpr std::uintmax_t MaxBytes = 2u << 20;

const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
// The log file for appending, or null. Whatever else stands in its place (a FIFO, which would hold
// the open until somebody reads it, a device) is moved aside first; what is opened is checked too.
std::FILE* openLog(const fs::path& path) {
    try {
        // These messages go straight to stderr because the sink is not installed yet.
        if (const auto aside = platform::files::setAsideUnlessRegular(path, platform::SystemClock().now()))
            std::fprintf(stderr, "[warning] %s is not a regular file; moved aside to %s\n", path.c_str(), aside->c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[warning] %s\n", e.what());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat info {};
    // After fdopen succeeds, fclose closes the descriptor too; in each failing case it is closed
    // by hand.
    std::FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "a") : nullptr;
    if (!file) ::close(fd);
    return file;
}

}  // namespace

struct AppLog::State {
    std::FILE* file = nullptr;
    bool verbose = false;
    platform::Log::Sink previous;
};

AppLog::AppLog(const fs::path& dataFolder, bool verbose) : state_(std::make_unique<State>()) {
    state_->verbose = verbose;
    if (!dataFolder.empty()) {
        const fs::path path = dataFolder / "parlevo.log";
        std::error_code ec;
        // On failure file_size returns the largest value, which also exceeds MaxBytes, hence the
        // test of ec.
        if (fs::file_size(path, ec) > MaxBytes && !ec) fs::rename(path, dataFolder / "parlevo.log.1", ec);
        state_->file = openLog(path);
    }
    State* s = state_.get();
    state_->previous = platform::Log::setSink([s](LogLevel level, std::string_view line) {
        // Without verbose, an Info line reaches the file alone.
        if (s->verbose || level >= LogLevel::Warning)
            std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
        if (s->file && level >= LogLevel::Info) {
            char stamp[32];
            const std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
            std::fprintf(s->file, "%s [%s] %.*s\n", stamp, levelName(level), static_cast<int>(line.size()), line.data());
            std::fflush(s->file);
        }
    });
}

AppLog::~AppLog() {
    // The sink holds a raw pointer to State, so it goes before the file and State do.
    platform::Log::setSink(state_->previous);
    if (state_->file) std::fclose(state_->file);
}

}  // namespace parlevo::app
