#pragma once
// HTTP GET requests whose results are delivered on the calling thread, from poll() in the frame loop.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parlevo::platform {

struct HttpResult {
    bool ok = false;    // a response with a 2xx status arrived
    int status = 0;     // the HTTP status; 0 when no response arrived
    std::string text;   // the response body (also for a non-2xx status)
    std::string error;  // empty when ok; "HTTP 404" for a status failure, the transfer error otherwise
};

class Http {
public:
    using Done = std::function<void(const HttpResult&)>;
    virtual ~Http() = default;
    // Starts a GET; `done` runs later, from poll(), never from inside get().
    virtual void get(const std::string& url, Done done) = 0;
    // Delivers the results that have arrived. A callback may start new requests; their results come
    // in a later poll. A callback that throws is logged at error level; the others still run.
    virtual void poll() = 0;
    // Requests started whose callback has not run yet.
    virtual size_t pending() const = 0;
};

// libcurl's multi interface. Only http and https, also for redirects; the status is checked. A
// response body larger than the limit ends its request with an error, as soon as it is seen.
// The library is opened at the first request; where it cannot be, every request fails with the reason.
class CurlHttp final : public Http {
public:
    struct Timeouts {
        double connectSeconds = 10;
        double totalSeconds = 30;
    };
    // The server's answers are a line of percentages or a short acknowledgement.
    static constexpr size_t DefaultMaxResponseBytes = 16 * 1024;
    // The library's name as the dynamic loader finds it (libcurl's ABI has kept this name).
    static constexpr const char* DefaultLibrary = "libcurl.so.4";
    CurlHttp();
    explicit CurlHttp(Timeouts timeouts, size_t maxResponseBytes = DefaultMaxResponseBytes,
                      std::string library = DefaultLibrary);
    // Abandons requests still in flight without calling their callbacks.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void get(const std::string& url, Done done) override;
    void poll() override;
    size_t pending() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// No network: every request fails on the next poll with the error "offline".
class OfflineHttp final : public Http {
public:
    void get(const std::string& url, Done done) override;
    void poll() override;
    size_t pending() const override { return queued_.size(); }
    // Every address asked for, in order.
    std::vector<std::string> requested;

private:
    std::vector<Done> queued_;
};

// Polls with short sleeps until nothing is pending or maxRealSeconds of real time have passed;
// returns whether nothing is pending. For the command-line player and tests.
bool waitIdle(Http& http, double maxRealSeconds);

}  // namespace parlevo::platform
