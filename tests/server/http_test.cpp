/*
 * These tests drive a real HTTP server on loopback and compare what its clients were told with
 * what the store, the log or the kernel shows afterwards. Most run on a fixture that binds a free
 * port and serves from a second thread over a SQLite store, so requests pass through the server
 * and the service to the database. Reading the log has to wait until serving has stopped, while
 * the store stays readable after that because the fixture owns it. The last two tests build their
 * own server to control when, or whether, its loop runs.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "HttpServer.h"
#include "ServerTestSupport.h"
#include "Service.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;
using parlevo::servertest::Tally;

// The server on a free loopback port, serving from its own thread.
class HttpTest : public ::testing::Test {
protected:
    // Declaration order matters from here to the thread: members are initialised from top to
    // bottom, and each uses ones above it. The store opens its file in the directory, the service
    // refers to the store, the server to the service and the log, and the port must be bound
    // before the thread enters run().
    parlevo::testing::TempDir dir;
    std::unique_ptr<Store> store = openSqliteStore((dir.path() / "s.db").string());
    Service service{*store, StoryInfo{}, options(), [] { return int64_t{1798053000}; }};
    std::ostringstream log;
    HttpServer server{service, &log};
    int port = server.bind("127.0.0.1", 0);
    std::thread serving{[this] { server.run(); }};

    static ServiceOptions options() {
        ServiceOptions o;
        o.digest = Digest;
        o.adminToken = "the-admin-token";
        return o;
    }
    // Joins before the members are destroyed: a std::thread destroyed while still joinable ends
    // the whole process.
    void TearDown() override { stopServing(); }
    // May run twice in one test, once from the body and again from TearDown; the joinable() check
    // makes the second join a no-op. The stop has to come first, since the join waits for run() to
    // return.
    void stopServing() {
        server.stop();
        if (serving.joinable()) serving.join();
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5);
        c.set_read_timeout(10);
        return c;
    }
};

TEST_F(HttpTest, ConcurrentUploadsFromManyClientsLoseNothing) {
    constexpr int Threads = 16, Each = 50;
    std::atomic<int> acknowledged{0}, other{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < Threads; ++t)
        clients.emplace_back([&, t] {
            auto c = client();
            // Even-numbered clients reuse one connection and odd-numbered ones connect anew for
            // each upload, so both ways are exercised together.
            c.set_keep_alive(t % 2 == 0);
            for (int i = 0; i < Each; ++i) {
                const std::string achiv = "3:" + std::to_string(i % 2) + ":" + std::to_string(i % 3 == 0) + "_9:1:1";
                // Each client cycles through five sessions of its own: client 2 uses 200 to 204
                // and sends ten uploads to each. No two clients share a session, which gives 16 *
                // 5 = 80 sessions from 800 uploads.
                const auto r = c.Get("/statistic.php?" + uploadQuery(session(t * 100 + i % 5), achiv, Digest));
                if (r && r->status == 200 && r->body == "OK")
                    ++acknowledged;
                else
                    ++other;
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(acknowledged, Threads * Each);
    EXPECT_EQ(store->uploadCount(), acknowledged);
    // 80 sessions, every one at 9 with its latest upload.
    const auto counts = store->achievementCounts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], (AchievementCount{9, 80, 80}));
}

TEST_F(HttpTest, StoppingWhileUploadsArriveKeepsEveryAcknowledgedOne) {
    Tally acknowledged;
    std::atomic<bool> go{true};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            auto c = client();
            for (int i = 0; go; ++i) {
                const auto r = c.Get("/statistic.php?" + uploadQuery(session(t * 1000 + i), "3:0:1", Digest));
                if (r && r->status == 200) ++acknowledged;
            }
        });
    ASSERT_TRUE(acknowledged.waitFor(50));
    // The clients are still sending when the server stops, so some uploads are caught midway.
    // Clearing the flag first would let them finish quietly and leave nothing to race.
    stopServing();
    go = false;
    for (auto& c : clients) c.join();
    EXPECT_GE(acknowledged, 50);
    // Equality checks both directions: an acknowledged upload that was not stored makes the count
    // too small, and a stored one whose client never got its 200 makes it too large.
    EXPECT_EQ(store->uploadCount(), acknowledged);
}

TEST_F(HttpTest, HeadAnswersWithoutABodyAndOtherMethodsAreRefused) {
    auto c = client();
    const auto head = c.Head("/achievments.txt");
    ASSERT_TRUE(head);
    // The store is still empty, so there are no percentages to answer with.
    EXPECT_EQ(head->status, 503);
    EXPECT_TRUE(head->body.empty());
    const auto post = c.Post("/statistic.php", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
    const auto page = c.Get("/", {{"Authorization", "Bearer the-admin-token"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
}

TEST_F(HttpTest, TheQueryReachesTheServiceUndecoded) {
    auto c = client();
    // "%2B" is a "+" in the value, a bare "+" stays a "+": both reach the store as sent.
    std::string q = uploadQuery(session(1), "3:0:1", Digest);
    // Inserts right after "&start=", which is 7 characters long, and replaces nothing. Decoding
    // the query as a form before the service sees it would turn the bare "+" into a space and
    // store "a+b c" in front of the date.
    q.replace(q.find("&start=") + 7, 0, "a%2Bb+c");
    const auto r = c.Get("/statistic.php?" + q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "s.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"start\" FROM uploads", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "a+b+c15.03.2024_11:00:00");
    sqlite3_finalize(st);
    sqlite3_close(db);
    // E0 opens a three-byte UTF-8 sequence and only one more byte follows, so the text is refused,
    // and the answer names the parameter.
    const auto bad = c.Get("/errorController.php?session=" + session(1) + "&text=%E0%A4");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("text"), std::string::npos);
}

TEST_F(HttpTest, TheLogHasOneLinePerRequestWithoutTheQuery) {
    auto c = client();
    ASSERT_TRUE(c.Get("/?token=the-admin-token"));
    ASSERT_TRUE(c.Get("/?token=wrong"));
    ASSERT_TRUE(c.Get("/statistic.php?" + uploadQuery(session(1), "3:0:1", Digest)));
    ASSERT_TRUE(c.Get("/nothing"));
    // The log is a plain string stream written while serving, so it is read only after the serving
    // thread has been joined.
    stopServing();
    const std::string text = log.str();
    EXPECT_EQ(text.find("the-admin-token"), std::string::npos) << text;
    EXPECT_EQ(text.find("session"), std::string::npos) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u) << text;
    // The query appears only as its length: "token=the-admin-token" is 6 + 15 = 21 characters, and
    // "token=wrong" is 11.
    EXPECT_NE(lines[0].find(" 127.0.0.1 GET / query=21 200 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 127.0.0.1 GET / query=11 401 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" GET /statistic.php query="), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(" GET /nothing query=0 404 "), std::string::npos) << lines[3];
    // Time first, duration last.
    EXPECT_EQ(lines[0].substr(0, 3), "202");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "ms");
}

// Request lines pass the HTTP library's own 8 KiB limit whole, up to the service's 64 KiB query, on
// connections kept alive between long and short requests.
TEST_F(HttpTest, RequestLinesUpToTheQueryLimitArriveWhole) {
    auto c = client();
    c.set_keep_alive(true);
    // Builds a target whose query, without the path and the "?", is exactly `length` characters.
    // The length must be no smaller than the unpadded query, or the unsigned subtraction wraps
    // round.
    const auto padded = [](int n, size_t length) {
        const std::string q = uploadQuery(session(n), "3:0:1", Digest) + "&pad=";
        return "/statistic.php?" + q + std::string(length - q.size(), 'a');
    };
    struct Case {
        int session;
        size_t queryLength;
        int status;
    };
    // The limit is inclusive: 65536 characters pass and 65537 get 414. A short request follows
    // each refused one, to show that the client is served again afterwards.
    const Case cases[] = {{1, 8000, 200}, {2, 20000, 200}, {3, 300, 200}, {4, 64 * 1024, 200},
                          {5, 64 * 1024 + 1, 414}, {6, 500, 200}, {7, 200 * 1024, 414}, {8, 400, 200}};
    int stored = 0;
    for (const Case& k : cases) {
        const auto r = c.Get(padded(k.session, k.queryLength));
        ASSERT_TRUE(r) << k.queryLength;
        EXPECT_EQ(r->status, k.status) << k.queryLength;
        if (k.status == 200) ++stored;
    }
    EXPECT_EQ(store->uploadCount(), stored);
    std::set<std::string> sessions;
    store->forEachLatest([&](const SessionState& s) { sessions.insert(s.session); });
    EXPECT_EQ(sessions, (std::set<std::string>{session(1), session(2), session(3), session(4), session(6), session(8)}));
}

// stop() may come from another thread at any moment, even before run() has begun: run() returns.
TEST(HttpServerStop, AStopRacingTheStartEndsRun) {
    parlevo::testing::TempDir dir;
    auto store = openSqliteStore((dir.path() / "s.db").string());
    Service service{*store, StoryInfo{}, ServiceOptions{}, [] { return int64_t{0}; }};
    for (int i = 0; i < 20; ++i) {
        HttpServer server{service, nullptr};
        const int port = server.bind("127.0.0.1", 0);
        EXPECT_GT(port, 0);
        // Started before run() is called, so the stop can land on either side of the loop's start;
        // the repeats vary the timing. A stop forgotten because it came early would leave run()
        // waiting and hang the test.
        std::thread stopper([&] { server.stop(); });
        server.run();
        stopper.join();
    }
}

// Players arriving at once wait for the server to take their connection instead of having their
// first packet dropped, which makes their system try again only a second later. Here nothing is
// accepted at all: every connection must still be made by the system alone.
TEST(HttpServerBacklog, ManyConnectionsArrivingAtOnceAreMadeBeforeTheServerTakesThem) {
    parlevo::testing::TempDir dir;
    auto store = openSqliteStore((dir.path() / "s.db").string());
    Service service{*store, StoryInfo{}, ServiceOptions{}, [] { return int64_t{0}; }};
    HttpServer server{service, nullptr};
    // run() is never called on this server, so bind() alone must leave the socket listening with
    // room for all 64 connections in its queue.
    const int port = server.bind("127.0.0.1", 0);
    constexpr int Clients = 64;
    std::vector<int> fds;
    for (int i = 0; i < Clients; ++i) {
        // Non-blocking, so connect() returns at once and all 64 attempts are under way before the
        // first is checked.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    int made = 0;
    // One deadline for all the sockets together, set below the one-second retry so that a
    // connection whose first packet was dropped is not counted.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    for (const int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        int error = -1;
        socklen_t length = sizeof error;
        // Once the deadline has passed the wait is clamped to 0, which still counts a connection
        // already made; a negative timeout would make poll() wait without end. A failed connect
        // also reports the socket as ready, so SO_ERROR decides whether it was made.
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            ++made;
        ::close(fd);
    }
    EXPECT_EQ(made, Clients);
}

}  // namespace
