#pragma once
// The statistics server's answers, independent of the HTTP library: a request in, a response out.
// The HTTP front (HttpServer) only translates and logs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Store.h"
#include "StoryInfo.h"

namespace parlevo::server {

struct Request {
    std::string method;    // "GET", "HEAD", ...
    std::string path;      // without the query, not decoded
    std::string rawQuery;  // after "?", not decoded
    std::map<std::string, std::string> headers;  // names in lower case
    std::string remoteAddress;                    // the client's address, for limits per address
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;
    std::string note;  // for the request's log line only, never sent (e.g. why storing failed)
};

struct ServiceOptions {
    std::string basePath = "/";              // the game's base address path, ending in "/"
    std::string digest;                      // the digest text shared with the game's build
    std::string adminToken;                  // empty: the makers' page is off
    std::string serverName = "parlevo-server";
    size_t maxQuery = 64 * 1024;             // longer queries: 414
    size_t writers = 1;                      // threads storing uploads (SQLite has one writer)
    size_t mostWaiting = 16384;              // uploads waiting to be stored; past it 503
    // Achievements an upload may name when the story is not known (without --assets); with it, only
    // the story's achievements are stored and listed.
    size_t mostKeys = 256;
    size_t mostAnswerBytes = 16'000;         // the percentage text at most (the game takes 16 KB)
    size_t mostErrorBytes = 4096;            // an error report's text is cut there
    int errorBurst = 20;                     // error reports an address may send at once,
    int errorEverySeconds = 3;               // and then one this often
};

// Gives the answer of one request, once, from any thread.
using Reply = std::function<void(Response)>;

class Service {
public:
    // clock: seconds since the epoch (UTC); tests pass their own.
    Service(Store& store, StoryInfo story, ServiceOptions options, std::function<int64_t()> clock);
    // Stores what waits to be stored and answers it.
    ~Service();
    // Answers at once, or for an upload once it is stored (from the writing thread).
    void handle(const Request& request, Reply reply);
    // The same, waiting for the answer.
    Response handle(const Request& request);
    const ServiceOptions& options() const { return options_; }

private:
    struct Shared;
    Response upload(const Request& request, const Reply& reply);
    Response errorReport(const Request& request);
    Response percentages();
    Response page(const Request& request);

    Store& store_;
    StoryInfo story_;
    ServiceOptions options_;
    std::function<int64_t()> clock_;
    std::unique_ptr<Shared> shared_;
};

// The digest text of this build (the game's build must use the same).
std::string buildDigest();

// The percentage text: "<name> <time> key:share_key:share...", share to one decimal.
std::string percentageText(const std::string& serverName, const std::string& computedAt,
                           const std::vector<AchievementCount>& counts);

}  // namespace parlevo::server
