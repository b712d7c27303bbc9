// Several statistics servers on one PostgreSQL, as behind a load balancer: each keeps nothing of its
// own between requests, so what the players see is what one server would show them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "PrivatePostgres.h"
#include "ServerTestSupport.h"
#include "Service.h"
#include "Store.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;
using parlevo::testing::PrivatePostgres;

// One server: its own store (connections), writers and HTTP front.
struct Running {
    std::unique_ptr<Store> store;
    std::unique_ptr<Service> service;
    std::unique_ptr<HttpServer> http;
    int port = 0;
    std::thread serving;

    explicit Running(const std::string& url) : store(openStore(url)) {
        ServiceOptions o;
        o.digest = Digest;
        o.writers = 4;
        service = std::make_unique<Service>(*store, StoryInfo{}, o, [] { return int64_t{1798053000}; });
        http = std::make_unique<HttpServer>(*service, nullptr);
        port = http->bind("127.0.0.1", 0);
        serving = std::thread([this] { http->run(); });
    }
    ~Running() {
        http->stop();
        serving.join();
    }
};

std::string sharesOf(const std::string& text) {
    const size_t second = text.find(' ', text.find(' ') + 1);
    return second == std::string::npos ? std::string() : text.substr(second + 1);
}

TEST(ManyServers, ThreeServersOnOnePostgresCountEveryAcknowledgedUploadOnceAndShowOneServersShares) {
    if (std::string why = PrivatePostgres::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    PrivatePostgres postgres;
    const std::string shared = postgres.createDatabase("shared");
    std::vector<std::unique_ptr<Running>> servers;
    for (int i = 0; i < 3; ++i) servers.push_back(std::make_unique<Running>(shared));
    Running alone(postgres.createDatabase("alone"));

    // Each client plays its own sessions in order, every upload to one of the three in turn and the
    // same upload to the lone server.
    constexpr int Clients = 12, Each = 40;
    std::atomic<int> acknowledged{0}, acknowledgedAlone{0}, other{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < Clients; ++t)
        clients.emplace_back([&, t] {
            std::vector<std::unique_ptr<httplib::Client>> to;
            for (const auto& s : servers) to.push_back(std::make_unique<httplib::Client>("127.0.0.1", s->port));
            httplib::Client lone("127.0.0.1", alone.port);
            for (int i = 0; i < Each; ++i) {
                const std::string achiv = "3:" + std::to_string(i % 2) + ":" + std::to_string(i % 3 == 0) + "_9:1:" +
                                          std::to_string((t + i) % 4 == 0) + "_12:0:" + std::to_string(i % 5 == 1);
                const std::string target = "/statistic.php?" + uploadQuery(session(t * 100 + i % 5), achiv, Digest, 0,
                                                                           std::to_string(t) + ";" + std::to_string(i));
                const auto r = to[static_cast<size_t>((t + i) % 3)]->Get(target);
                (r && r->status == 200 ? acknowledged : other)++;
                const auto a = lone.Get(target);
                (a && a->status == 200 ? acknowledgedAlone : other)++;
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(acknowledged, Clients * Each);
    // Exactly once: as many rows as acknowledged uploads, each upload (its track) once.
    const auto rows = postgres.query("shared", "SELECT count(*), count(DISTINCT track) FROM uploads");
    EXPECT_EQ(rows[0][0], std::to_string(acknowledged.load()));
    EXPECT_EQ(rows[0][1], std::to_string(acknowledged.load()));
    EXPECT_EQ(acknowledgedAlone, acknowledged);

    const auto aloneShares = httplib::Client("127.0.0.1", alone.port).Get("/achievments.txt");
    ASSERT_TRUE(aloneShares);
    ASSERT_EQ(aloneShares->status, 200);
    EXPECT_FALSE(sharesOf(aloneShares->body).empty());
    for (const auto& s : servers) {
        const auto r = httplib::Client("127.0.0.1", s->port).Get("/achievments.txt");
        ASSERT_TRUE(r);
        EXPECT_EQ(sharesOf(r->body), sharesOf(aloneShares->body));
    }
    EXPECT_EQ(servers[0]->store->achievementCounts(), alone.store->achievementCounts());
}

}  // namespace
