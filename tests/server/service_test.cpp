/*
 * Drives Service::handle with hand-built requests and checks the status, body and headers it
 * returns, then what reached the store behind it. Most tests share a fixture that opens a SQLite
 * store in a temporary directory and builds services over it. Two replacement stores make writes
 * fail, for good or for a while, to show how a failure reaches the client. Time comes from a
 * function given to each service, so dates in answers are constant, and the tests of waiting move
 * the clock by hand instead of sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "ServerTestSupport.h"
#include "Service.h"
#include "Store.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;

// Seconds since the Unix epoch. The expected answers spell this moment out as text, so a change
// here must be made in those strings as well.
constexpr int64_t Now = 1798053000;  // 2026-12-23T19:10:00Z

// Each test gets its own directory and database, so counts start at zero. Services built in one
// test share that store: a second service sees what the first one stored.
class ServiceTest : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    // Declared after the directory on purpose: members are destroyed in reverse order, so the
    // store is gone before the directory that holds its file.
    std::unique_ptr<Store> store = openSqliteStore((dir.path() / "s.db").string());

    // An empty digest is replaced by the one the test uploads carry, so a test sets only the
    // options it is about. The clock stands still at Now; tests that need it to move build their
    // Service themselves.
    Service make(ServiceOptions o = {}) {
        if (o.digest.empty()) o.digest = Digest;
        return Service(*store, StoryInfo{}, std::move(o), [] { return Now; });
    }
    // Leaves remoteAddress at its default, so requests made here all count as coming from one
    // address. Tests about limits per address use from() instead.
    static Request get(const std::string& path, const std::string& query = {}, const std::string& method = "GET") {
        return Request{method, path, query, {}};
    }
};

// The achievement text reads key:previous:reached, joined by underscores, so 3:0:1_7:1:0 says that
// 3 was reached and that 7 was only at its fork.
TEST_F(ServiceTest, StoresAnUploadAndAnErrorReport) {
    Service s = make();
    const Response up = s.handle(get("/statistic.php", uploadQuery(session(1), "3:0:1_7:1:0", Digest)));
    EXPECT_EQ(up.status, 200);
    EXPECT_EQ(up.body, "OK");
    // The text arrives percent-encoded: %3A is a colon and each %20 a space. The group checked
    // below must hold both spaces, so the decoded text may not be trimmed or squeezed.
    const Response err = s.handle(get("/errorController.php", "session=" + session(1) + "&text=StackTrace%3A%20%20boom"));
    EXPECT_EQ(err.status, 200);
    EXPECT_EQ(err.body, "OK");
    EXPECT_EQ(store->uploadCount(), 1);
    const Report r = store->report();
    ASSERT_EQ(r.errorGroups.size(), 1u);
    EXPECT_EQ(r.errorGroups[0], (std::pair<std::string, int64_t>{"StackTrace:  boom", 1}));
    // The day is taken from the service's clock, not from anything in the query.
    EXPECT_EQ(r.playersPerDay, (std::vector<std::pair<std::string, int64_t>>{{"2026-12-23", 1}}));
}

// Every refusal of the service, with the status the game or a browser sees.
TEST_F(ServiceTest, RefusesWhatItCannotAnswer) {
    ServiceOptions o;
    o.basePath = "/game/";
    o.adminToken = "s3cret-token";
    Service s = make(o);
    // A query that would be accepted. The upload cases below spoil one thing in it or send it to
    // the wrong place, so the status can be put down to that one change.
    const std::string good = uploadQuery(session(1), "3:0:1", Digest);
    struct Case {
        const char* what;
        Request request;
        int status;
    };
    // Some rows lean on the form of this query: it already holds p, so a second p is a duplicate,
    // and cutting at "&r=" drops r and whatever follows it. The page answers 401 even where its
    // query cannot be decoded, while an upload with a bad escape gets 400. The wrong tokens differ
    // from the right one in the case of the last letter or by one extra character, so a comparison
    // that ignores case or stops at a prefix would show.
    const Case cases[] = {
        {"unknown name", get("/game/upload.php", good), 404},
        {"outside the base path", get("/statistic.php", good), 404},
        {"a file below the base", get("/game/x/statistic.php", good), 404},
        {"POST", get("/game/statistic.php", good, "POST"), 405},
        {"PUT", get("/game/achievments.txt", "", "PUT"), 405},
        {"DELETE on the page", get("/game/", "", "DELETE"), 405},
        {"a query over 64 KiB", get("/game/statistic.php", good + "&pad=" + std::string(64 * 1024, 'a')), 414},
        {"a bad escape", get("/game/statistic.php", good + "&x=%zz"), 400},
        {"a parameter twice", get("/game/statistic.php", good + "&p=1"), 400},
        {"a missing parameter", get("/game/statistic.php", good.substr(0, good.find("&r="))), 400},
        {"a wrong digest", get("/game/statistic.php", uploadQuery(session(1), "3:0:1", "OTHER")), 403},
        {"an error report without text", get("/game/errorController.php", "session=" + session(1)), 400},
        {"the page without a token", get("/game/"), 401},
        {"the page with a wrong token", get("/game/", "token=s3cret-tokeN"), 401},
        {"the page with a longer token", get("/game/", "token=s3cret-token2"), 401},
        {"the page with a bad query", get("/game/", "token=%"), 401},
        {"the page with a token of another scheme",
         Request{"GET", "/game/", "", {{"authorization", "Basic s3cret-token"}}}, 401},
    };
    int address = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each from an address of its own: wrong tokens from one address slow it down.
        Request request = c.request;
        request.remoteAddress = "10.0.0." + std::to_string(++address);
        const Response r = s.handle(request);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status == 405) {
            // at() throws when the header is absent, so a 405 without Allow fails the test too.
            EXPECT_EQ(r.headers.at("Allow"), "GET, HEAD");
        }
        if (c.status == 401) {
            // This is the common start of the right token and of the wrong ones, so the check
            // covers both giving away the secret and echoing the guess.
            EXPECT_EQ(r.body.find("s3cret"), std::string::npos);
        }
    }
    // Must come before the last request, which is accepted and stored. That request also shows
    // that the 414 above came from the length and not from the extra pad parameter.
    EXPECT_EQ(store->uploadCount(), 0);
    // The same query under the limit is taken.
    EXPECT_EQ(s.handle(get("/game/statistic.php", good + "&pad=" + std::string(60 * 1024, 'a'))).status, 200);
}

// Without a token the page does not exist at all: 404 rather than 401, and an empty token in the
// query does not match the empty setting.
TEST_F(ServiceTest, ThePageIsBehindTheTokenAndOffWithoutOne) {
    EXPECT_EQ(make().handle(get("/")).status, 404);
    EXPECT_EQ(make().handle(get("/", "token=")).status, 404);

    ServiceOptions o;
    o.adminToken = "tok";
    Service s = make(o);
    // The token is taken from the query or from a Bearer header, and HEAD passes the same check as
    // GET.
    for (const Request& r : {get("/", "token=tok"), Request{"GET", "/", "", {{"authorization", "Bearer tok"}}},
                             Request{"HEAD", "/", "", {{"authorization", "Bearer tok"}}}}) {
        const Response page = s.handle(r);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        // The page holds data meant for the token's holder, so no cache may keep a copy.
        EXPECT_EQ(page.headers.at("Cache-Control"), "no-store");
        // With default-src at 'none' the page can run no script and load nothing but inline styles
        // and data: images, and no other site can frame it. Markup that needs more has to change
        // this policy as well.
        EXPECT_EQ(page.headers.at("Content-Security-Policy"),
                  "default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'none'");
    }
}

// HEAD goes through the same checks as GET, with 403 for a wrong digest, but leaves out the write.
TEST_F(ServiceTest, AHeadRequestStoresNothing) {
    Service s = make();
    const std::string q = uploadQuery(session(1), "3:0:1", Digest);
    EXPECT_EQ(s.handle(get("/statistic.php", q, "HEAD")).status, 200);
    EXPECT_EQ(s.handle(get("/errorController.php", "session=" + session(1) + "&text=x", "HEAD")).status, 200);
    EXPECT_EQ(s.handle(get("/statistic.php", uploadQuery(session(1), "3:0:1", "OTHER"), "HEAD")).status, 403);
    EXPECT_EQ(store->uploadCount(), 0);
    EXPECT_EQ(store->report().errors, 0);
}

TEST_F(ServiceTest, ThePercentagesFollowEachSessionsLatestUpload) {
    Service s = make();
    // With no achievement key stored or known there is nothing to list, so the answer is 503
    // rather than an empty list with 200.
    EXPECT_EQ(s.handle(get("/achievments.txt")).status, 503);
    EXPECT_EQ(s.handle(get("/achievments.txt")).body, "not available yet");

    struct Step {
        int session;
        const char* achiv;
        int restart;
    };
    // Order matters: a later row of the same session replaces the earlier one in the counts. A
    // session counts as forked for a key when either of its two flags is set, and the percentage
    // is reached over forked.
    const Step steps[] = {
        {1, "3:0:1_7:0:0_12:0:0", 0},  // reached 3
        {2, "3:1:0_7:0:0_12:0:0", 0},  // at the fork of 3 only
        {3, "3:1:0_7:0:0_12:1:0", 0},  // first at the fork of 3, ...
        {3, "3:0:1_7:0:0_12:1:1", 0},  // ... then reached it, and 12 as well
        {4, "3:0:1_7:0:0_12:0:0", 0},  // reached 3, ...
        {4, "3:0:0_7:0:0_12:0:0", 1},  // ... then reset its progress: counts for nothing now
        {5, "3:0:0_7:0:0_12:1:0", 0},
        {6, "3:0:0_7:0:0_12:1:0", 0},
    };
    for (const auto& st : steps)
        ASSERT_EQ(s.handle(get("/statistic.php", uploadQuery(session(st.session), st.achiv, Digest, st.restart))).status,
                  200);
    // 3: reached by 1 and 3 of the forked 1, 2, 3; 7: nobody at its fork; 12: 3 of 3, 5, 6.
    const Response r = s.handle(get("/achievments.txt"));
    EXPECT_EQ(r.status, 200);
    // Key 3 gives 2 of 3, or 66.7, and key 12 gives 1 of 3, or 33.3. Key 7 has no forked session,
    // so it is written as a bare 0 without a decimal.
    EXPECT_EQ(r.body, "parlevo-server 2026-12-23T19:10:00Z 3:66.7_7:0_12:33.3");
    // Each entry is key, reached, forked.
    EXPECT_EQ(store->achievementCounts(),
              (std::vector<AchievementCount>{{3, 2, 3}, {7, 0, 0}, {12, 1, 3}}));
    // The upload count covers the history: all eight steps, though they came from six sessions.
    EXPECT_EQ(store->uploadCount(), 8);
}

// Known keys alone are enough for a 200. They are given as 12, 5 and come back in ascending order,
// each as 0 because no session has been at its fork.
TEST_F(ServiceTest, KnownAchievementsAreListedBeforeAnyUpload) {
    const int32_t keys[] = {12, 5};
    store->addKnownAchievements(keys);
    ServiceOptions o;
    o.serverName = "stats";
    const Response r = make(o).handle(get("/achievments.txt"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "stats 2026-12-23T19:10:00Z 5:0_12:0");
}

// Entries are key, reached, forked and are written in the order given, the negative key last. 0 of
// 5 gives 0.0 while 0 of 0 gives 0, so a reader can tell "nobody made it" from "nobody was there".
// 1 of 2000 is 0.05 percent and is written as 0.1.
TEST(PercentageText, OneDecimalWithAPointAndZeroWithoutAFork) {
    EXPECT_EQ(percentageText("n", "t", {{1, 1, 1}, {2, 2, 3}, {3, 1, 3}, {4, 0, 5}, {5, 0, 0}, {6, 1, 8}, {-7, 1, 2000}}),
              "n t 1:100.0_2:66.7_3:33.3_4:0.0_5:0_6:12.5_-7:0.1");
}

// A store that cannot store.
class BrokenStore final : public Store {
public:
    // The service has to catch this and turn it into an answer; the test calls handle() directly,
    // so an exception that got through would fail it.
    void addUploads(std::span<const Upload>, const LogMark*) override { throw std::runtime_error("disk full"); }
    int64_t loggedThrough(const std::string&) override { throw std::runtime_error("disk full"); }
    void addError(const ErrorReport&) override { throw std::runtime_error("disk full"); }
    void addKnownAchievements(std::span<const int32_t>) override {}
    // The read behind the percentages fails with a text of its own, while uploadCount and report
    // return empty values.
    std::vector<AchievementCount> achievementCounts() override { throw std::runtime_error("database gone"); }
    int64_t uploadCount() override { return 0; }
    Report report() override { return {}; }
    void forEachLatest(const std::function<void(const SessionState&)>&) override {}
};

TEST(ServiceFailure, AStoreFailureIsNeverAnsweredAsSuccess) {
    BrokenStore broken;
    ServiceOptions o;
    o.digest = Digest;
    Service s(broken, StoryInfo{}, o, [] { return Now; });
    const Response up = s.handle(Request{"GET", "/statistic.php", uploadQuery(session(1), "3:0:1", Digest), {}});
    EXPECT_EQ(up.status, 500);
    EXPECT_NE(up.body, "OK");
    // The cause goes into the note, which is separate from the body the client gets.
    EXPECT_NE(up.note.find("disk full"), std::string::npos);
    EXPECT_EQ(s.handle(Request{"GET", "/errorController.php", "session=" + session(1) + "&text=x", {}}).status, 500);
    EXPECT_EQ(s.handle(Request{"GET", "/achievments.txt", "", {}}).status, 500);
}

}  // namespace

namespace {

// A store that fails while `failing` is set, as a full or failing disk does, and stores otherwise.
class FlakyStore final : public Store {
public:
    // Takes ownership of the real store, which lives as long as this wrapper.
    explicit FlakyStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}
    // Atomic, so the test may switch it while another thread is inside addUploads.
    std::atomic<bool> failing{false};
    void addUploads(std::span<const Upload> u, const LogMark* m) override {
        // Thrown before the inner store is touched, so a failed group leaves no trace there. Only
        // uploads look at the flag; error reports and reads pass through at any time.
        if (failing) throw std::runtime_error("disk full");
        inner_->addUploads(u, m);
    }
    int64_t loggedThrough(const std::string& l) override { return inner_->loggedThrough(l); }
    void addError(const ErrorReport& r) override { inner_->addError(r); }
    void addKnownAchievements(std::span<const int32_t> k) override { inner_->addKnownAchievements(k); }
    std::vector<AchievementCount> achievementCounts() override { return inner_->achievementCounts(); }
    int64_t uploadCount() override { return inner_->uploadCount(); }
    Report report() override { return inner_->report(); }
    void forEachLatest(const std::function<void(const SessionState&)>& v) override { inner_->forEachLatest(v); }

private:
    std::unique_ptr<Store> inner_;
};

// Like get(), but with the sender's address, by which the service keeps its limits.
Request from(const std::string& address, const std::string& path, const std::string& query) {
    Request r{"GET", path, query, {}};
    r.remoteAddress = address;
    return r;
}

}  // namespace

// A refused write costs its upload only: the next upload is stored once the disk is back.
TEST_F(ServiceTest, StoringGoesOnOnceTheDiskRecovers) {
    // Has a file of its own, so the fixture's store takes no part in this test.
    FlakyStore flaky(openSqliteStore((dir.path() / "flaky.db").string()));
    ServiceOptions o;
    o.digest = Digest;
    Service s(flaky, StoryInfo{}, o, [] { return Now; });
    flaky.failing = true;
    EXPECT_EQ(s.handle(get("/statistic.php", uploadQuery(session(1), "3:0:1", Digest))).status, 500);
    // 503 and not 500: the read worked and found no committed key.
    EXPECT_EQ(s.handle(get("/achievments.txt")).status, 503);  // reads go on, from what is committed
    flaky.failing = false;
    EXPECT_EQ(s.handle(get("/statistic.php", uploadQuery(session(2), "3:0:1", Digest))).status, 200);
    // Only session 2 is there. The refused upload was not kept back and written later.
    EXPECT_EQ(flaky.uploadCount(), 1);
}

// Past the uploads that may wait, the client is told to come back rather than held.
TEST_F(ServiceTest, AFloodPastTheQueueIsToldToComeBack) {
    ServiceOptions o;
    o.digest = Digest;
    // With room for none, the very first upload is already too many, so the limit shows without
    // any threads.
    o.mostWaiting = 0;
    Service s = make(o);
    const Response r = s.handle(get("/statistic.php", uploadQuery(session(1), "3:0:1", Digest)));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.headers.at("Retry-After"), "1");
}

// A forged achievement is not counted: with the story known, only its achievements; without it, a
// bounded number of keys, and the answer stays within what the game reads.
TEST_F(ServiceTest, ForgedAchievementsAreNotCountedAndTheAnswerIsBounded) {
    {
        // The story names keys 3 and 7, so 999 in the upload below is dropped while the rest of
        // that upload is stored and answered with 200.
        StoryInfo story;
        story.achievements = {{3, "a", "", -1}, {7, "b", "", 3}};
        ServiceOptions o;
        o.digest = Digest;
        Service s(*store, story, o, [] { return Now; });
        EXPECT_EQ(s.handle(get("/statistic.php", uploadQuery(session(1), "3:0:1_999:1:1_7:1:0", Digest))).status, 200);
        EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 1, 1}, {7, 0, 1}}));
        EXPECT_EQ(s.handle(get("/achievments.txt")).body, "parlevo-server 2026-12-23T19:10:00Z 3:100.0_7:0.0");
    }
    ServiceOptions o;
    o.digest = Digest;
    // Two places are left for the three new keys 11, 12 and 13, and the upload is still accepted.
    o.mostKeys = 4;  // 3 and 7 are stored already
    o.mostAnswerBytes = 50;
    Service s = make(o);
    EXPECT_EQ(s.handle(get("/statistic.php", uploadQuery(session(2), "11:0:1_12:0:1_13:0:1", Digest))).status, 200);
    const auto counts = store->achievementCounts();
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[2], (AchievementCount{11, 1, 1}));
    const std::string body = s.handle(get("/achievments.txt")).body;
    EXPECT_LE(body.size(), 50u);
    // The answer ends at a whole entry: up to 7:0.0 it takes 49 bytes, and the next entry,
    // _11:100.0, would bring it to 58, past the limit of 50.
    EXPECT_EQ(body, "parlevo-server 2026-12-23T19:10:00Z 3:100.0_7:0.0");
}

// Error reports: cut at their size cap, and an address past its rate is told to come back later.
TEST_F(ServiceTest, ErrorReportsAreCutAndRateCappedPerAddress) {
    int64_t now = Now;
    ServiceOptions o;
    o.digest = Digest;
    o.errorBurst = 3;
    o.errorEverySeconds = 10;
    o.mostErrorBytes = 100;
    // The clock reads the local variable by reference, so raising now moves the service's time.
    Service s(*store, StoryInfo{}, o, [&] { return now; });
    // Long enough to need cutting to 100 bytes, yet short enough for the query to stay under the
    // length limit that answers 414.
    const std::string report = "session=" + session(1) + "&text=" + std::string(60 * 1024, 'x');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.handle(from("10.0.0.1", "/errorController.php", report)).status, 200);
    // The burst of three is used up and no time has passed, so the wait named is the full ten
    // seconds for one more report.
    const Response refused = s.handle(from("10.0.0.1", "/errorController.php", report));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.headers.at("Retry-After"), "10");
    EXPECT_EQ(s.handle(from("10.0.0.2", "/errorController.php", report)).status, 200);
    // Ten seconds earn the first address exactly one report.
    now += 10;
    EXPECT_EQ(s.handle(from("10.0.0.1", "/errorController.php", report)).status, 200);
    const Report r = store->report();
    // Three from the burst, one from the second address and one after the wait; the refused one is
    // not stored.
    EXPECT_EQ(r.errors, 5);
    // The cut comes before the grouping, so all five fall into one group.
    ASSERT_EQ(r.errorGroups.size(), 1u);
    EXPECT_EQ(r.errorGroups[0].first, std::string(100, 'x'));
}

// Guessing the token: each wrong one makes its address wait longer before the next is looked at.
TEST_F(ServiceTest, RepeatedWrongTokensAreSlowedDown) {
    int64_t now = Now;
    ServiceOptions o;
    o.digest = Digest;
    o.adminToken = "the-right-token-16";
    Service s(*store, StoryInfo{}, o, [&] { return now; });
    EXPECT_EQ(s.handle(from("10.0.0.1", "/", "token=guess-1")).status, 401);
    // Even the right token is turned away during the wait. If it were looked at, guesses could be
    // tried at full speed.
    const Response wait = s.handle(from("10.0.0.1", "/", "token=the-right-token-16"));
    EXPECT_EQ(wait.status, 429);
    EXPECT_EQ(wait.headers.at("Retry-After"), "1");
    now += 1;
    // One second later a guess is looked at again. It is wrong, so the wait grows from one second
    // to two.
    EXPECT_EQ(s.handle(from("10.0.0.1", "/", "token=guess-2")).status, 401);
    now += 1;
    // Refused without being looked at, so it neither lengthens nor restarts the wait: the two
    // seconds still run from guess-2, and the right token passes one second after this.
    EXPECT_EQ(s.handle(from("10.0.0.1", "/", "token=guess-3")).status, 429);  // now 2 s apart
    // The wait belongs to one address; another gets in at once.
    EXPECT_EQ(s.handle(from("10.0.0.2", "/", "token=the-right-token-16")).status, 200);
    now += 1;
    EXPECT_EQ(s.handle(from("10.0.0.1", "/", "token=the-right-token-16")).status, 200);
}
