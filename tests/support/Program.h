#pragma once
// Runs a program as a child process with a deadline: what it prints and how it ended.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace parlevo::testing {

struct Finished {
    bool inTime = false;  // ended by itself before the deadline; otherwise it was killed
    int status = 0;       // as waitpid gives it
    std::string output;   // stdout and stderr together
    int exitCode() const;  // -1 unless it exited
};

// Starts `argv` with `input` on its stdin and `environment` added to (or replacing in) this
// process's environment, and waits for it to end, at most until `deadline`, then kills it.
Finished runProgram(const std::vector<std::string>& argv, const std::string& input,
                    std::chrono::milliseconds deadline,
                    const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace parlevo::testing
