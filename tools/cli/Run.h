#pragma once
// `parlevo-cli run`: plays a story on the simulated clock with the real engine, driver, screen
// models and files, following a script of player actions, and prints what happens as JSON lines.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/DateTime.h"

namespace parlevo::cli {

struct RunOptions {
    std::filesystem::path assets;
    std::filesystem::path data;
    std::optional<platform::DateTime> start;
    std::string server;  // base address of the statistics server; empty: requests fail at once
    uint64_t seed = 1;
    std::string script;  // file name, "-" or empty for stdin
};

// Returns 0 when the script ran to its end, 1 when a command failed (after printing
// {"event":"failed",...}); throws for a story or files that cannot be used.
int runScript(const RunOptions& options, std::istream& script, std::ostream& out);

}  // namespace parlevo::cli
