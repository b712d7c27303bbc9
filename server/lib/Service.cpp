/*
 * Answers the HTTP requests of the game and of the administrator. Service::handle checks method,
 * query length and path, then hands the request to one handler, whose Response it passes to the
 * reply callback. Uploads differ: an accepted one goes to the group writer, which answers from its
 * own callback once the store has succeeded or failed, so handle may return before the reply is
 * made. Admitted achievement keys and per-address limits live in Shared, where a mutex lets
 * request threads use them together. Handlers turn store exceptions into 500 responses.
 */
#include "Service.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <unordered_map>

#include "AdminPage.h"
#include "GroupWriter.h"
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

// A wait of zero or less is sent as 1, so Retry-After never tells the client to come back at once.
Response comeBack(int status, std::string body, int64_t seconds) {
    Response r = text(status, std::move(body));
    r.headers["Retry-After"] = std::to_string(std::max<int64_t>(1, seconds));
    return r;
}

// Example: 86400 gives "1970-01-02T00:00:00Z". gmtime_r fills the local tm, where gmtime would
// share one buffer between the request threads.
std::string isoUtc(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The client gets only the fixed body; the exception's own text goes into note. Rethrowing is how
// the type behind an exception_ptr is found, so e must not be null.
Response failed(const char* body, const char* what, const std::exception_ptr& e) {
    Response r = text(500, body);
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        r.note = std::string(what) + ": " + x.what();
    } catch (...) {
        r.note = what;
    }
    return r;
}

// Writes the form parseAchievementString reads: key 3 with only reached set, then key 7 with both
// flags, gives "3:0:1_7:1:1". No flags give an empty string.
std::string achievementText(const std::vector<AchievementFlags>& flags) {
    std::string out;
    for (const auto& f : flags) {
        if (!out.empty()) out += '_';
        out += std::to_string(f.key) + (f.reachedPrevious ? ":1" : ":0") + (f.reached ? ":1" : ":0");
    }
    return out;
}

// The longest start of a UTF-8 text within `most` bytes that cuts no character.
std::string cutUtf8(std::string s, size_t most) {
    if (s.size() <= most) return s;
    // s[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back. Example: "aé" is 61 C3 A9; with most = 2, A9
    // moves the cut to 1, C3 stops it, and "a" remains.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

std::string percentEncoded(const std::string& s) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would be invalid for isalnum and would index Hex
    // below zero. Example: '+' is 0x2B and becomes "%2B".
    for (const unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// What the request threads share: the achievements stored, the limits per address and the writer.
struct Service::Shared {
    // Guards keys and addresses. The writer is called without it, so a waiting upload does not
    // hold up other requests.
    std::mutex mutex;
    std::set<int32_t> keys;     // those an upload may name
    // Set only while the Service is constructed. Once true, keys no longer changes either.
    bool storyKeys = false;     // the story's: no other is ever admitted
    struct Address {
        double reports = 0;     // error reports it may still send now
        // When reports was last brought up to date; 0 means no error report has been counted yet.
        int64_t reportsAt = 0;
        int wrongTokens = 0;
        int64_t tokenAgainAt = 0;  // until then its token is not looked at
    };
    std::unordered_map<std::string, Address> addresses;
    GroupWriter writer;

    Shared(Store& store, const ServiceOptions& o) : writer(store, {o.writers, o.mostWaiting, 4096}) {}

    // Call with the mutex held, and drop the reference before releasing it: another thread's call
    // may clear the map. A new address starts with the default values.
    Address& address(const std::string& a) {
        // Bounded: a client with many addresses makes the server forget the others' limits, not grow.
        if (addresses.size() >= 100'000 && !addresses.contains(a)) addresses.clear();
        return addresses[a];
    }
};

std::string buildDigest() { return PARLEVO_UPLOAD_DIGEST; }

// Shared is built from the members store_ and options_, because the parameter options has already
// been moved from; both must therefore be declared before shared_.
Service::Service(Store& store, StoryInfo story, ServiceOptions options, std::function<int64_t()> clock)
    : store_(store), story_(std::move(story)), options_(std::move(options)), clock_(std::move(clock)),
      shared_(std::make_unique<Shared>(store_, options_)) {
    if (!story_.achievements.empty()) {
        shared_->storyKeys = true;
        for (const auto& a : story_.achievements) shared_->keys.insert(a.key);
    } else {
        // Unread now (a database that is away), the keys are learnt again as uploads name them.
        try {
            for (const auto& c : store_.achievementCounts()) shared_->keys.insert(c.key);
        } catch (const std::exception&) {
        }
    }
}

// Defined here because destroying shared_ needs the complete Shared type.
Service::~Service() = default;

// Example: key 3 reached by 1 of 8 and key 7 with no forked give "<name> <time> 3:12.5_7:0".
std::string percentageText(const std::string& serverName, const std::string& computedAt,
                           const std::vector<AchievementCount>& counts) {
    std::string out = serverName + " " + computedAt + " ";
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) out += '_';
        out += std::to_string(counts[i].key);
        out += ':';
        // Avoids dividing by zero; such an item is a bare 0 without a decimal.
        if (counts[i].forked <= 0) {
            out += '0';
            continue;
        }
        // Locale-free, one decimal, "." as separator.
        const double share = 100.0 * static_cast<double>(counts[i].reached) / static_cast<double>(counts[i].forked);
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, share, std::chars_format::fixed, 1);
        // to_chars writes no terminating zero, so r.ptr marks the end of the digits.
        out.append(buf, r.ptr);
    }
    return out;
}

Response Service::handle(const Request& request) {
    // Waits for the callback form below. The lambda may hold a reference to the local promise
    // because get() blocks until the reply has come; a path that never replied would block here
    // forever, and a second reply would throw.
    std::promise<Response> answer;
    auto future = answer.get_future();
    handle(request, [&answer](Response r) { answer.set_value(std::move(r)); });
    return future.get();
}

void Service::handle(const Request& request, Reply reply) {
    if (request.method != "GET" && request.method != "HEAD") {
        Response r = text(405, "only GET and HEAD\n");
        r.headers["Allow"] = "GET, HEAD";
        return reply(std::move(r));
    }
    if (request.rawQuery.size() > options_.maxQuery) return reply(text(414, "the query is too long\n"));
    if (!request.path.starts_with(options_.basePath)) return reply(text(404, "not found\n"));
    const std::string_view name = std::string_view(request.path).substr(options_.basePath.size());
    Response out;
    if (name == "statistic.php") {
        out = upload(request, reply);
        // Replying here as well would answer the request twice.
        if (out.status == 0) return;  // answered once stored
    } else if (name == "errorController.php") {
        out = errorReport(request);
    } else if (name == "achievments.txt") {
        out = percentages();
    } else if (name.empty() && !options_.adminToken.empty()) {
        // With no admin token configured, the page's address gets the same 404 as an unknown name.
        out = page(request);
    } else {
        out = text(404, "not found\n");
    }
    reply(std::move(out));
}

// Status 0: handed to the writer, which answers.
Response Service::upload(const Request& request, const Reply& reply) {
    auto params = parseQuery(request.rawQuery);
    if (auto* refusal = std::get_if<Refusal>(&params)) return refused(*refusal);
    // The digest covers the achievement string as it was sent, so it has to be checked here,
    // before the filtering below may rewrite that string.
    auto item = readUpload(std::get<Params>(params), options_.digest, clock_());
    if (auto* refusal = std::get_if<Refusal>(&item)) return refused(*refusal);
    // A HEAD request asks what a GET would answer; it stores nothing.
    if (request.method != "GET") return text(200, "OK");
    Upload& u = std::get<Upload>(item);
    {
        // Only achievements the story has are counted (or, not knowing the story, a bounded number):
        // a forged key would be listed to every player. The stored string is the one counted.
        std::lock_guard lock(shared_->mutex);
        std::vector<AchievementFlags> kept;
        for (const auto& f : u.flags) {
            // Evaluated left to right: a known key passes at once, and a new one is inserted only
            // when there is no story and fewer than mostKeys keys are held. A key admitted here
            // stays admitted even if the store then fails.
            const bool known = shared_->keys.contains(f.key) ||
                               (!shared_->storyKeys && shared_->keys.size() < options_.mostKeys &&
                                shared_->keys.insert(f.key).second);
            if (known) kept.push_back(f);
        }
        // Filtering only removes flags, so equal sizes mean nothing changed. An upload that loses
        // all its flags is still stored, with an empty string.
        if (kept.size() != u.flags.size()) {
            u.flags = std::move(kept);
            u.achiv = achievementText(u.flags);
        }
    }
    // reply is captured by copy since the callback may run after handle has returned. A null
    // exception_ptr means the upload was stored.
    const bool queued = shared_->writer.submit(std::move(u), [reply](std::exception_ptr e) {
        reply(e ? failed("the statistics could not be stored\n", "store failed", e) : text(200, "OK"));
    });
    if (!queued) return comeBack(503, "too many uploads at once, try again\n", 1);
    return Response{0, {}, {}, {}, {}};
}

Response Service::errorReport(const Request& request) {
    auto params = parseQuery(request.rawQuery);
    if (auto* refusal = std::get_if<Refusal>(&params)) return refused(*refusal);
    auto item = readErrorReport(std::get<Params>(params), clock_());
    if (auto* refusal = std::get_if<Refusal>(&item)) return refused(*refusal);
    if (request.method != "GET") return text(200, "OK");
    {
        // Reached only by well-formed GET reports, so malformed ones and HEAD requests use up no
        // allowance. The lock ends before the store is called.
        std::lock_guard lock(shared_->mutex);
        auto& a = shared_->address(request.remoteAddress);
        const int64_t now = clock_();
        // Allowance grows with the time passed, up to errorBurst. Example: at one report per 60
        // seconds, 0.5 left and 45 seconds passed make 1.25; the report is taken and 0.25 remains.
        a.reports = std::min<double>(options_.errorBurst,
                                     a.reports + static_cast<double>(now - a.reportsAt) / options_.errorEverySeconds);
        // A first report starts with the full burst, also when page() had already created the
        // address's entry.
        if (a.reportsAt == 0) a.reports = options_.errorBurst;
        // Updated even when the report is refused, since the elapsed time is already in reports
        // and would otherwise be counted twice.
        a.reportsAt = now;
        if (a.reports < 1) return comeBack(429, "too many error reports, try again later\n", options_.errorEverySeconds);
        a.reports -= 1;
    }
    ErrorReport& report = std::get<ErrorReport>(item);
    report.text = cutUtf8(std::move(report.text), options_.mostErrorBytes);
    try {
        store_.addError(report);
    } catch (...) {
        return failed("the statistics could not be stored\n", "store failed", std::current_exception());
    }
    return text(200, "OK");
}

Response Service::percentages() {
    try {
        const int64_t now = clock_();
        auto counts = store_.achievementCounts();
        // keys is read without the mutex, which holds only because it is fixed once storyKeys is
        // set. Stored counts for keys outside the story are left out.
        if (shared_->storyKeys)
            std::erase_if(counts, [&](const AchievementCount& c) { return !shared_->keys.contains(c.key); });
        if (counts.empty()) return text(503, "not available yet");
        // If too long, the text is cut at the last '_' at or before the limit. Example: "s t
        // 3:12.5_7:0.0_12:50.0" with a limit of 18 is cut at position 16, leaving "s t
        // 3:12.5_7:0.0".
        std::string body = percentageText(options_.serverName, isoUtc(now), counts);
        // Within what the game reads: the last whole item that fits.
        if (body.size() > options_.mostAnswerBytes) body.resize(body.rfind('_', options_.mostAnswerBytes));
        return text(200, std::move(body));
    } catch (...) {
        return failed("the figures could not be read\n", "store failed", std::current_exception());
    }
}

Response Service::page(const Request& request) {
    // A query that cannot be parsed is not refused here; it counts as having no parameters.
    const auto params = parseQuery(request.rawQuery);
    const Params* p = std::get_if<Params>(&params);
    std::string given;
    bool inQuery = false;
    if (const auto h = request.headers.find("authorization"); h != request.headers.end()) {
        constexpr std::string_view Bearer = "Bearer ";
        if (h->second.starts_with(Bearer)) given = h->second.substr(Bearer.size());
    }
    size_t errorsFrom = 0;
    if (p)
        for (const auto& [key, value] : *p) {
            // A token in the Authorization header wins; the query's is used only when the header
            // gave none.
            if (key == "token" && given.empty()) {
                given = value;
                inQuery = true;
            }
            if (key == "errors") errorsFrom = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
        }
    {
        // Wrong tokens from one address wait ever longer before the next one is looked at.
        std::lock_guard lock(shared_->mutex);
        auto& a = shared_->address(request.remoteAddress);
        const int64_t now = clock_();
        // Comes before the comparison, so during the wait even the right token gets 429, and
        // attempts made then do not lengthen it.
        if (now < a.tokenAgainAt) return comeBack(429, "too many wrong tokens, try again later\n", a.tokenAgainAt - now);
        if (given.empty() || !constantTimeEqual(given, options_.adminToken)) {
            Response r = text(401, "a token is needed\n");
            r.headers["WWW-Authenticate"] = "Bearer";
            // A missing token is not a wrong guess and starts no wait.
            if (given.empty()) return r;
            // Successive wrong tokens cost 1, 2, 4, 8, 16, 32 and then 64 seconds each, as the
            // shift stops at 6. A right token resets the count.
            a.tokenAgainAt = now + (int64_t{1} << std::min(a.wrongTokens, 6));
            a.wrongTokens = std::min(a.wrongTokens + 1, 6);
            return r;
        }
        a.wrongTokens = 0;
    }
    Response r;
    try {
        // A token that came in the query is repeated in the page's links, encoded so that a '&' or
        // '+' in it survives; one from the header is never written there.
        PageLinks links{errorsFrom, inQuery ? "token=" + percentEncoded(given) + "&" : std::string()};
        r.body = renderAdminPage(collectFigures(store_, story_, clock_()), story_, links);
    } catch (...) {
        return failed("the figures could not be read\n", "page failed", std::current_exception());
    }
    r.contentType = "text/html; charset=utf-8";
    r.headers["Cache-Control"] = "no-store";
    // Browsers will block scripts and external files on this page; only inline styles and data:
    // images load. Anything else added to the page needs a change here too.
    r.headers["Content-Security-Policy"] =
        "default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'none'";
    return r;
}

}  // namespace parlevo::server
