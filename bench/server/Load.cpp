/*
 * Drives an HTTP server on the local machine with many clients at once and reports how many
 * answers came and how fast. Each client thread owns one connection and sends its next request
 * only when the last answer is complete, so load is set by the number of clients. A run has a
 * warm-up and then a measured window; threads collect their own figures, which are merged and
 * sorted once all have ended. A failed exchange drops its connection, and the next one opens
 * another.
 */
#include "Load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace parlevo::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Header names ignore case, so they are compared in lower case. Only ASCII letters change,
// whatever the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Returns a view into the argument's characters, which must outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

Connection::~Connection() { close(); }

// Can be called repeatedly. Dropping the buffer matters as much as the socket: leftover bytes
// would be read as the start of the next answer.
void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

// Expects no open socket, since `fd_` is overwritten.
bool Connection::connect(std::string& error) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Turns off the grouping of small packets, whose delay would otherwise show up in the
    // latencies.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A server that stops answering ends the exchange instead of hanging the run.
    const timeval timeout{15, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The text is made before close(), which may change errno.
        error = std::string("connect: ") + std::strerror(errno);
        close();
        return false;
    }
    return true;
}

// Sends one request and reads one whole answer, connecting first if needed. Each failure path
// returns with `error` set and the socket closed, and nothing is retried, so a kept-alive
// connection the server has dropped counts as one failure.
Connection::Answer Connection::exchange(std::string_view request) {
    Answer answer;
    if (fd_ < 0 && !connect(answer.error)) return answer;
    for (size_t sent = 0; sent < request.size();) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a signal that would end the process.
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            answer.error = std::string("send: ") + (n == 0 ? "nothing sent" : std::strerror(errno));
            close();
            return answer;
        }
        sent += static_cast<size_t>(n);
    }
    // Reads until `want` bytes are buffered; false on close, error or time-out.
    auto fill = [&](size_t want) {
        char chunk[8192];
        while (buffer_.size() < want) {
            // May bring in more than was asked for; the surplus stays in the buffer, as when
            // headers and body arrive together.
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                answer.error = n == 0 ? "connection closed before the answer was complete"
                                      : std::string("recv: ") + std::strerror(errno);
                return false;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        return true;
    };
    size_t headerEnd = std::string::npos;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > 64 * 1024) {
            answer.error = "answer headers longer than 64 KiB";
            close();
            return answer;
        }
        // Asking for one byte more than is held forces at least one read.
        if (!fill(buffer_.size() + 1)) {
            close();
            return answer;
        }
    }
    // A view into `buffer_`, valid only until the next fill, which may move the storage.
    // Everything needed from the headers is therefore taken before the body is read.
    const std::string_view head(buffer_.data(), headerEnd);
    int status = 0;
    // In "HTTP/1.1 200" the status takes up characters 9 to 11, so 12 is the shortest usable line.
    // The end pointer check demands three digits: "20x" is refused.
    if (head.size() < 12 || !head.starts_with("HTTP/1.") ||
        std::from_chars(head.data() + 9, head.data() + 12, status).ptr != head.data() + 12) {
        answer.error = "not an HTTP answer: " + std::string(head.substr(0, 40));
        close();
        return answer;
    }
    // Optional, so that a missing length differs from a length of 0, which is a valid empty body.
    std::optional<size_t> length;
    // HTTP/1.0 closes after an answer unless told otherwise, later 1.x versions stay open. A
    // Connection header below overrides this.
    bool closes = head.starts_with("HTTP/1.0");
    // `at` stands on the line break before a header. For "HTTP/1.1 200 OK", a break and
    // "Content-Length: 5", it starts at 15, the line is the 17 characters from 17, and `next` is
    // 34, the end, which stops the loop.
    for (size_t at = head.find("\r\n"); at != std::string_view::npos && at < head.size();) {
        const size_t next = std::min(head.find("\r\n", at + 2), head.size());
        const std::string_view line = head.substr(at + 2, next - at - 2);
        // Moved on before the line is examined, so the `continue` below cannot loop for ever.
        at = next == head.size() ? std::string_view::npos : next;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "content-length") {
            size_t n = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), n).ptr != value.data() + value.size()) {
                answer.error = "bad Content-Length";
                close();
                return answer;
            }
            length = n;
        } else if (name == "connection") {
            closes = lower(value) == "close";
        }
    }
    // On a connection that stays open, the length is the only way this reader can tell where the
    // body ends.
    if (!length) {
        answer.error = "answer without Content-Length (status " + std::to_string(status) + ")";
        close();
        return answer;
    }
    const size_t bodyStart = headerEnd + 4;
    if (!fill(bodyStart + *length)) {
        close();
        return answer;
    }
    // Only one request is under way at a time, so extra bytes cannot belong to another answer.
    if (buffer_.size() != bodyStart + *length) {
        answer.error = "more bytes than the answer announced";
        close();
        return answer;
    }
    answer.body = buffer_.substr(bodyStart);
    // Set only after all checks have passed: runLoad takes a status of 0 to mean that no complete
    // answer came.
    answer.status = status;
    buffer_.clear();
    if (closes) close();
    return answer;
}

// `target` goes in unchanged, so it must already be a valid, encoded path.
std::string getRequest(std::string_view target) {
    std::string r = "GET ";
    r += target;
    r += " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: parlevo-server-bench\r\nAccept: */*\r\n\r\n";
    return r;
}

// Every answer other than 200 counts as a failure, redirects included.
int64_t LoadResult::failures() const {
    int64_t n = transportErrors;
    for (const auto& [status, count] : otherStatus) n += count;
    return n;
}

// Nearest rank, on values sorted in ascending order: for 5 samples and q = 0.5, 2.5 rounds up to
// rank 3, the middle one. The clamp gives q = 0 the smallest sample, and no samples give NaN.
double percentileMs(const std::vector<int64_t>& sortedNs, double q) {
    if (sortedNs.empty()) return std::nan("");
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sortedNs.size())));
    return static_cast<double>(sortedNs[std::clamp<size_t>(rank, 1, sortedNs.size()) - 1]) / 1e6;
}

// The qualifier is needed because the member hides the free function of the same name. Relies on
// runLoad having sorted the samples.
double LoadResult::percentileMs(double q) const { return bench::percentileMs(latencyNs, q); }

// `requests` must not be empty, because an index from 0 to size - 1 is drawn from it.
LoadResult runLoad(const LoadOptions& options, const std::vector<std::string>& requests) {
    struct PerClient {
        int64_t okInWindow = 0, okTotal = 0, transportErrors = 0;
        std::map<int, int64_t> otherStatus;
        std::string firstProblem;
        std::vector<int64_t> latencyNs;
    };
    // Sized before any thread starts, so the references the threads take stay valid. Each writes
    // only to its own entry, without a lock.
    std::vector<PerClient> results(static_cast<size_t>(options.clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Plain variables, written before `go` is set with release order and read after it is seen
    // with acquire order. Setting them later would be a data race.
    Clock::time_point windowStart, windowEnd;

    std::vector<std::thread> threads;
    for (int c = 0; c < options.clients; ++c) {
        threads.emplace_back([&, c] {
            PerClient& mine = results[static_cast<size_t>(c)];
            // Room for 65536 samples up front, to keep reallocation out of the window.
            mine.latencyNs.reserve(1 << 16);
            // Seeded from the client number (17, 7936, ...), so each client draws the same
            // sequence of requests in every run.
            std::mt19937_64 random(static_cast<uint64_t>(c) * 7919 + 17);
            std::uniform_int_distribution<size_t> pick(0, requests.size() - 1);
            // Not connected yet. The first exchange does that, so its latency includes the
            // connect.
            Connection connection(options.port);
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            for (;;) {
                const auto sent = Clock::now();
                if (sent >= windowEnd) break;
                const Connection::Answer answer = connection.exchange(requests[pick(random)]);
                const auto done = Clock::now();
                if (answer.status == 200) {
                    ++mine.okTotal;
                    // Counted by when the answer arrives: with a one-second warm-up, a request
                    // sent at 0.9 s and answered at 1.1 s is in, with its full 200 ms. One
                    // answered after the end adds only to `okTotal`.
                    if (done >= windowStart && done <= windowEnd) {
                        ++mine.okInWindow;
                        mine.latencyNs.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(done - sent).count());
                    }
                    continue;
                }
                if (answer.status == 0) {
                    ++mine.transportErrors;
                    if (mine.firstProblem.empty()) mine.firstProblem = answer.error;
                    // Refused connections would spin: give the server a moment.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } else {
                    ++mine.otherStatus[answer.status];
                    if (mine.firstProblem.empty())
                        mine.firstProblem = std::to_string(answer.status) + " " + answer.body.substr(0, 200);
                }
            }
            // Closing at once frees the server's threads that wait on kept-alive connections.
            connection.close();
        });
    }
    while (ready.load() < options.clients) std::this_thread::yield();
    // Taken when all clients are ready, so starting the threads does not use up the warm-up.
    const auto start = Clock::now();
    windowStart = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.warmupSeconds));
    windowEnd = windowStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    go.store(true, std::memory_order_release);
    for (auto& t : threads) t.join();

    LoadResult total;
    total.windowSeconds = options.seconds;
    for (auto& r : results) {
        total.okInWindow += r.okInWindow;
        total.okTotal += r.okTotal;
        total.transportErrors += r.transportErrors;
        for (const auto& [status, count] : r.otherStatus) total.otherStatus[status] += count;
        // Comes from the lowest-numbered client that had a problem, which need not be the earliest
        // in time.
        if (total.firstProblem.empty()) total.firstProblem = r.firstProblem;
        total.latencyNs.insert(total.latencyNs.end(), r.latencyNs.begin(), r.latencyNs.end());
    }
    std::sort(total.latencyNs.begin(), total.latencyNs.end());
    return total;
}

}  // namespace parlevo::bench
