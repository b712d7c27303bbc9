/*
 * Turns one request into one response without knowing about HTTP sockets. Service::handle sorts
 * out method, query length and path in that order, then branches on what follows the base path:
 * two names store what the query carries, one gives the achievement shares as plain text, and the
 * empty name gives the token-protected page. Refusals from the query readers become plain-text
 * answers, and exceptions caught around the store calls become a 500 whose cause goes only into
 * the response's note.
 */
#include "Service.h"

#include <charconv>
#include <ctime>
#include <exception>

#include "AdminPage.h"
#include "Query.h"

#ifndef PARLEVO_UPLOAD_DIGEST
#error "PARLEVO_UPLOAD_DIGEST comes from the build (a CMake cache variable)"
#endif

namespace parlevo::server {
namespace {

Response text(int status, std::string body) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Response refused(const Refusal& refusal) { return text(refusal.status, refusal.reason + "\n"); }

// gmtime_r fills the caller's own tm, so request threads can format times at once without sharing
// a buffer.
std::string isoUtc(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Storing failed: the game hears of it, the log says why.
Response storeFailed(const std::exception& e) {
    Response r = text(500, "the statistics could not be stored\n");
    r.note = std::string("store failed: ") + e.what();
    return r;
}

}  // namespace

std::string buildDigest() { return PARLEVO_UPLOAD_DIGEST; }

// The store is kept by reference and must outlive the service; story, options and clock are owned
// copies.
Service::Service(Store& store, StoryInfo story, ServiceOptions options, std::function<int64_t()> clock)
    : store_(store), story_(std::move(story)), options_(std::move(options)), clock_(std::move(clock)) {}

// Counts of key 3 with 1 of 3 and key 7 with 0 of 0 end the text with "3:33.3_7:0".
std::string percentageText(const std::string& serverName, const std::string& computedAt,
                           const std::vector<AchievementCount>& counts) {
    std::string out = serverName + " " + computedAt + " ";
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) out += '_';
        out += std::to_string(counts[i].key);
        out += ':';
        // Nobody at the fork means no share to compute: a bare 0 is written, which also avoids
        // dividing by zero.
        if (counts[i].forked <= 0) {
            out += '0';
            continue;
        }
        // Locale-free, one decimal, "." as separator.
        const double share = 100.0 * static_cast<double>(counts[i].reached) / static_cast<double>(counts[i].forked);
        // The largest 64-bit count over a fork count of 1 gives 21 digits, a point and one
        // decimal, so the conversion always fits and its error code needs no check.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, share, std::chars_format::fixed, 1);
        out.append(buf, r.ptr);
    }
    return out;
}

Response Service::handle(const Request& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        Response r = text(405, "only GET and HEAD\n");
        r.headers["Allow"] = "GET, HEAD";
        return r;
    }
    // Checked before any parsing, so an overlong query is never decoded; one of exactly maxQuery
    // bytes still passes.
    if (request.rawQuery.size() > options_.maxQuery) return text(414, "the query is too long\n");
    if (!request.path.starts_with(options_.basePath)) return text(404, "not found\n");
    // With base path "/", "/statistic.php" leaves "statistic.php". The names below are compared
    // exactly, without percent-decoding.
    const std::string_view name = std::string_view(request.path).substr(options_.basePath.size());
    // A HEAD request asks what a GET would answer; it stores nothing.
    const bool store = request.method == "GET";

    // Reads an upload or an error report from the query and, for a GET, stores it.
    const auto take = [&](auto read, auto keep) -> Response {
        // A HEAD passes the same checks as a GET and gets the same refusals, but cannot see a
        // failure to store.
        auto params = parseQuery(request.rawQuery);
        if (auto* refusal = std::get_if<Refusal>(&params)) return refused(*refusal);
        auto item = read(std::get<Params>(params));
        if (auto* refusal = std::get_if<Refusal>(&item)) return refused(*refusal);
        if (store) {
            try {
                // Index 0 is the accepted value for both readers, an Upload or an ErrorReport,
                // which lets one lambda serve both.
                keep(std::get<0>(item));
            } catch (const std::exception& e) {
                return storeFailed(e);
            }
        }
        return text(200, "OK");
    };
    if (name == "statistic.php")
        return take([&](const Params& p) { return readUpload(p, options_.digest, clock_()); },
                    [&](const Upload& u) { store_.addUpload(u); });
    if (name == "errorController.php")
        return take([&](const Params& p) { return readErrorReport(p, clock_()); },
                    [&](const ErrorReport& r) { store_.addError(r); });
    if (name == "achievments.txt") {
        try {
            const int64_t now = clock_();
            const auto counts = store_.achievementCounts();
            // With no achievement listed there is nothing to report, so the answer is 503 rather
            // than a 200 with an empty list.
            if (counts.empty()) return text(503, "not available yet");
            return text(200, percentageText(options_.serverName, isoUtc(now), counts));
        } catch (const std::exception& e) {
            Response r = text(500, "the figures could not be read\n");
            r.note = std::string("store failed: ") + e.what();
            return r;
        }
    }
    if (name.empty()) {
        // This must come before the comparisons: an empty configured token would equal an empty
        // one sent by the client.
        if (options_.adminToken.empty()) return text(404, "not found\n");
        bool allowed = false;
        // Request header names arrive in lower case, hence this spelling.
        if (const auto h = request.headers.find("authorization"); h != request.headers.end()) {
            constexpr std::string_view Bearer = "Bearer ";
            if (h->second.starts_with(Bearer))
                allowed = constantTimeEqual(std::string_view(h->second).substr(Bearer.size()), options_.adminToken);
        }
        if (!allowed) {
            // Reached only when the header did not match. A malformed query counts as no token
            // here and ends in 401, not 400.
            if (const auto params = parseQuery(request.rawQuery); const auto* p = std::get_if<Params>(&params))
                for (const auto& [key, value] : *p)
                    if (key == "token") allowed = constantTimeEqual(value, options_.adminToken);
        }
        if (!allowed) {
            Response r = text(401, "a token is needed\n");
            r.headers["WWW-Authenticate"] = "Bearer";
            return r;
        }
        Response r;
        try {
            r.body = renderAdminPage(collectFigures(store_, story_, clock_()), story_);
        } catch (const std::exception& e) {
            Response failed = text(500, "the figures could not be read\n");
            failed.note = std::string("page failed: ") + e.what();
            return failed;
        }
        r.contentType = "text/html; charset=utf-8";
        // Keeps browsers and proxies from storing the figures; the policy below blocks scripts and
        // outside resources, leaving inline styles and data: images.
        r.headers["Cache-Control"] = "no-store";
        r.headers["Content-Security-Policy"] = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";
        return r;
    }
    return text(404, "not found\n");
}

}  // namespace parlevo::server
