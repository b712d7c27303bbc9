/*
 * Sends log lines to a replaceable sink or, when none is set, to stderr filtered by level. The
 * sink and the level are shared by the whole process. A capture swaps its own sink in and puts the
 * former one back when destroyed.
 */
#include "platform/Log.h"

#include <cstdio>
#include <string>

#include "platform/Text.h"

namespace parlevo::platform {
namespace {

LogLevel stderrLevel = LogLevel::Debug;
Log::Sink sink;

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "";
}

}  // namespace

void Log::write(LogLevel level, std::string_view line) {
    // Texts from outside (a server reply, a story line) may carry stray bytes; the log stays UTF-8.
    if (!text::isValidUtf8(line)) {
        // The recursion ends after one step because the copy passes the check, so toValidUtf8 must
        // return text that isValidUtf8 accepts.
        const std::string valid = text::toValidUtf8(line);
        write(level, valid);
        return;
    }
    if (sink) {
        sink(level, line);
        return;
    }
    // The level filter comes after the sink, so a sink gets Debug lines even when stderrLevel is
    // Error.
    if (level < stderrLevel) return;
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
}

void Log::setStderrLevel(LogLevel level) { stderrLevel = level; }

Log::Sink Log::setSink(Sink s) {
    Sink old = std::move(sink);
    sink = std::move(s);
    return old;
}

LogCapture::LogCapture() {
    previous_ = Log::setSink([this](LogLevel, std::string_view line) { lines_.emplace_back(line); });
}

// Nested captures must end in reverse order, since each puts back the sink it found.
LogCapture::~LogCapture() { Log::setSink(std::move(previous_)); }

bool LogCapture::contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace parlevo::platform
