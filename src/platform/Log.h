#pragma once
// The diagnostic log: one line per call. Never shown to the player.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::platform {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void debug(std::string_view line) { write(LogLevel::Debug, line); }
    static void info(std::string_view line) { write(LogLevel::Info, line); }
    static void warning(std::string_view line) { write(LogLevel::Warning, line); }
    static void error(std::string_view line) { write(LogLevel::Error, line); }
    static void write(LogLevel level, std::string_view line);

    // Lines below this level are dropped by the default sink (stderr).
    static void setStderrLevel(LogLevel level);
    // Replaces where lines go; returns the previous sink. An empty sink restores stderr.
    static Sink setSink(Sink sink);
};

// Collects every line written while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;

private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

}  // namespace parlevo::platform
