/*
 * Forks a child around a pipe, kills it, reaps it and only then drains the pipe, so status and
 * bytes both belong to a finished process.
 */
#include "support/KilledChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace parlevo::testing {

bool KilledChild::killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

bool KilledChild::exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

KilledChild runAndKill(const std::function<void(int fd)>& body, std::chrono::microseconds pause) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeEnds[0]);
        body(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::this_thread::sleep_for(pause);
    // A child that has already exited stays unreaped until waitpid, so kill still succeeds and the
    // status shows its own exit.
    if (::kill(child, SIGKILL) != 0) throw std::runtime_error("kill failed");
    KilledChild r;
    if (::waitpid(child, &r.status, 0) != child) throw std::runtime_error("waitpid failed");
    char chunk[4096];
    // Zero means end of data, which comes only because the parent closed its own write end
    // earlier.
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("read failed");
        r.written.append(chunk, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    return r;
}

}  // namespace parlevo::testing
