/*
 * Starts a program with posix_spawn, writes its input into one pipe and gathers stdout and stderr
 * from another until it ends or the deadline passes. The order of steps matters: the parent's
 * copies of the child's pipe ends are closed before any reading, the input is written and closed
 * before the wait, and the child is reaped before the rest of its output is drained. A pidfd lets
 * a single poll call watch both the end of the process and its output.
 */
#include "support/Program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace parlevo::testing {

int Finished::exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Finished runProgram(const std::vector<std::string>& argv, const std::string& input, std::chrono::milliseconds deadline,
                    const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" belongs to the comparison: a name PATH replaces "PATH=..." but leaves
        // "PATHS=..." alone.
        for (const auto& [name, value] : environment) replaced = replaced || entry.starts_with(name + "=");
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    // These pointers lead into the strings of `env`, so it must not grow or change from here until
    // the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);

    int in[2], out[2];
    // With O_CLOEXEC the child keeps just the copies made on 0, 1 and 2. If it inherited the write
    // end of its own stdin, it would never see the end of its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + args[0] + ": " + std::strerror(rc));

    // The input is small: it fits the pipe, so writing it all cannot wait on the child.
    for (size_t at = 0; at < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    ::close(in[1]);

    Finished f;
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) throw std::runtime_error("pidfd_open failed");
    const auto read = [&f, fd = out[0]] {
        char chunk[4096];
        ssize_t n;
        do n = ::read(fd, chunk, sizeof chunk);
        while (n < 0 && errno == EINTR);
        if (n > 0) f.output.append(chunk, static_cast<size_t>(n));
        return n > 0;
    };
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool outputOpen = true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // poll skips a negative descriptor. Once the output has ended, its closed pipe would
        // otherwise report a hang-up on each turn and keep the loop spinning.
        pollfd p[2] = {{exited, POLLIN, 0}, {outputOpen ? out[0] : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (p[1].revents != 0 && !read()) outputOpen = false;
        if (p[0].revents != 0) {
            f.inTime = true;
            break;
        }
    }
    // Also reached when poll itself fails. The child has not been reaped yet, so its pid cannot
    // have passed to another process.
    if (!f.inTime) ::kill(pid, SIGKILL);
    while (::waitpid(pid, &f.status, 0) < 0 && errno == EINTR) {
    }
    // What it wrote before it ended; a descendant that keeps the pipe open is not waited for.
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    while (outputOpen && read()) {
    }
    ::close(out[0]);
    ::close(exited);
    return f;
}

}  // namespace parlevo::testing
