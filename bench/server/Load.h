#pragma once
// Many clients on loopback, each on its own thread with a kept-alive connection, sending GET
// requests one after the other and timing every answer.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::bench {

// One HTTP/1.1 connection to 127.0.0.1, kept alive while the server allows it; small and strict:
// an answer without Content-Length or with more than it announced is a transport error.
class Connection {
public:
    explicit Connection(int port) : port_(port) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    struct Answer {
        int status = 0;  // 0: no answer (connection refused, reset, timed out, malformed)
        std::string body;
        std::string error;
    };
    // Sends the whole request text and reads one answer; reconnects first when the last answer
    // closed the connection.
    Answer exchange(std::string_view request);
    void close();

private:
    bool connect(std::string& error);
    int port_;
    int fd_ = -1;
    std::string buffer_;
};

// "GET <target> HTTP/1.1" with the headers a plain HTTP client sends.
std::string getRequest(std::string_view target);

struct LoadOptions {
    int port = 0;
    int clients = 64;
    double warmupSeconds = 1.0;
    double seconds = 5.0;
};

struct LoadResult {
    int64_t okInWindow = 0;  // 200 answers completed inside the measured window
    int64_t okTotal = 0;     // every 200 answer, warm-up and the last in-flight ones included
    std::map<int, int64_t> otherStatus;  // non-200 answers by status, whole run
    int64_t transportErrors = 0;         // no answer at all, whole run
    std::string firstProblem;            // the first non-200 body or transport error, for the message
    std::vector<int64_t> latencyNs;      // of the 200 answers inside the window, sorted
    double windowSeconds = 0;
    double drainSeconds = 0;  // after the window, until the store had stored every acknowledged upload

    int64_t failures() const;
    // The uploads answered in the window over the window and the drain after it.
    double perSecond() const {
        return windowSeconds > 0 ? static_cast<double>(okInWindow) / (windowSeconds + drainSeconds) : 0;
    }
    double percentileMs(double q) const;
};

// Every client sends requests[i] for random i, one at a time, from the same start until the window
// ends; answers that complete inside [warm-up end, warm-up end + seconds] are measured.
LoadResult runLoad(const LoadOptions& options, const std::vector<std::string>& requests);

// Nearest-rank percentile of sorted nanoseconds, in milliseconds.
double percentileMs(const std::vector<int64_t>& sortedNs, double q);

}  // namespace parlevo::bench
