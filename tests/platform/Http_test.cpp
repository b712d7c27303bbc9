/*
 * Drives the curl client and the offline client through their shared cycle: get() queues a
 * request, and its callback runs later, from polling on the caller's thread. TestServer answers
 * over loopback with texts, redirects and bodies of chosen or endless size, while SilentSocket and
 * closedPort() provide the two ways of getting no answer. Most curl tests go through fetch(),
 * which checks the cycle's rules for one request before handing back the result. No test needs an
 * outside network.
 */
#include "platform/Http.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/Log.h"
#include "support/Loopback.h"

namespace parlevo::platform {
namespace {

// A loopback server answering "/achievments.txt" with a text and everything else with 404.
class TestServer {
public:
    TestServer() {
        server_.Get("/achievments.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("a b 3:12.7_7:0.5", "text/plain");
        });
        server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("text"), "text/plain");
        });
        server_.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
        server_.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("bytes")), 'x'), "text/plain");
        });
        // A body without a declared length that never ends.
        server_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'y');
                // Passing on the result of write() ends the stream once the client has hung up;
                // otherwise the handler would go on for ever.
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // Routes are registered before serving starts, so no request can meet a half-filled table.
        port_ = parlevo::testing::serveOnLoopback(server_, thread_);
    }
    // stop() has to come first: join() waits for the serving thread, which runs until the server
    // is stopped.
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A socket that listens but never accepts: connections are made by the kernel and never answered.
class SilentSocket {
public:
    SilentSocket() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below in network
        // byte order.
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentSocket() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on which nothing listens.
int closedPort() {
    // The number is copied out before the destructor closes the socket, so the caller gets a port
    // that was just released.
    const SilentSocket s;
    return s.port();
}

// Runs one request to its end on this thread, the way the frame loop does.
HttpResult fetch(Http& http, const std::string& url, double maxSeconds = 5) {
    std::optional<HttpResult> result;
    const auto caller = std::this_thread::get_id();
    std::thread::id deliveredOn;
    http.get(url, [&](const HttpResult& r) {
        result = r;
        deliveredOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(result) << "a result must not arrive inside get()";
    EXPECT_EQ(http.pending(), 1u);
    EXPECT_TRUE(waitIdle(http, maxSeconds));
    // If the callback never ran, deliveredOn still holds the id of no thread and this check fails
    // too.
    EXPECT_EQ(deliveredOn, caller);
    // Status -1 matches no expected value, so a missing result shows up as failed checks in the
    // calling test.
    return result.value_or(HttpResult{false, -1, "", "no result"});
}

TEST(CurlHttp, TextOfASuccessfulRequestArrivesThroughPoll) {
    TestServer server;
    CurlHttp http;
    const HttpResult r = fetch(http, server.url("/achievments.txt"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, "a b 3:12.7_7:0.5");
    EXPECT_EQ(r.error, "");
}

// The window starts without libcurl and its TLS stack: they come with the first request.
TEST(CurlHttp, OpensItsLibraryAtTheFirstRequestOnly) {
    const auto loaded = [] {
        // RTLD_NOLOAD gives a handle only if the library is already in the process and never loads
        // it. A handle obtained this way adds a reference, which dlclose gives back.
        void* library = dlopen(CurlHttp::DefaultLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (library) dlclose(library);
        return library != nullptr;
    };
    // Loading is process-wide, so the answer depends on which tests ran earlier in the same
    // process.
    if (loaded()) GTEST_SKIP() << "an earlier test in this process opened libcurl already";
    TestServer server;
    CurlHttp http;
    EXPECT_FALSE(loaded()) << "made, not yet asked: libcurl must not be open";
    EXPECT_TRUE(fetch(http, server.url("/achievments.txt")).ok);
    EXPECT_TRUE(loaded());
}

// Without the library the game plays on: each request fails, from poll(), with the reason.
TEST(CurlHttp, WithoutItsLibraryEveryRequestFailsWithTheReason) {
    TestServer server;
    CurlHttp http(CurlHttp::Timeouts{}, CurlHttp::DefaultMaxResponseBytes, "libparlevo-no-such-curl.so.4");
    // The second pass shows that a failed load does not leave later requests hanging or without a
    // reason.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const HttpResult r = fetch(http, server.url("/achievments.txt"));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.error.find("libcurl could not be loaded"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("libparlevo-no-such-curl.so.4"), std::string::npos) << r.error;
    }
    EXPECT_EQ(http.pending(), 0u);
}

TEST(CurlHttp, FailuresCarryTheirCause) {
    TestServer server;
    SilentSocket silent;
    CurlHttp http(CurlHttp::Timeouts{0.5, 0.5});
    struct Case {
        std::string url;
        int status;
        std::string error;  // a part of the error text
    };
    // Status 0 means that no HTTP answer arrived. The fragments "onnect" and "imed out" leave out
    // their first letter so that its case does not matter. The redirect to a file: address keeps
    // its 302 and is reported as a failure instead of being followed, and a file: address asked
    // for directly fails as well.
    const Case cases[] = {
        {server.url("/missing"), 404, "HTTP 404"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", 0, "onnect"},
        {"http://127.0.0.1:" + std::to_string(silent.port()) + "/", 0, "imed out"},
        {server.url("/file"), 302, ""},
        {"file:///etc/hostname", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Well within curl's own time-outs: the half-second ones given here end the request.
        const HttpResult r = fetch(http, c.url, 3);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, c.status);
        // An empty fragment is found in any text, so this line is what demands a reason in the
        // last two cases.
        EXPECT_NE(r.error, "");
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST(CurlHttp, ABodyBeyondTheLimitEndsItsRequestWithAnError) {
    TestServer server;
    CurlHttp http;
    struct Case {
        std::string path;
        bool ok;
    };
    const std::string limit = std::to_string(CurlHttp::DefaultMaxResponseBytes);
    // The first two cases sit on either side of the boundary: exactly the limit is accepted, one
    // byte more is refused. The endless body has no declared length, so it can only be caught by
    // counting what arrives.
    const Case cases[] = {
        {"/sized?bytes=" + limit, true},
        {"/sized?bytes=" + std::to_string(CurlHttp::DefaultMaxResponseBytes + 1), false},
        {"/sized?bytes=20000000", false},
        {"/endless", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // An endless body ends at the limit, not at a time-out.
        const HttpResult r = fetch(http, server.url(c.path), 3);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.text.size(), CurlHttp::DefaultMaxResponseBytes);
        } else {
            // A refused body is dropped whole; the part received so far is not handed over as
            // text.
            EXPECT_TRUE(r.text.empty());
            EXPECT_EQ(r.error, "the response is larger than " + limit + " bytes");
        }
    }
}

TEST(CurlHttp, SeveralRequestsAndRequestsStartedFromACallback) {
    TestServer server;
    CurlHttp http;
    std::vector<std::string> texts;
    for (const char* word : {"one", "two", "three"})
        http.get(server.url("/echo?text=") + word, [&](const HttpResult& r) {
            texts.push_back(r.text);
            // This request starts while another's result is being delivered, so the client must
            // accept additions to its list at that moment, and waiting for idle has to include the
            // newcomer.
            if (r.text == "two") http.get(server.url("/echo?text=four"), [&](const HttpResult& r2) { texts.push_back(r2.text); });
        });
    EXPECT_EQ(http.pending(), 3u);
    ASSERT_TRUE(waitIdle(http, 5));
    // Answers may finish in any order, so they are sorted before comparing; alphabetically "four"
    // comes first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"four", "one", "three", "two"}));
}

TEST(OfflineHttp, RequestsFailOnTheNextPollEvenAfterAFailingCallback) {
    LogCapture capture;
    OfflineHttp http;
    std::vector<HttpResult> results;
    http.get("http://example.invalid/a", [&](const HttpResult& r) {
        results.push_back(r);
        // An exception from one callback must not escape poll() or cost the next request its
        // result: it ends up in the log, and the second callback still runs in the same poll.
        throw std::runtime_error("percentage text has no third word");
    });
    http.get("http://example.invalid/b", [&](const HttpResult& r) { results.push_back(r); });
    // Even a failure known at once waits for poll(), the same rule fetch() checks for the curl
    // client.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(http.pending(), 2u);
    http.poll();
    EXPECT_TRUE(capture.contains("percentage text has no third word"));
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "offline");
    }
    EXPECT_EQ(http.pending(), 0u);
    // The list of requested addresses keeps its order and outlives delivery, so it can be checked
    // after nothing is pending.
    EXPECT_EQ(http.requested, (std::vector<std::string>{"http://example.invalid/a", "http://example.invalid/b"}));
}

}  // namespace
}  // namespace parlevo::platform
