#pragma once
// The statistics server's answers, independent of the HTTP library: a request in, a response out.
// The HTTP front (HttpServer) only translates and logs.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Store.h"
#include "StoryInfo.h"

namespace parlevo::server {

struct Request {
    std::string method;    // "GET", "HEAD", ...
    std::string path;      // without the query, not decoded
    std::string rawQuery;  // after "?", not decoded
    std::map<std::string, std::string> headers;  // names in lower case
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
};

class Service {
public:
    // clock: seconds since the epoch (UTC); tests pass their own.
    Service(Store& store, StoryInfo story, ServiceOptions options, std::function<int64_t()> clock);
    Response handle(const Request& request);
    const ServiceOptions& options() const { return options_; }

private:
    Store& store_;
    StoryInfo story_;
    ServiceOptions options_;
    std::function<int64_t()> clock_;
};

// The digest text of this build (the game's build must use the same).
std::string buildDigest();

// The percentage text: "<name> <time> key:share_key:share...", share to one decimal.
std::string percentageText(const std::string& serverName, const std::string& computedAt,
                           const std::vector<AchievementCount>& counts);

}  // namespace parlevo::server
