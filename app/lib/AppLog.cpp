/*
 * Sends log lines to stderr and to a file through a sink that the constructor puts in place and
 * the destructor takes out. The sink and the object share one heap-allocated State, which the sink
 * reaches by raw pointer. The level of a line decides where it goes, and file lines are flushed
 * one by one.
 */
#include "AppLog.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/Log.h"

namespace parlevo::app {

namespace fs = std::filesystem;
using platform::LogLevel;

namespace {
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
}  // namespace

struct AppLog::State {
    std::ofstream file;
    bool verbose = false;
    platform::Log::Sink previous;
};

AppLog::AppLog(const fs::path& dataFolder, bool verbose) : state_(std::make_unique<State>()) {
    state_->verbose = verbose;
    if (!dataFolder.empty()) {
        const fs::path path = dataFolder / "parlevo.log";
        std::error_code ec;
        // On an error, such as no file yet, file_size() returns the largest uintmax_t, so the size
        // test alone would pass; !ec stops the rename.
        if (fs::file_size(path, ec) > MaxBytes && !ec) fs::rename(path, dataFolder / "parlevo.log.1", ec);
        state_->file.open(path, std::ios::app);
    }
    State* s = state_.get();
    state_->previous = platform::Log::setSink([s](LogLevel level, std::string_view line) {
        if (s->verbose || level >= LogLevel::Warning)
            std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
        if (s->file && level >= LogLevel::Info) {
            char stamp[32];
            const std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
            s->file << stamp << " [" << levelName(level) << "] " << line << '\n';
            s->file.flush();
        }
    });
}

AppLog::~AppLog() {
    // Must come before state_ is freed, since the sink holds a raw pointer to it.
    platform::Log::setSink(state_->previous);
}

}  // namespace parlevo::app
