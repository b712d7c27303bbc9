// The contract of Store, run against both databases: SQLite in a file of a fresh folder, and
// PostgreSQL in a fresh database of one private server that the whole program shares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PrivatePostgres.h"
#include "Store.h"
#include "support/TestPlatform.h"

namespace parlevo::server {

void PrintTo(const AchievementCount& count, std::ostream* out) {
    *out << "{" << count.key << ", reached " << count.reached << ", forked " << count.forked << "}";
}
void PrintTo(const AchievementFlags& flags, std::ostream* out) {
    *out << flags.key << ":" << flags.reachedPrevious << ":" << flags.reached;
}

namespace {

using parlevo::testing::PrivatePostgres;

// The private server, started by the first test that needs it and stopped when the program ends.
class PostgresEnvironment : public ::testing::Environment {
public:
    static PostgresEnvironment* instance;

    // Null with `why` set when there is no server to test against.
    PrivatePostgres* server(std::string& why) {
        std::lock_guard lock(mutex_);
        if (!server_ && failure_.empty()) {
            try {
                server_ = std::make_unique<PrivatePostgres>();
            } catch (const std::exception& error) {
                failure_ = error.what();
            }
        }
        why = failure_;
        return server_.get();
    }

    void TearDown() override {
        std::lock_guard lock(mutex_);
        server_.reset();
    }

private:
    std::mutex mutex_;
    std::unique_ptr<PrivatePostgres> server_;
    std::string failure_;
};
PostgresEnvironment* PostgresEnvironment::instance = nullptr;

enum class Database { Sqlite, Postgres };

std::string sessionId(uint32_t n) {
    char text[33];
    std::snprintf(text, sizeof text, "%016X%016X", n * 2654435761u, n);
    return text;
}

// "3:0:1_7:1:0"
std::vector<AchievementFlags> flagsOf(const std::string& text) {
    std::vector<AchievementFlags> flags;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('_', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        size_t first = item.find(':');
        size_t second = item.find(':', first + 1);
        flags.push_back({std::stoi(item.substr(0, first)), item.substr(first + 1, second - first - 1) == "1",
                         item.substr(second + 1) == "1"});
        at = end + 1;
    }
    return flags;
}

std::string achivOf(const std::vector<AchievementFlags>& flags) {
    std::string text;
    for (const AchievementFlags& f : flags) {
        if (!text.empty()) text += '_';
        text += std::to_string(f.key) + ":" + (f.reachedPrevious ? "1" : "0") + ":" + (f.reached ? "1" : "0");
    }
    return text;
}

// Uploads with the mark of an earlier version's upload log, in one transaction.
void addMarked(Store& store, std::span<const Upload> uploads, const LogMark& mark) { store.addUploads(uploads, &mark); }

Upload makeUpload(const std::string& session, const std::string& achiv, int64_t at, std::vector<int32_t> track = {},
                  int restart = 0) {
    Upload upload;
    upload.session = session;
    upload.flags = flagsOf(achiv);
    upload.achiv = achiv;
    upload.start = "15.03.2024_12:00:00";
    upload.end = "15.03.2024 12:30:00";
    upload.track = std::move(track);
    upload.minimizations = "15.03.2024_12:10:00;15.03.2024_12:20:00";
    upload.maximizations = "15.03.2024_12:11:00";
    upload.platform = 2;
    upload.restart = restart;
    upload.receivedAt = at;
    return upload;
}

std::vector<SessionState> latestOf(Store& store) {
    std::vector<SessionState> sessions;
    store.forEachLatest([&](const SessionState& state) { sessions.push_back(state); });
    return sessions;
}

// The counts as they follow from every session's latest flags, for the keys the store lists.
std::vector<AchievementCount> recount(Store& store) {
    std::map<int32_t, AchievementCount> counts;
    for (const AchievementCount& listed : store.achievementCounts()) counts[listed.key] = {listed.key, 0, 0};
    for (const SessionState& state : latestOf(store)) {
        std::map<int32_t, std::pair<bool, bool>> flags;  // a key named twice counts once
        for (const AchievementFlags& f : state.flags) {
            auto& [reached, forked] = flags[f.key];
            reached = reached || f.reached;
            forked = forked || f.reached || f.reachedPrevious;
        }
        for (const auto& [key, pair] : flags) {
            AchievementCount& count = counts[key];
            count.key = key;
            count.reached += pair.first;
            count.forked += pair.second;
        }
    }
    std::vector<AchievementCount> out;
    for (const auto& [key, count] : counts) out.push_back(count);
    return out;
}

class StoreContract : public ::testing::TestWithParam<Database> {
protected:
    void SetUp() override {
        if (GetParam() == Database::Sqlite) {
            folder_.emplace();
            address_ = (folder_->path() / "statistics.db").string();
            name_ = address_;
            return;
        }
        std::string why = PrivatePostgres::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        postgres_ = PostgresEnvironment::instance->server(why);
        ASSERT_NE(postgres_, nullptr) << why;
        static std::atomic<int> counter{0};
        name_ = "contract_" + std::to_string(counter++);
        address_ = postgres_->createDatabase(name_);
    }

    // Each test's database goes when it ends, so that the server's folder stays small.
    void TearDown() override {
        if (postgres_) postgres_->dropDatabase(name_);
    }

    std::unique_ptr<Store> open() { return openStore(address_); }

    // Rows of a statement run beneath the store, values as text. The tests that use it rely on the
    // schema both stores share: the uploads table's columns and schema_version(version).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        if (postgres_) return postgres_->query(name_, sql);
        sqlite3* db = nullptr;
        std::vector<std::vector<std::string>> out;
        if (sqlite3_open_v2(address_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error(address_ + ": " + message);
        }
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        auto collect = [](void* into, int columns, char** values, char**) {
            auto& table = *static_cast<std::vector<std::vector<std::string>>*>(into);
            auto& row = table.emplace_back();
            for (int i = 0; i < columns; ++i) row.emplace_back(values[i] ? values[i] : "");
            return 0;
        };
        int rc = sqlite3_exec(db, sql.c_str(), collect, &out, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(address_ + ": " + sql + ": " + message);
        return out;
    }

    std::optional<parlevo::testing::TempDir> folder_;
    PrivatePostgres* postgres_ = nullptr;
    std::string address_;
    std::string name_;  // what an error message must name: the file, or the database
};

TEST_P(StoreContract, AnUploadIsKeptInTheHistoryAndAsTheSessionsLatestState) {
    auto store = open();
    const std::string session = sessionId(1);
    store->addUpload(makeUpload(session, "3:0:1_7:1:0", 1710500000, {1, 2, 30}));

    EXPECT_EQ(store->uploadCount(), 1);
    auto history = rows(
        "SELECT session || '|' || achiv || '|' || start || '|' || \"end\" || '|' || minimizations || '|' || "
        "maximizations || '|' || platform || '|' || restart || '|' || received_at FROM uploads");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0][0],
              session +
                  "|3:0:1_7:1:0|15.03.2024_12:00:00|15.03.2024 12:30:00|15.03.2024_12:10:00;15.03.2024_12:"
                  "20:00|15.03.2024_12:11:00|2|0|1710500000");

    auto latest = latestOf(*store);
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].session, session);
    EXPECT_EQ(latest[0].track, (std::vector<int32_t>{1, 2, 30}));
    EXPECT_EQ(latest[0].flags, flagsOf("3:0:1_7:1:0"));
    EXPECT_EQ(latest[0].lastUpload, 1710500000);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 1, 1}, {7, 0, 1}}));
}

// Each step is one upload; the counts must be the sessions' latest flags summed, never the history.
TEST_P(StoreContract, LaterUploadsReplaceTheLatestStateAndTheCountsFollow) {
    struct Step {
        uint32_t session;
        const char* achiv;
        int restart;
        std::vector<AchievementCount> counts;
    };
    const std::vector<Step> steps = {
        {1, "3:0:1_7:1:0", 0, {{3, 1, 1}, {7, 0, 1}}},
        // 7 is reached now; 9 appears only in the second upload.
        {1, "3:0:1_7:1:1_9:0:0", 0, {{3, 1, 1}, {7, 1, 1}, {9, 0, 0}}},
        // Only the previous state of 3: forked, not reached.
        {2, "3:1:0_7:0:0_9:0:0", 0, {{3, 1, 2}, {7, 1, 1}, {9, 0, 0}}},
        // The player reset the progress: every flag of session 1 goes back to 0.
        {1, "3:0:0_7:0:0_9:0:0", 1, {{3, 0, 1}, {7, 0, 0}, {9, 0, 0}}},
        // An upload that no longer names 3 takes the session out of its counts.
        {2, "12:0:1", 0, {{3, 0, 0}, {7, 0, 0}, {9, 0, 0}, {12, 1, 1}}},
        {1, "3:1:1", 0, {{3, 1, 1}, {7, 0, 0}, {9, 0, 0}, {12, 1, 1}}},
    };
    auto store = open();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + steps[i].achiv);
        const std::string session = sessionId(steps[i].session);
        store->addUpload(makeUpload(session, steps[i].achiv, 1710500000 + static_cast<int64_t>(i),
                                    {static_cast<int32_t>(i)}, steps[i].restart));
        EXPECT_EQ(store->achievementCounts(), steps[i].counts);
        EXPECT_EQ(recount(*store), steps[i].counts);
        EXPECT_EQ(store->uploadCount(), static_cast<int64_t>(i + 1));
        bool seen = false;
        store->forEachLatest([&](const SessionState& state) {
            if (state.session != session) return;
            seen = true;
            EXPECT_EQ(state.flags, flagsOf(steps[i].achiv));
            EXPECT_EQ(state.track, (std::vector<int32_t>{static_cast<int32_t>(i)}));
            EXPECT_EQ(state.lastUpload, 1710500000 + static_cast<int64_t>(i));
        });
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(store->report().sessions, 2);
}

// A run of logged uploads is stored as the same uploads one after another would be, with its mark.
TEST_P(StoreContract, ARunOfLoggedUploadsIsStoredWhollyWithItsMark) {
    auto store = open();
    EXPECT_EQ(store->loggedThrough("log-a"), 0);
    // The same session twice in one run: the second is its latest, the counts move from the first.
    const std::vector<Upload> run = {makeUpload(sessionId(1), "3:1:0", 1710500000, {1}),
                                     makeUpload(sessionId(2), "3:0:1_7:1:0", 1710500001, {2}),
                                     makeUpload(sessionId(1), "3:0:1", 1710500002, {1, 5})};
    addMarked(*store, run, {"log-a", 3});
    EXPECT_EQ(store->loggedThrough("log-a"), 3);
    EXPECT_EQ(store->loggedThrough("log-b"), 0);
    EXPECT_EQ(store->uploadCount(), 3);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 2, 2}, {7, 0, 1}}));
    EXPECT_EQ(recount(*store), store->achievementCounts());
    const auto latest = latestOf(*store);
    ASSERT_EQ(latest.size(), 2u);
    const SessionState& first = latest[0].session == sessionId(1) ? latest[0] : latest[1];
    EXPECT_EQ(first.session, sessionId(1));
    EXPECT_EQ(first.track, (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(first.lastUpload, 1710500002);

    // A mark alone moves the log on; marks of two logs are kept apart.
    addMarked(*store, {}, {"log-a", 4});
    addMarked(*store, std::vector<Upload>{makeUpload(sessionId(3), "7:1:1", 1710500003)}, {"log-b", 1});
    EXPECT_EQ(store->loggedThrough("log-a"), 4);
    EXPECT_EQ(store->loggedThrough("log-b"), 1);

    // What a reopened store tells of the logs.
    store.reset();
    store = open();
    EXPECT_EQ(store->loggedThrough("log-a"), 4);
    EXPECT_EQ(store->loggedThrough("log-b"), 1);
}

// Error reports are kept to a bound, the newest; the older ones are still counted.
TEST_P(StoreContract, OnlyTheNewestErrorReportsAreKeptAndAllAreCounted) {
    auto store = openStore(address_, StoreOptions{5});
    for (int i = 0; i < 8; ++i) store->addError({sessionId(1), i < 4 ? "old" : "new " + std::to_string(i % 2), 1710500000 + i});
    const Report r = store->report();
    EXPECT_EQ(r.errors, 5);
    EXPECT_EQ(r.errorsReceived, 8);
    using Group = std::pair<std::string, int64_t>;
    EXPECT_EQ(r.errorGroups, (std::vector<Group>{{"new 0", 2}, {"new 1", 2}, {"old", 1}}));
}

TEST_P(StoreContract, KnownAchievementsAreListedWithZeroInAscendingOrder) {
    auto store = open();
    const std::vector<int32_t> known = {40, 5, 22, 5};
    store->addKnownAchievements(known);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{5, 0, 0}, {22, 0, 0}, {40, 0, 0}}));

    store->addUpload(makeUpload(sessionId(1), "30:1:0_22:0:1_1:0:0", 1710500000));
    // Listing a key again does not reset what the uploads counted.
    const std::vector<int32_t> again = {22, 60};
    store->addKnownAchievements(again);
    EXPECT_EQ(store->achievementCounts(),
              (std::vector<AchievementCount>{{1, 0, 0}, {5, 0, 0}, {22, 1, 1}, {30, 0, 1}, {40, 0, 0}, {60, 0, 0}}));
    EXPECT_EQ(store->report().achievements, store->achievementCounts());
}

TEST_P(StoreContract, TheReportCountsAKnownDataSet) {
    auto store = open();
    const int64_t day1 = 1710460800;  // 2024-03-15 00:00:00 UTC
    const int64_t day2 = day1 + 86400;
    store->addUpload(makeUpload(sessionId(1), "3:0:1", day1 + 10));
    store->addUpload(makeUpload(sessionId(2), "3:1:0", day1 + 3600));
    store->addUpload(makeUpload(sessionId(1), "3:0:1", day1 + 86399));  // the day's last second
    store->addUpload(makeUpload(sessionId(1), "3:0:1_7:0:1", day2));    // the next day's first
    store->addUpload(makeUpload(sessionId(3), "3:0:0", day2 + 50000));
    store->addUpload(makeUpload(sessionId(4), "7:1:0", day2 + 86399));
    const std::vector<std::pair<std::string, int>> errors = {
        {"beta", 3}, {"zeta", 2}, {"alpha", 1}, {"Ошибка: нет нити 4", 3}};
    int64_t at = day1;
    for (const auto& [text, times] : errors)
        for (int i = 0; i < times; ++i) store->addError({sessionId(9), text, at++});

    Report report = store->report();
    EXPECT_EQ(report.sessions, 4);
    EXPECT_EQ(report.uploads, 6);
    EXPECT_EQ(report.errors, 9);
    EXPECT_EQ(report.playersPerDay,
              (std::vector<std::pair<std::string, int64_t>>{{"2024-03-15", 2}, {"2024-03-16", 3}}));
    EXPECT_EQ(report.errorGroups, (std::vector<std::pair<std::string, int64_t>>{
                                      {"beta", 3}, {"Ошибка: нет нити 4", 3}, {"zeta", 2}, {"alpha", 1}}));
    // 3: reached by 1, its previous state by 2 (3 named it without either); 7: reached by 1, forked by 4.
    EXPECT_EQ(report.achievements, (std::vector<AchievementCount>{{3, 1, 2}, {7, 1, 2}}));
}

TEST_P(StoreContract, EverySessionsLatestStateIsVisitedOnceInSessionOrder) {
    auto store = open();
    const uint32_t sessions = 1100;  // more than one read's worth
    for (uint32_t n = 0; n < sessions; ++n)
        store->addUpload(makeUpload(sessionId(n), "3:0:0", 1710500000 + n, {static_cast<int32_t>(n)}));
    for (uint32_t n = 0; n < sessions; n += 100)
        store->addUpload(makeUpload(sessionId(n), "3:0:1", 1710600000 + n, {static_cast<int32_t>(n), 99}));

    std::map<std::string, uint32_t> expected;
    for (uint32_t n = 0; n < sessions; ++n) expected[sessionId(n)] = n;
    auto latest = latestOf(*store);
    ASSERT_EQ(latest.size(), expected.size());
    auto want = expected.begin();
    for (const SessionState& state : latest) {
        ASSERT_EQ(state.session, want->first);
        uint32_t n = want->second;
        bool again = n % 100 == 0;
        EXPECT_EQ(state.flags, flagsOf(again ? "3:0:1" : "3:0:0"));
        std::vector<int32_t> track = {static_cast<int32_t>(n)};
        if (again) track.push_back(99);
        EXPECT_EQ(state.track, track);
        EXPECT_EQ(state.lastUpload, (again ? 1710600000 : 1710500000) + n);
        ++want;
    }
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 11, 11}}));
}

TEST_P(StoreContract, ReopeningKeepsEverything) {
    Report before;
    std::vector<SessionState> latestBefore;
    {
        auto store = open();
        const std::vector<int32_t> known = {1, 50};
        store->addKnownAchievements(known);
        store->addUpload(makeUpload(sessionId(1), "3:0:1_7:1:0", 1710500000, {4, 5}));
        store->addUpload(makeUpload(sessionId(2), "3:1:0", 1710500100, {4}));
        store->addError({sessionId(1), "StackTrace:  boom", 1710500200});
        before = store->report();
        latestBefore = latestOf(*store);
    }
    auto store = open();
    Report after = store->report();
    EXPECT_EQ(after.sessions, before.sessions);
    EXPECT_EQ(after.uploads, 2);
    EXPECT_EQ(after.errors, 1);
    EXPECT_EQ(after.playersPerDay, before.playersPerDay);
    EXPECT_EQ(after.errorGroups, before.errorGroups);
    EXPECT_EQ(after.achievements, before.achievements);
    auto latestAfter = latestOf(*store);
    ASSERT_EQ(latestAfter.size(), latestBefore.size());
    for (size_t i = 0; i < latestAfter.size(); ++i) {
        EXPECT_EQ(latestAfter[i].session, latestBefore[i].session);
        EXPECT_EQ(latestAfter[i].track, latestBefore[i].track);
        EXPECT_EQ(latestAfter[i].flags, latestBefore[i].flags);
        EXPECT_EQ(latestAfter[i].lastUpload, latestBefore[i].lastUpload);
    }
    // The reopened store still knows what each session had: the next upload moves the counts by the
    // difference.
    store->addUpload(makeUpload(sessionId(1), "3:0:0_7:1:1", 1710500300));
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{1, 0, 0}, {3, 0, 1}, {7, 1, 1}, {50, 0, 0}}));
    EXPECT_EQ(recount(*store), store->achievementCounts());
}

TEST_P(StoreContract, OpeningAtOnceAppliesEachMigrationOnce) {
    constexpr int opens = 4;
    std::vector<std::unique_ptr<Store>> stores(opens);
    std::vector<std::string> failures(opens);
    std::latch start(opens);
    std::vector<std::thread> threads;
    for (int i = 0; i < opens; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                stores[static_cast<size_t>(i)] = open();
            } catch (const std::exception& error) {
                failures[static_cast<size_t>(i)] = error.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < opens; ++i) ASSERT_EQ(failures[static_cast<size_t>(i)], "") << "open " << i;

    const std::string versions = "SELECT count(*), count(DISTINCT version), max(version) FROM schema_version";
    auto applied = rows(versions);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0][0], applied[0][1]);  // no version twice
    EXPECT_EQ(applied[0][0], applied[0][2]);  // none missing
    EXPECT_GE(std::stoi(applied[0][2]), 1);

    stores[0]->addUpload(makeUpload(sessionId(1), "3:0:1", 1710500000));
    EXPECT_EQ(stores[opens - 1]->uploadCount(), 1);
    stores.clear();
    auto again = open();
    EXPECT_EQ(rows(versions), applied);
    EXPECT_EQ(again->uploadCount(), 1);
}

TEST_P(StoreContract, ASchemaNewerThanTheProgramIsRefused) {
    open().reset();
    rows("INSERT INTO schema_version (version) VALUES (1000)");
    try {
        open();
        FAIL() << "a database of schema version 1000 was opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(name_), std::string::npos) << error.what();
    }
}

TEST_P(StoreContract, ConcurrentUploadsLoseNothing) {
    auto store = open();
    constexpr int threads = 16;
    constexpr int perThread = 50;
    constexpr uint32_t sessions = 24;  // many uploads of one session race each other
    std::latch start(threads);
    std::vector<std::string> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            start.arrive_and_wait();
            try {
                for (int i = 0; i < perThread; ++i) {
                    std::vector<AchievementFlags> flags;
                    for (int32_t key = 1; key <= 5; ++key) flags.push_back({key, random() % 2 == 1, random() % 3 == 0});
                    Upload upload = makeUpload(sessionId(static_cast<uint32_t>(t * 7 + i) % sessions), achivOf(flags),
                                               1710500000 + i, {t, i});
                    store->addUpload(upload);
                    if (i % 10 == 0) store->achievementCounts();
                }
            } catch (const std::exception& error) {
                failures[static_cast<size_t>(t)] = error.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;

    EXPECT_EQ(store->uploadCount(), threads * perThread);
    Report report = store->report();
    EXPECT_EQ(report.uploads, threads * perThread);
    EXPECT_EQ(report.sessions, sessions);
    EXPECT_EQ(store->achievementCounts(), recount(*store));
    // Each session's latest state is one of its own uploads.
    for (const SessionState& state : latestOf(*store)) {
        ASSERT_EQ(state.track.size(), 2u);
        EXPECT_EQ(sessionId(static_cast<uint32_t>(state.track[0] * 7 + state.track[1]) % sessions), state.session);
    }
}

TEST_P(StoreContract, ADatabaseThatCannotBeOpenedIsNamedInTheError) {
    struct Case {
        std::string address;
        std::string named;
        std::string secret;  // must not appear
    };
    std::vector<Case> cases;
    if (GetParam() == Database::Sqlite) {
        const auto file = folder_->path() / "file";
        {
            std::FILE* f = std::fopen(file.c_str(), "w");
            if (f) std::fclose(f);
        }
        cases.push_back({(file / "statistics.db").string(), (file / "statistics.db").string(), ""});
    } else {
        cases.push_back(
            {"postgresql://parlevo:s3cret@127.0.0.1:1/stats", "postgresql://parlevo@127.0.0.1:1/stats", "s3cret"});
        cases.push_back({"postgresql:///stats?host=%2Fnonexistent-parlevo-folder&password=s3cret",
                         "nonexistent-parlevo-folder", "s3cret"});
        cases.push_back({postgres_->url("no_such_database"), "no_such_database", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        try {
            openStore(c.address);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            if (!c.secret.empty()) {
                EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreContract, ::testing::Values(Database::Sqlite, Database::Postgres),
                         [](const ::testing::TestParamInfo<Database>& param) {
                             return param.param == Database::Sqlite ? "Sqlite" : "Postgres";
                         });

// What only the PostgreSQL store has: connections that the server may end.
class PostgresStoreTest : public StoreContract {};

TEST_P(PostgresStoreTest, ConnectionsTheServerEndedAreReplacedNotReused) {
    auto store = open();
    store->addUpload(makeUpload(sessionId(1), "3:0:1", 1710500000));
    auto endSessions = [&] {
        const std::string others = "FROM pg_stat_activity WHERE datname = '" + name_ + "' AND pid <> pg_backend_pid()";
        postgres_->query(name_, "SELECT pg_terminate_backend(pid) " + others);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (postgres_->query(name_, "SELECT count(*) " + others)[0][0] != "0") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server did not end the sessions";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    endSessions();
    store->addUpload(makeUpload(sessionId(2), "3:0:1", 1710500001));
    EXPECT_EQ(store->uploadCount(), 2);
    endSessions();
    EXPECT_EQ(store->uploadCount(), 2);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 2, 2}}));
}

INSTANTIATE_TEST_SUITE_P(Databases, PostgresStoreTest, ::testing::Values(Database::Postgres),
                         [](const ::testing::TestParamInfo<Database>&) { return "Postgres"; });

bool processRunning(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// A test program killed while its server runs leaves that server and its folder behind; the next
// one stops the server and removes the folder before starting its own.
TEST(PrivatePostgresTest, WhatAKilledRunLeftIsClearedByTheNext) {
    if (std::string why = PrivatePostgres::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            // Never destroyed: the kill below ends the run with its server still up.
            auto* server = new PrivatePostgres;
            report = server->folder().string();
        } catch (const std::exception& error) {
            report = std::string("failed: ") + error.what();
        }
        ssize_t written = ::write(channel[1], report.data(), report.size());
        (void)written;
        ::kill(::getpid(), SIGKILL);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << report;
    ASSERT_FALSE(report.starts_with("failed: ")) << report;
    const std::filesystem::path left = report;
    ASSERT_TRUE(std::filesystem::exists(left / "data" / "postmaster.pid")) << left;
    std::string lock;
    {
        std::ifstream in(left / "data" / "postmaster.pid");
        std::getline(in, lock);
    }
    const pid_t postmaster = static_cast<pid_t>(std::stol(lock));
    EXPECT_TRUE(processRunning(postmaster)) << "the killed run's server is not running";

    PrivatePostgres next;
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
    EXPECT_FALSE(processRunning(postmaster)) << "the killed run's server still runs";
    EXPECT_EQ(next.query("postgres", "SELECT 1")[0][0], "1");
}

// A second, empty database beside the test's own, gone when the test ends.
class SecondDatabase {
public:
    SecondDatabase(Database database, const std::optional<parlevo::testing::TempDir>& folder, PrivatePostgres* postgres,
                   const std::string& name)
        : postgres_(postgres), name_(name + "_second") {
        address_ = database == Database::Sqlite ? (folder->path() / "second.db").string()
                                                : postgres_->createDatabase(name_);
    }
    ~SecondDatabase() {
        if (postgres_) postgres_->dropDatabase(name_);
    }
    SecondDatabase(const SecondDatabase&) = delete;
    SecondDatabase& operator=(const SecondDatabase&) = delete;
    const std::string& address() const { return address_; }

private:
    PrivatePostgres* postgres_;
    std::string name_;
    std::string address_;
};

// Made-up uploads over a few sessions and keys: each names a random part of the keys, so keys drop
// out of a session's latest state and come back, and some reset the progress.
Upload randomUpload(std::mt19937& random, uint32_t sessions, int64_t at) {
    std::vector<AchievementFlags> flags;
    for (int32_t key = 1; key <= 6; ++key) {
        if (random() % 3 == 0) continue;
        flags.push_back({key * 10, random() % 2 == 1, random() % 3 == 0});
    }
    std::vector<int32_t> track;
    for (auto i = random() % 5; i > 0; --i) track.push_back(static_cast<int32_t>(random() % 3000) - 5);
    return makeUpload(sessionId(static_cast<uint32_t>(random() % sessions)), achivOf(flags), at, track,
                      random() % 5 == 0 ? 1 : 0);
}

TEST_P(StoreContract, AGroupStoresWhatTheSameUploadsOneByOneWould) {
    SecondDatabase second(GetParam(), folder_, postgres_, name_);
    auto logged = open();
    auto oneByOne = openStore(second.address());
    std::mt19937 random(7);
    int64_t at = 1710500000;
    int64_t through = 0;
    // Runs of every size up to many uploads per session, and an empty one.
    for (size_t length : {1u, 12u, 0u, 40u, 3u, 25u}) {
        SCOPED_TRACE("a run of " + std::to_string(length));
        std::vector<Upload> run;
        for (size_t i = 0; i < length; ++i) run.push_back(randomUpload(random, 5, at++));
        through += static_cast<int64_t>(length);
        addMarked(*logged, run, {"log", through});
        for (const Upload& upload : run) oneByOne->addUpload(upload);
        EXPECT_EQ(logged->achievementCounts(), oneByOne->achievementCounts());
        EXPECT_EQ(logged->achievementCounts(), recount(*logged));
        EXPECT_EQ(logged->loggedThrough("log"), through);
    }

    const auto latest = latestOf(*logged), expected = latestOf(*oneByOne);
    ASSERT_EQ(latest.size(), expected.size());
    for (size_t i = 0; i < latest.size(); ++i) {
        EXPECT_EQ(latest[i].session, expected[i].session);
        EXPECT_EQ(latest[i].track, expected[i].track);
        EXPECT_EQ(latest[i].flags, expected[i].flags);
        EXPECT_EQ(latest[i].lastUpload, expected[i].lastUpload);
    }
    // The history in the order of the run, every value as the one-by-one store wrote it.
    const std::string history =
        "SELECT session, received_at, achiv, track, start, \"end\", minimizations, maximizations, platform, restart "
        "FROM uploads ORDER BY id";
    const auto rowsLogged = rows(history);
    std::vector<std::vector<std::string>> rowsOneByOne;
    if (postgres_) {
        rowsOneByOne = postgres_->query(name_ + "_second", history);
    } else {
        const std::string mine = address_;
        address_ = second.address();
        rowsOneByOne = rows(history);
        address_ = mine;
    }
    EXPECT_EQ(rowsLogged.size(), static_cast<size_t>(through));
    EXPECT_EQ(rowsLogged, rowsOneByOne);
    EXPECT_EQ(logged->report().playersPerDay, oneByOne->report().playersPerDay);
}

// Groups with marks of two earlier logs and single uploads at once, all on the same few sessions.
TEST_P(StoreContract, RunsAndUploadsOfTheSameSessionsAtOnceLoseNoCount) {
    auto store = open();
    constexpr int appliers = 2, uploaders = 2;
    constexpr int runs = 12, runLength = 30, uploads = 60;
    constexpr uint32_t sessions = 6;
    std::latch start(appliers + uploaders);
    std::vector<std::string> failures(appliers + uploaders);
    std::vector<std::thread> workers;
    for (int t = 0; t < appliers + uploaders; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(100 + t));
            start.arrive_and_wait();
            try {
                if (t < appliers) {
                    for (int r = 0; r < runs; ++r) {
                        std::vector<Upload> run;
                        for (int i = 0; i < runLength; ++i) {
                            run.push_back(randomUpload(random, sessions, 1710500000));
                            run.back().track = {t, r * runLength + i};
                        }
                        addMarked(*store, run, {"log-" + std::to_string(t), (r + 1) * runLength});
                    }
                } else {
                    for (int i = 0; i < uploads; ++i) {
                        Upload upload = randomUpload(random, sessions, 1710500000);
                        upload.track = {t, i};
                        store->addUpload(upload);
                    }
                }
            } catch (const std::exception& error) {
                failures[static_cast<size_t>(t)] = error.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < appliers + uploaders; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;

    EXPECT_EQ(store->uploadCount(), appliers * runs * runLength + uploaders * uploads);
    for (int t = 0; t < appliers; ++t) EXPECT_EQ(store->loggedThrough("log-" + std::to_string(t)), runs * runLength);
    EXPECT_EQ(store->achievementCounts(), recount(*store));
    // Each session's latest state is one of the uploads, with the flags that upload had.
    for (const SessionState& state : latestOf(*store)) {
        ASSERT_EQ(state.track.size(), 2u);
        const auto found = rows("SELECT achiv FROM uploads WHERE session = '" + state.session + "' AND track = '" +
                                std::to_string(state.track[0]) + ";" + std::to_string(state.track[1]) + "'");
        ASSERT_EQ(found.size(), 1u) << state.session;
        EXPECT_EQ(state.flags, flagsOf(found[0][0])) << state.session;
    }
}

// A database the earlier program made: the latest state kept its own copy of the track and its flags
// as arrays. Opening it moves it on and keeps what it held; the next uploads count from it.
TEST_P(PostgresStoreTest, ADatabaseOfTheSecondSchemaIsUpgradedWithEverythingItHeld) {
    std::string sql = R"sql(
CREATE TABLE schema_version (version integer PRIMARY KEY,
    applied_at bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint);
INSERT INTO schema_version (version) VALUES (1), (2);
CREATE TABLE uploads (id bigserial PRIMARY KEY, session text COLLATE "C" NOT NULL, received_at bigint NOT NULL,
    achiv text NOT NULL, track text NOT NULL, start text NOT NULL, "end" text NOT NULL, minimizations text NOT NULL,
    maximizations text NOT NULL, platform integer NOT NULL, restart integer NOT NULL);
CREATE INDEX uploads_session ON uploads (session);
CREATE TABLE latest (session text COLLATE "C" PRIMARY KEY, upload_id bigint NOT NULL, received_at bigint NOT NULL,
    track text NOT NULL, achiv text NOT NULL, flag_keys integer[] NOT NULL, flag_previous boolean[] NOT NULL,
    flag_reached boolean[] NOT NULL);
CREATE TABLE achievement_counts (key integer PRIMARY KEY, reached bigint NOT NULL DEFAULT 0,
    forked bigint NOT NULL DEFAULT 0);
CREATE TABLE errors (id bigserial PRIMARY KEY, session text COLLATE "C" NOT NULL, received_at bigint NOT NULL,
    text text NOT NULL);
CREATE TABLE upload_logs (log text COLLATE "C" PRIMARY KEY, through bigint NOT NULL);
CREATE FUNCTION parlevo_add_upload(
    p_session text, p_received_at bigint, p_achiv text, p_track text, p_start text, p_end text,
    p_minimizations text, p_maximizations text, p_platform integer, p_restart integer,
    p_keys integer[], p_previous boolean[], p_reached boolean[]) RETURNS bigint
LANGUAGE sql AS 'SELECT 0::bigint';
INSERT INTO uploads (session, received_at, achiv, track, start, "end", minimizations, maximizations, platform, restart)
    VALUES ('S1', 1710500000, '3:1:0', '1', '_', '_', '', '', 0, 0),
           ('S1', 1710500100, '3:0:1_7:1:0_9:0:0', '1;2;3', '_', '_', '', '', 0, 0),
           ('S2', 1710500200, '3:1:1_7:0:0', '4;5', '_', '_', '', '', 1, 0);
INSERT INTO latest VALUES
    ('S1', 2, 1710500100, '1;2;3', '3:0:1_7:1:0_9:0:0', '{3,7,9}', '{f,t,f}', '{t,f,f}'),
    ('S2', 3, 1710500200, '4;5', '3:1:1_7:0:0', '{3,7}', '{t,f}', '{t,f}');
INSERT INTO achievement_counts VALUES (3, 2, 2), (7, 0, 1), (9, 0, 0), (40, 0, 0);
INSERT INTO upload_logs VALUES ('log-a', 3);
)sql";
    for (const auto& [token, session] : {std::pair{std::string("'S1'"), sessionId(1)}, {"'S2'", sessionId(2)}})
        for (size_t at; (at = sql.find(token)) != std::string::npos;)
            sql.replace(at, token.size(), "'" + session + "'");
    postgres_->query(name_, sql);

    auto store = open();
    EXPECT_EQ(rows("SELECT max(version) FROM schema_version")[0][0], std::to_string(4));
    EXPECT_EQ(store->uploadCount(), 3);
    EXPECT_EQ(store->loggedThrough("log-a"), 3);
    const std::vector<AchievementCount> before = {{3, 2, 2}, {7, 0, 1}, {9, 0, 0}, {40, 0, 0}};
    EXPECT_EQ(store->achievementCounts(), before);
    EXPECT_EQ(recount(*store), before);
    auto latest = latestOf(*store);
    ASSERT_EQ(latest.size(), 2u);
    const SessionState& first = latest[0].session == sessionId(1) ? latest[0] : latest[1];
    const SessionState& other = latest[0].session == sessionId(1) ? latest[1] : latest[0];
    EXPECT_EQ(first.session, sessionId(1));
    EXPECT_EQ(first.track, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(first.flags, flagsOf("3:0:1_7:1:0_9:0:0"));
    EXPECT_EQ(first.lastUpload, 1710500100);
    EXPECT_EQ(other.session, sessionId(2));
    EXPECT_EQ(other.track, (std::vector<int32_t>{4, 5}));

    // Both ways of storing count from what the sessions had before the upgrade.
    store->addUpload(makeUpload(sessionId(2), "3:0:0_7:1:1", 1710500300, {4, 5, 6}));
    addMarked(*store, std::vector<Upload>{makeUpload(sessionId(1), "9:1:1", 1710500400, {1, 2, 3, 4}),
                                         makeUpload(sessionId(3), "3:1:0", 1710500500, {8})},
                     {"log-a", 5});
    const std::vector<AchievementCount> after = {{3, 0, 1}, {7, 1, 1}, {9, 1, 1}, {40, 0, 0}};
    EXPECT_EQ(store->achievementCounts(), after);
    EXPECT_EQ(recount(*store), after);
    EXPECT_EQ(store->uploadCount(), 6);
    EXPECT_EQ(store->loggedThrough("log-a"), 5);
}

}  // namespace
}  // namespace parlevo::server

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    parlevo::server::PostgresEnvironment::instance = new parlevo::server::PostgresEnvironment;
    ::testing::AddGlobalTestEnvironment(parlevo::server::PostgresEnvironment::instance);
    return RUN_ALL_TESTS();
}

namespace parlevo::server {
namespace {

// A run as large as the upload log gathers, of that many different sessions, is one transaction:
// nothing in it may grow with the number of sessions past what the database has room for (a lock
// per session once ran PostgreSQL out of shared memory).
TEST_P(StoreContract, ARunOfTensOfThousandsOfSessionsIsStoredInOneTransaction) {
    auto store = open();
    std::vector<Upload> run;
    for (uint32_t i = 0; i < 40000; ++i)
        run.push_back(makeUpload(sessionId(i + 1), i % 3 ? "3:1:0_7:0:0" : "3:1:1", 1710500000 + i, {1, 2}));
    addMarked(*store, run, {"big", 40000});
    EXPECT_EQ(store->loggedThrough("big"), 40000);
    EXPECT_EQ(store->uploadCount(), 40000);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 13334, 40000}, {7, 0, 0}}));
}

}  // namespace
}  // namespace parlevo::server
