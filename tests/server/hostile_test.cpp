// What a hostile client sends, each on loopback and bounded in time and size, and what the server
// must then still do for everyone else.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "HttpServer.h"
#include "Query.h"
#include "ServerTestSupport.h"
#include "Service.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;
using namespace std::chrono_literals;

// A raw connection, for what no well-behaved client sends.
class Raw {
public:
    explicit Raw(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() { ::close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool send(const std::string& bytes) {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes the connection or `most` passes; closed() tells which.
    std::string readUntilClosed(std::chrono::milliseconds most = 5s) {
        return readUntil(most, [](const std::string&) { return false; });
    }
    bool closed() const { return closed_; }
    // One answer, head and body, on a connection kept alive; what came when `most` passes or it closes.
    std::string readAnswer(std::chrono::milliseconds most = 5s) {
        return readUntil(most, [](const std::string& got) {
            const size_t end = got.find("\r\n\r\n");
            if (end == std::string::npos) return false;
            const size_t at = got.find("Content-Length: ");
            const size_t length = at < end ? std::stoul(got.substr(at + 16)) : 0;
            return got.size() >= end + 4 + length;
        });
    }

private:
    template <typename Done>
    std::string readUntil(std::chrono::milliseconds most, Done done) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + most;
        while (!done(got)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    int fd_ = -1;
    bool connected_ = false, closed_ = false;
};

int statusOf(const std::string& response) {
    return response.size() > 12 && response.starts_with("HTTP/1.1 ") ? std::stoi(response.substr(9, 3)) : 0;
}
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Hostile : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    std::unique_ptr<Store> store = openSqliteStore((dir.path() / "s.db").string());
    Service service{*store, StoryInfo{}, options(), [] { return int64_t{1798053000}; }};
    std::unique_ptr<HttpServer> server;
    int port = 0;
    std::thread serving;

    static ServiceOptions options() {
        ServiceOptions o;
        o.digest = Digest;
        o.adminToken = "the-admin-token-of-16";
        return o;
    }
    void start(HttpLimits limits) {
        // Something to answer with: the percentages need one upload.
        store->addUpload(std::get<Upload>(readUpload(std::get<Params>(parseQuery(uploadQuery(session(1), "3:0:1", Digest))),
                                                     Digest, 1798053000)));
        server = std::make_unique<HttpServer>(service, nullptr, limits);
        port = server->bind("127.0.0.1", 0);
        serving = std::thread([this] { server->run(); });
    }
    void TearDown() override {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5);
        c.set_read_timeout(5);
        return c;
    }
    // A player's request, answered within the client's five seconds.
    void othersAreServed() {
        const auto r = client().Get("/achievments.txt");
        ASSERT_TRUE(r) << "a normal request was not answered";
        EXPECT_EQ(r->status, 200);
    }
};

// Clients that send their head a byte at a time, or nothing at all, hold no thread: others are served
// meanwhile, and each such connection ends at the deadline for its head however it trickles.
TEST_F(Hostile, SlowAndIdleConnectionsStallNobodyAndEndAtTheHeadDeadline) {
    HttpLimits limits;
    limits.threads = 2;
    limits.headDeadline = 400ms;
    start(limits);
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<Raw>(port));
        if (i % 2 == 0) {
            ASSERT_TRUE(slow.back()->send("GET /achievments.txt HTTP/1.1\r\nHo"));
        }
    }
    othersAreServed();
    // One keeps sending a byte every 100 ms; the deadline holds for the head as a whole.
    Raw trickle(port);
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 40 && !trickle.closed(); ++i) {
        trickle.send("X");
        trickle.readUntilClosed(100ms);
    }
    EXPECT_TRUE(trickle.closed());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    slow.front()->readUntilClosed();
    EXPECT_TRUE(slow.front()->closed());
}

TEST_F(Hostile, ConnectionsFromOneAddressAreCapped) {
    HttpLimits limits;
    limits.perAddress = 4;
    start(limits);
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Raw>(port));
    // Every one of the four is taken before the fifth is made: each is answered once.
    for (auto& h : held) {
        ASSERT_TRUE(h->send("GET /achievments.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(statusOf(h->readAnswer()), 200);
    }
    Raw fifth(port);
    fifth.send("GET /achievments.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string refused = fifth.readUntilClosed();
    EXPECT_TRUE(fifth.closed());
    EXPECT_EQ(statusOf(refused), 0);
    held.pop_back();
    bool served = false;
    // The closed one is let go as the server sees it go: one of a few tries is served.
    for (int i = 0; i < 50 && !served; ++i) {
        Raw next(port);
        next.send("GET /achievments.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        served = statusOf(next.readUntilClosed()) == 200;
    }
    EXPECT_TRUE(served);
}

// What one request may make the server hold is bounded: long header lines 431, a body 413, and a
// body is never read as the next request of the connection.
TEST_F(Hostile, OverlongHeadsAndBodiesAreRefusedAndEndTheConnection) {
    start({});
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const std::string body = "GET /nothere HTTP/1.1\r\nHost: x\r\n\r\n";
    const Case cases[] = {
        {"header lines past the limit",
         "GET /achievments.txt HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200 * 1024, 'a') + "\r\n\r\n", 431},
        {"many header lines", [] {
             std::string s = "GET /achievments.txt HTTP/1.1\r\nHost: x\r\n";
             for (int i = 0; i < 5000; ++i) s += "X-" + std::to_string(i) + ": " + std::string(40, 'b') + "\r\n";
             return s + "\r\n";
         }(), 431},
        {"a request line past the limit", "GET /achievments.txt?" + std::string(200 * 1024, 'q') + " HTTP/1.1\r\n\r\n", 414},
        {"a GET with a body that holds a request",
         "GET /achievments.txt HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, 413},
        {"a chunked GET", "GET /achievments.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw raw(port);
        raw.send(c.bytes);
        const std::string got = raw.readUntilClosed();
        EXPECT_EQ(statusOf(got), c.status) << got.substr(0, 200);
        EXPECT_TRUE(raw.closed());
        EXPECT_EQ(countOf(got, "HTTP/1.1 "), 1u) << got;
    }
    othersAreServed();
}

// On a kept-alive connection each request is answered for its own target, as a proxy that reuses
// connections needs.
TEST_F(Hostile, EachRequestOnAKeptAliveConnectionIsAnsweredForItsOwnTarget) {
    start({});
    Raw raw(port);
    raw.send("GET /achievments.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
             "GET /nothere HTTP/1.1\r\nHost: x\r\n\r\n"
             "GET /?token=wrong-token-of-sixteen HTTP/1.1\r\nHost: x\r\n\r\n"
             "GET /statistic.php?session=bad HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string got = raw.readUntilClosed();
    std::vector<int> statuses;
    for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(got.substr(at + 9, 3)));
    EXPECT_EQ(statuses, (std::vector<int>{200, 404, 401, 400})) << got;
    EXPECT_EQ(store->uploadCount(), 1);
}

// Ranges are not served: the answer is the whole text once, whatever the request asks.
TEST_F(Hostile, ManyRangesGetTheTextOnce) {
    start({});
    const auto plain = client().Get("/achievments.txt");
    ASSERT_TRUE(plain);
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 2000; ++i) ranges += ",0-";
    const auto r = client().Get("/achievments.txt", {{"Range", ranges}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, plain->body);
}

// SIGTERM does not wait for slow clients: the loop ends while they trickle.
TEST_F(Hostile, StoppingDoesNotWaitForSlowClients) {
    start({});
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<Raw>(port));
        slow.back()->send("GET /achievments.txt HTTP/1.1\r\nHo");
    }
    othersAreServed();
    const auto began = std::chrono::steady_clock::now();
    server->stop();
    serving.join();
    // Well within the 10 s a slow head would otherwise have.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

}  // namespace
