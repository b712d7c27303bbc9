#pragma once
// Kill tests: a child process runs some work and reports through a pipe; it is killed with SIGKILL
// after a pause, and the parent gets its exit status and every byte it wrote before the kill.
#include <chrono>
#include <functional>
#include <string>

namespace parlevo::testing {

struct KilledChild {
    int status = 0;       // as waitpid gives it
    std::string written;  // what the child wrote to its descriptor, in full
    bool killed() const;  // ended by the SIGKILL, not by itself
    bool exitedCleanly() const;
};

// Forks; the child runs `body` with the write end of a pipe (and exits 0 if it returns), the parent
// waits `pause`, kills it and reads the pipe to its end. Throws std::runtime_error when a system
// call fails.
KilledChild runAndKill(const std::function<void(int fd)>& body, std::chrono::microseconds pause);

}  // namespace parlevo::testing
