/*
 * Runs the statistics client against a small HTTP server on loopback and checks both ends: what
 * arrives in each request, and what the answer changes in the record and the log. StatisticsServer
 * answers on its own thread and records requests under a mutex, while the client is polled on the
 * test's thread. A test starts a request directly, or by reaching a state with canvas.server set,
 * calls complete to poll until nothing is pending, and then reads seen, the percentages and the
 * captured log. Failures are provoked with an unregistered path or a refused port.
 */
#include "statistic/WebTextFileChecker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Crypto.h"
#include "platform/Http.h"
#include "support/Loopback.h"
#include "platform/Log.h"
#include "scene/Canvas.h"
#include "statistic/ErrorController.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace parlevo::statistic {
namespace {
using platform::DateTime;

// What the statistics server saw of one request.
struct Seen {
    std::string target;  // path and query exactly as sent
    std::multimap<std::string, std::string> params;  // the query, decoded
};

// The statistics server on loopback: the percentage text, uploads and error reports, each request
// recorded; every other path is a 404.
class StatisticsServer {
public:
    // The handlers run on the server's thread and share the members below with the test, so they
    // go through record or take the mutex themselves. All of them are registered before the server
    // is started on the last line.
    StatisticsServer() {
        server_.Get("/achievments.txt", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(record("/achievments.txt", req), "text/plain");
        });
        server_.Get("/statistic.php", [this](const httplib::Request& req, httplib::Response& res) {
            record("/statistic.php", req);
            res.set_content("saved", "text/plain");
        });
        server_.Get("/errorController.php", [this](const httplib::Request& req, httplib::Response& res) {
            record("/errorController.php", req);
            res.set_content("stored", "text/plain");
        });
        // Answers only once released, as a server that hangs.
        server_.Get("/slow/achievments.txt", [this](const httplib::Request& req, httplib::Response& res) {
            // The request is recorded before the handler blocks, so waitForSlow can see it while
            // the answer is still held back.
            std::unique_lock lock(mutex_);
            seen_.emplace_back("/slow/achievments.txt", Seen{req.target, {req.params.begin(), req.params.end()}});
            changed_.notify_all();
            // Waiting gives the mutex up, which lets the test read the requests and call
            // releaseSlow. The condition is checked first, so a request that comes after the
            // release is answered at once.
            changed_.wait(lock, [this] { return released_; });
            res.set_content(percentages_, "text/plain");
        });
        port_ = parlevo::testing::serveOnLoopback(server_, thread_);
    }
    // The order is needed: a handler still blocked on the slow path would keep the server from
    // finishing, so it is released first. Then the server is stopped and its thread joined, as
    // destroying a joinable std::thread ends the program.
    ~StatisticsServer() {
        releaseSlow();
        server_.stop();
        thread_.join();
    }
    // The handlers hold this object's address, which a copy would not replace.
    StatisticsServer(const StatisticsServer&) = delete;
    StatisticsServer& operator=(const StatisticsServer&) = delete;

    // With the default path this is a base address ending in a slash; with a path such as
    // "/nothing/" it is a base under which no handler is registered.
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // The answer is read when a request comes in, so a test sets the text before it starts the
    // download.
    void percentages(std::string text) {
        const std::lock_guard lock(mutex_);
        percentages_ = std::move(text);
    }
    // A one-way switch: nothing sets released_ back, so a second call, such as the destructor's,
    // does no harm.
    void releaseSlow() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (up to 10 s) until the slow path has been asked `count` times.
    bool waitForSlow(size_t count) {
        std::unique_lock lock(mutex_);
        // Gives the condition's final value, so false means that the requests did not come in
        // time, and a notification for something else does not end the wait early.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(seen_.begin(), seen_.end(),
                                 [](const auto& s) { return s.first == "/slow/achievments.txt"; }) >= static_cast<long>(count);
        });
    }
    // Hands out copies taken under the mutex, in order of arrival, so the caller can go through
    // them while the server keeps recording.
    std::vector<Seen> seen(const std::string& path) const {
        const std::lock_guard lock(mutex_);
        std::vector<Seen> out;
        for (const auto& [p, s] : seen_)
            if (p == path) out.push_back(s);
        return out;
    }

private:
    // Records the request and hands back the percentage text.
    std::string record(const std::string& path, const httplib::Request& req) {
        const std::lock_guard lock(mutex_);
        seen_.emplace_back(path, Seen{req.target, {req.params.begin(), req.params.end()}});
        return percentages_;
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Mutable because the const method seen has to lock it.
    mutable std::mutex mutex_;
    // Serves two conditions, a new slow request and the release, with waiters on different
    // threads. That is why notify_all is used: notify_one could wake a waiter whose condition
    // still does not hold.
    std::condition_variable changed_;
    bool released_ = false;
    // Two words, then key:share items joined by "_". In the tests 12.7 shows as 12 and 0.5 as 0,
    // so the fraction is dropped, not rounded.
    std::string percentages_ = "a b 3:12.7_7:0.5_12:100";
    std::vector<std::pair<std::string, Seen>> seen_;
};

// A loopback port on which nothing listens: connections to it are refused.
int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one. listen is never called
    // and the socket is closed again, which leaves a port number that refuses connections.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Asks which port the system chose; the address filled in holds it in network byte order,
    // hence ntohs below.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The names of the query's parts in the order they were sent.
std::vector<std::string> partNames(const std::string& target) {
    std::vector<std::string> names;
    const auto query = target.find('?');
    if (query == std::string::npos) return names;
    size_t at = query + 1;
    // The comparison includes the size itself, so that an empty part after a trailing "&" still
    // counts: "?a=1&" gives "a" and an empty name.
    while (at <= target.size()) {
        // Without a further "&" find gives npos, and the minimum turns that into the end of the
        // text. The step to end + 1 then ends the loop.
        const size_t end = std::min(target.find('&', at), target.size());
        const std::string part = target.substr(at, end - at);
        // A part without "=" is kept whole, since substr cuts the huge npos length down to what is
        // there.
        names.push_back(part.substr(0, part.find('=')));
        at = end + 1;
    }
    return names;
}

// Works out the expected upload hash apart from the client. The high half of each byte is written
// first, so 0xA7 becomes "a7".
std::string md5LowerHex(const std::string& text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : platform::crypto::md5(platform::crypto::bytesOf(text))) {
        out += Hex[b >> 4];
        out += Hex[b & 0x0F];
    }
    return out;
}

// A log line that begins with `prefix` and names `cause` after it.
bool hasLine(const platform::LogCapture& log, const std::string& prefix, const std::string& cause) {
    return std::any_of(log.lines().begin(), log.lines().end(), [&](const std::string& line) {
        // The search starts behind the prefix, so a cause that happens to stand in the prefix
        // itself does not count.
        return line.starts_with(prefix) && line.find(cause, prefix.size()) != std::string::npos;
    });
}

// at() throws for a key that is not in the table, so a missing achievement fails the test instead
// of passing as a default.
int32_t percentOf(const managerAchievements& ma, int32_t key) { return ma.Achievements().at(key).Percent(); }

class WebTextFileCheckerTest : public ::testing::Test {
protected:
    // The session is set to a fixed value after init, so that whole query strings and their hash
    // can be compared literally.
    WebTextFileCheckerTest() {
        p.useHttp(http);
        st.init();
        st.SessionHash(Session);
    }

    // Polls the client the way the frame loop does until every request has completed.
    void complete() {
        // In a helper a failed ASSERT leaves only the helper. The test itself goes on, and its
        // later checks run against unfinished requests.
        ASSERT_TRUE(platform::waitIdle(http, 10)) << "requests still pending after the deadline";
    }

    static constexpr const char* Session = "0123456789ABCDEF0123456789ABCDEF";
    // The members are in order of dependence: the canvas needs the platform, st needs the canvas,
    // and the checker needs the client and the server's port. In the reverse order of destruction
    // the client goes before the server it talks to.
    testing::TestPlatform p{testing::fixture("statistic")};
    StatisticsServer server;
    platform::CurlHttp http{platform::CurlHttp::Timeouts{2, 5}};
    scene::Canvas canvas{p.services};
    statistic st{&canvas};
    WebTextFileChecker checker{http, server.url()};
};

TEST(WebTextFileChecker, PercentEncodingKeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Encoding works on bytes, not characters: "О" is two bytes in UTF-8 and becomes %D0%9E. A
    // space becomes %20 and a plus %2B, so neither can be taken for the other. The last case
    // passes its length, as the zero byte would otherwise end the string.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"15.03.2024 12:00:00", "15.03.2024%2012%3A00%3A00"},
        {"a&b=c#d?e+f%g/h;i", "a%26b%3Dc%23d%3Fe%2Bf%25g%2Fh%3Bi"},
        {"line\r\nnext\t", "line%0D%0Anext%09"},
        {"Ошибка", "%D0%9E%D1%88%D0%B8%D0%B1%D0%BA%D0%B0"},
        {std::string("\x7F\x00\xFF", 3), "%7F%00%FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WebTextFileChecker::percentEncode(c.text), c.encoded);
    }
}

TEST(WebTextFileChecker, BaseAddressEndsInASlash) {
    // Only the stored address is looked at here, so no server is needed.
    platform::OfflineHttp offline;
    EXPECT_EQ(WebTextFileChecker(offline, "http://stats.example/").baseURL(), "http://stats.example/");
    EXPECT_EQ(WebTextFileChecker(offline, "http://stats.example/game").baseURL(), "http://stats.example/game/");
    const std::string built = WebTextFileChecker(offline).baseURL();
    EXPECT_EQ(built, WebTextFileChecker::defaultBaseURL());
    EXPECT_EQ(built.back(), '/');
}

TEST_F(WebTextFileCheckerTest, PercentageDownloadUpdatesTheTableWhenTheAnswerArrives) {
    platform::LogCapture log;
    checker.start(st.Ma());
    // Sent at once, applied only when the answer is there.
    EXPECT_EQ(http.pending(), 1u);
    // The table shows -1 for a share that is not known yet, which keeps it apart from a real 0
    // such as the one key 7 gets below.
    EXPECT_EQ(percentOf(st.Ma(), 3), -1);
    complete();

    EXPECT_EQ(server.seen("/achievments.txt").size(), 1u);
    EXPECT_EQ(percentOf(st.Ma(), 3), 12);
    EXPECT_EQ(percentOf(st.Ma(), 7), 0);
    EXPECT_EQ(percentOf(st.Ma(), 12), 100);
    EXPECT_TRUE(st.Ma().FirstDataLoad());
    EXPECT_TRUE(log.contains("Load from server: a b 3:12.7_7:0.5_12:100"));
}

TEST_F(WebTextFileCheckerTest, FailedDownloadsAreLoggedAndLeaveTheFirstLoadUnset) {
    // One way for a download to fail. In the second and third cases key 3 has a good share but
    // must stay at -1: the text is applied as a whole or not at all. The cause "onnect" leaves out
    // its first letter so that either case matches.
    struct Case {
        const char* what;
        std::string base;      // empty: the test server
        std::string answer;    // the percentage text the server gives
        bool answered;         // the text came and is logged
        std::string cause;     // named in the failure's log line
        int32_t percentOf3;    // what key 3 shows afterwards
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    const Case cases[] = {
        {"too few words", "", "a 3:50", true, "achievement percentages", -1},
        {"bad item after a good one", "", "a b 3:12.7_7:x", true, "achievement percentages", -1},
        {"share above 100", "", "a b 3:12.7_7:1e9", true, "is not from 0 to 100", -1},
        {"404", server.url("/nothing/"), "a b 3:50", false, "HTTP 404", -1},
        {"refused connection", refused, "a b 3:50", false, "onnect", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case, so nothing a previous case did can hide or fake a change.
        statistic fresh(&canvas);
        fresh.init();
        server.percentages(c.answer);
        WebTextFileChecker to(http, c.base.empty() ? server.url() : c.base);
        platform::LogCapture log;
        to.start(fresh.Ma());
        complete();
        EXPECT_FALSE(fresh.Ma().FirstDataLoad());
        EXPECT_EQ(percentOf(fresh.Ma(), 3), c.percentOf3);
        EXPECT_EQ(percentOf(fresh.Ma(), 7), -1);
        // The text is logged when it arrives, even if it then proves unusable; with a 404 or a
        // refused connection there is no text to log.
        EXPECT_EQ(log.contains("Load from server: " + c.answer), c.answered);
        EXPECT_TRUE(hasLine(log, "Error during load server: ", c.cause));
    }
}

TEST_F(WebTextFileCheckerTest, ForgottenManagerIsLeftAloneWhenItsDownloadArrives) {
    platform::LogCapture log;
    auto doomed = std::make_unique<statistic>(&canvas);
    doomed->init();
    checker.start(doomed->Ma());
    checker.start(st.Ma());  // waits for the same download
    // Has to come before the record is destroyed, because the pending download would otherwise
    // still refer to its manager. The download was started for that manager, yet it must go on for
    // st, which joined it.
    checker.forget(doomed->Ma());
    doomed.reset();
    complete();
    EXPECT_TRUE(st.Ma().FirstDataLoad());
    EXPECT_EQ(percentOf(st.Ma(), 3), 12);
    EXPECT_EQ(server.seen("/achievments.txt").size(), 1u);
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) { return line.starts_with("Load from server: "); }),
              1);
}

TEST_F(WebTextFileCheckerTest, AHangingServerGetsOnePercentageRequestHoweverManyStatesAreReached) {
    WebTextFileChecker slow(http, server.url("/slow/"));
    canvas.server = &slow;
    // Three hundred states are reached while the first request hangs. Each would start a download
    // if none were pending, and the poll in between gives the client its turn as a frame loop
    // would.
    for (int32_t id = 100; id < 400; ++id) {
        st.addStateID(id);
        st.checkCurrentAchiev(id);
        http.poll();
    }
    ASSERT_TRUE(server.waitForSlow(1));
    // Every state was reached before this point and a request is made when one is: the client's own
    // count says whether a second one was made.
    http.poll();
    EXPECT_EQ(http.pending(), 1u);
    EXPECT_EQ(server.seen("/slow/achievments.txt").size(), 1u);
    EXPECT_FALSE(st.Ma().FirstDataLoad());

    // The answer serves the states that asked meanwhile; nothing more is asked afterwards.
    server.releaseSlow();
    complete();
    EXPECT_TRUE(st.Ma().FirstDataLoad());
    EXPECT_EQ(percentOf(st.Ma(), 12), 100);
    // The percentages are loaded by now, so a newly reached state must not ask again. The pending
    // count shows this at once, with no need to wait for the server.
    st.addStateID(400);
    st.checkCurrentAchiev(400);
    EXPECT_EQ(http.pending(), 0u);
    EXPECT_EQ(server.seen("/slow/achievments.txt").size(), 1u);
}

TEST_F(WebTextFileCheckerTest, AfterAFailedDownloadTheNextReachedStateAsksAgain) {
    WebTextFileChecker missing(http, server.url("/nothing/"));
    canvas.server = &missing;
    platform::LogCapture log;
    // Each round finishes its failed request before the next state is reached. A failure must
    // therefore clear the pending mark, or the second round would send nothing; three rounds leave
    // three error lines.
    for (int32_t id = 100; id < 103; ++id) {
        st.addStateID(id);
        st.checkCurrentAchiev(id);
        EXPECT_EQ(http.pending(), 1u);
        complete();
    }
    EXPECT_FALSE(st.Ma().FirstDataLoad());
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) { return line.starts_with("Error during load server: "); }),
              3);
}

TEST_F(WebTextFileCheckerTest, UploadCarriesTheRecordInOrder) {
    const DateTime start = st.StartDate();  // 15.03.2024 12:00:00
    // Times are in seconds from the start at 12:00:00: 60 and 183 become 12:01:00 and 12:03:03 in
    // the query. Stamps in start and in the two lists join date and time with "_", while end uses
    // a space, sent as %20.
    struct Case {
        const char* what;
        std::vector<int32_t> track;
        std::vector<double> pausedAfter;   // seconds after the start
        std::vector<double> resumedAfter;
        int32_t restart;
        std::string query;  // after "hash=...&"
    };
    const Case cases[] = {
        {"nothing recorded", {}, {}, {}, 0,
         "start=15.03.2024_12%3A00%3A00&track=&minimizations=&maximizations=&end=15.03.2024%2012%3A10%3A00&p=0&r=0"},
        {"pauses and resumes", {3, 5, 7}, {60, 183}, {120}, 1,
         "start=15.03.2024_12%3A00%3A00&track=3%3B5%3B7&minimizations=15.03.2024_12%3A01%3A00%3B15.03.2024_12%3A03%3A03"
         "&maximizations=15.03.2024_12%3A02%3A00&end=15.03.2024%2012%3A10%3A00&p=0&r=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        statistic rec(&canvas);
        rec.init();
        rec.SessionHash(Session);
        rec.Track(c.track);
        rec.Restart(c.restart);
        for (const double s : c.pausedAfter) {
            // The clock is set first, as the record takes its stamp from it at the moment of the
            // call.
            p.clock.set(start.addSeconds(s));
            rec.addMinimization();
        }
        for (const double s : c.resumedAfter) {
            // All pauses are entered before the resumes, so the clock goes back from 183 to 120
            // seconds here. That does no harm to the test, as the two kinds are kept in separate
            // lists.
            p.clock.set(start.addSeconds(s));
            rec.addMaximization();
        }
        p.clock.set(start.addSeconds(600));
        const std::string achiv = rec.Ma().buildAchivStr();
        ASSERT_EQ(achiv, "3:0:0_7:0:0_12:0:0");

        // The server keeps its requests across the cases, so the count before the upload shows
        // that exactly one was added.
        const size_t before = server.seen("/statistic.php").size();
        platform::LogCapture log;
        checker.sendAchivToServer(rec.Ma(), rec);
        complete();
        const auto uploads = server.seen("/statistic.php");
        ASSERT_EQ(uploads.size(), before + 1);
        const Seen& up = uploads.back();

        // The hash covers the session, the digest and the flags as plain text. Taking the encoded
        // form, with %3A for ":", would give another value.
        const std::string hash = md5LowerHex(Session + WebTextFileChecker::uploadDigest() + achiv);
        EXPECT_EQ(up.target, std::string("/statistic.php?session=") + Session +
                                 "&achiv=3%3A0%3A0_7%3A0%3A0_12%3A0%3A0&hash=" + hash + "&" + c.query);
        EXPECT_EQ(partNames(up.target), (std::vector<std::string>{"session", "achiv", "hash", "start", "track",
                                                                   "minimizations", "maximizations", "end", "p", "r"}));
        // What the server reads back.
        EXPECT_EQ(up.params.find("achiv")->second, achiv);
        EXPECT_EQ(up.params.find("start")->second, "15.03.2024_12:00:00");
        EXPECT_EQ(up.params.find("end")->second, "15.03.2024 12:10:00");
        EXPECT_TRUE(log.contains("Upload from server: saved"));
        // Back to 12:00:00, because the next case makes a new record and expects that start time
        // in its query.
        p.clock.set(start);
    }
}

TEST_F(WebTextFileCheckerTest, EachUnlockUploadsTheFlagsOfItsMoment) {
    canvas.server = &checker;
    // Both states are reached before the client is polled to the end, so two uploads are under way
    // together. Each must carry the flags and track of its own moment, not those at the time of
    // sending.
    for (const int32_t id : {3, 7}) {
        st.addStateID(id);
        st.checkCurrentAchiev(id);
    }
    complete();
    std::vector<std::pair<std::string, std::string>> uploads;  // (achiv, track) as the server read them
    for (const auto& up : server.seen("/statistic.php"))
        uploads.emplace_back(up.params.find("achiv")->second, up.params.find("track")->second);
    // Requests that are under way together may arrive in either order, so they are sorted before
    // the comparison.
    std::sort(uploads.begin(), uploads.end());
    EXPECT_EQ(uploads, (std::vector<std::pair<std::string, std::string>>{{"3:0:1_7:0:0_12:0:0", "3"},
                                                                           {"3:0:1_7:0:1_12:0:0", "3;7"}}));
    // Both reached states asked for the percentages; the second waited for the first download.
    EXPECT_EQ(server.seen("/achievments.txt").size(), 1u);
    EXPECT_TRUE(st.Ma().FirstDataLoad());
}

TEST_F(WebTextFileCheckerTest, ErrorReportArrivesWithItsTextIntact) {
    canvas.server = &checker;
    // Holds characters that mean something in a query ("&", "#", "%", "+", "?", "=", ";"), a line
    // break and Cyrillic text. An "&" left as it is would cut the text short, and a bare "+" could
    // be read back as a space.
    const std::string message = "Нет ветки 12 & записи #4\nвторая строка: 50% + ещё?a=b;c";
    platform::LogCapture log;
    ErrorController::sendErrorStack(std::runtime_error(message), Session, &canvas);
    complete();

    const auto reports = server.seen("/errorController.php");
    ASSERT_EQ(reports.size(), 1u);
    const Seen& report = reports.front();
    EXPECT_EQ(partNames(report.target), (std::vector<std::string>{"session", "text"}));
    EXPECT_EQ(report.params.count("text"), 1u);
    EXPECT_EQ(report.params.find("session")->second, Session);
    EXPECT_EQ(report.params.find("text")->second, "StackTrace: std::runtime_error " + message);
    // Nothing but unreserved characters and escapes on the wire.
    const std::string query = report.target.substr(report.target.find("&text=") + 6);
    EXPECT_EQ(query.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos)
        << query;
    EXPECT_TRUE(log.contains("Upload error to server: stored"));
}

TEST_F(WebTextFileCheckerTest, FailedUploadsAndReportsAreOnlyLogged) {
    // The same check for two kinds of request and two kinds of failure; send picks the request,
    // and prefix the log line that belongs to it.
    struct Case {
        const char* what;
        std::string base;
        std::function<void(WebTextFileChecker&, statistic&)> send;
        std::string prefix;
        std::string cause;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    const auto upload = [](WebTextFileChecker& to, statistic& rec) { to.sendAchivToServer(rec.Ma(), rec); };
    const auto report = [](WebTextFileChecker& to, statistic&) { to.sendErrorToServer("broken", Session); };
    const Case cases[] = {
        {"upload, 404", server.url("/nothing/"), upload, "Error during load server: ", "HTTP 404"},
        {"upload, refused", refused, upload, "Error during load server: ", "onnect"},
        {"report, 404", server.url("/nothing/"), report, "Error during send error to server: ", "HTTP 404"},
        {"report, refused", refused, report, "Error during send error to server: ", "onnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the request, to show that a failed upload leaves the flags as they were.
        const std::string flags = st.Ma().buildAchivStr();
        WebTextFileChecker to(http, c.base);
        platform::LogCapture log;
        c.send(to, st);
        complete();
        EXPECT_TRUE(hasLine(log, c.prefix, c.cause));
        EXPECT_FALSE(log.contains("Upload from server"));
        EXPECT_FALSE(log.contains("Upload error to server"));
        EXPECT_EQ(st.Ma().buildAchivStr(), flags);
        EXPECT_FALSE(st.Ma().FirstDataLoad());
        EXPECT_TRUE(st.Track().empty());
    }
    // Neither kind of failure reaches a registered handler: the 404 cases ask under "/nothing/",
    // and the refused ones never connect to this server.
    EXPECT_TRUE(server.seen("/statistic.php").empty());
    EXPECT_TRUE(server.seen("/errorController.php").empty());
}

}  // namespace
}  // namespace parlevo::statistic
