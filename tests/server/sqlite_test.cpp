/*
 * Tests the SQLite store through the Store interface and, beside it, through a second connection
 * that reads or alters the file with plain SQL. What has to hold throughout is that the history
 * keeps each accepted upload, each session has one latest state, and the running achievement
 * counts equal those worked out anew from the latest states. Random uploads, many threads, large
 * groups, failing groups and reopening all put this to the test. The last tests cover the file
 * format: its journal mode, the upgrade from the first schema and the files that are refused.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "ServerTestSupport.h"
#include "Store.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::recount;
using parlevo::servertest::session;

// Builds the achievement text from the same flags it puts in the upload, because the store reads a
// session's earlier flags back from that text; if the two disagreed, the counts would drift. Flags
// {3, true, false} and {7, false, true} become 3:1:0_7:0:1, and no flags give an empty string.
Upload upload(int sessionNumber, std::vector<AchievementFlags> flags, int64_t at, int restart = 0) {
    Upload u;
    u.session = session(sessionNumber);
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i > 0) u.achiv += '_';
        u.achiv += std::to_string(flags[i].key) + ":" + (flags[i].reachedPrevious ? "1" : "0") + ":" +
                   (flags[i].reached ? "1" : "0");
    }
    // Moved only after the loop above has read them.
    u.flags = std::move(flags);
    u.start = "15.03.2024_11:00:00";
    u.end = "15.03.2024 11:10:00";
    // The session number is part of the track, so a track handed to the wrong session shows.
    u.track = {1, 2, sessionNumber};
    u.minimizations = "a;b";
    u.maximizations = "c";
    u.platform = 2;
    u.restart = restart;
    u.receivedAt = at;
    return u;
}

// Runs the SQL on a connection of its own, so it sees only what the store has committed, as
// another program would. A missing file is created, and several statements in one string run in
// order; the upgrade test builds its old file that way.
std::string sql(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string out;
    sqlite3_exec(
        db, query.c_str(),
        [](void* o, int n, char** values, char**) {
            // SQLite takes a plain function pointer, so the lambda can capture nothing and the
            // output string comes in through the void pointer.
            auto& s = *static_cast<std::string*>(o);
            // Columns are joined by a bar and each row ends with a newline, so a row of 1 and 2
            // gives "1|2\n". That is why the expected strings below end in a newline. SQL NULL
            // arrives as a null pointer and must not reach std::string.
            for (int i = 0; i < n; ++i) s += std::string(values[i] ? values[i] : "NULL") + (i + 1 < n ? "|" : "\n");
            // Any other value would make SQLite stop the query after this row.
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
}

// Holds only the path. The tests open the store themselves, since some close and reopen it or
// write the file beforehand.
class SqliteTest : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    std::string path = (dir.path() / "stats.db").string();
};

// 300 uploads over 25 sessions, so most of them replace an earlier state, and the old flags have
// to be taken off the counts before the new ones are added.
TEST_F(SqliteTest, RandomUploadsKeepTheRunningCountsEqualToARecount) {
    auto store = openSqliteStore(path);
    // Key 40 is in none of the uploads. It has to stay listed with zeros, and recount is given the
    // known keys for that reason.
    const int32_t known[] = {3, 40};
    store->addKnownAchievements(known);
    // A fixed seed makes a failure repeatable. The draws for one flag stand in a braced list,
    // which C++ evaluates from left to right, so the sequence does not depend on the compiler.
    std::mt19937 draw(7);
    for (int i = 0; i < 300; ++i) {
        std::vector<AchievementFlags> flags;
        // Sessions name different subsets of the keys, so keys also drop out of a session's latest state.
        for (const int32_t key : {3, 7, 12})
            if (draw() % 4 != 0) flags.push_back({key, draw() % 2 == 1, draw() % 3 == 0});
        store->addUpload(upload(static_cast<int>(draw() % 25), flags, 1000 + i));
    }
    EXPECT_EQ(store->uploadCount(), 300);
    const auto counts = store->achievementCounts();
    EXPECT_EQ(counts, recount(*store, {3, 40}));
    // Keys 3, 7 and 12 from the uploads, and the known 40.
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[3], (AchievementCount{40, 0, 0}));
}

// The latest states go in upload order first and are moved into session order a few at a time;
// whatever point that has reached, every reader sees each session's newest upload, the counts
// follow it, and the rows kept in upload order stay bounded. Groups that fail (one of their uploads
// names a session whose stored state cannot be read) leave nothing behind, and a reopened store
// picks the moving up where the file has it.
TEST_F(SqliteTest, EverySessionsNewestUploadIsItsLatestStateWhileTheStatesAreMovedIntoSessionOrder) {
    struct Case {
        int64_t settleAfter;
        int reopenEvery;  // groups; 0: never
    };
    // From moving almost at once to a threshold that is never reached: 150 groups of at most 12
    // ordinary uploads make 1,800 at most, well below 16,384. Two of the cases also reopen the
    // store on the way.
    for (const Case c : {Case{1, 0}, Case{7, 5}, Case{40, 0}, Case{16'384, 7}}) {
        SCOPED_TRACE("settle after " + std::to_string(c.settleAfter) + ", reopen every " + std::to_string(c.reopenEvery));
        const std::string file = (dir.path() / ("settle-" + std::to_string(c.settleAfter) + ".db")).string();
        StoreOptions options;
        options.settleAfter = c.settleAfter;
        auto store = openSqliteStore(file, options);
        // Session 99's stored achievement string is made unreadable by another connection: a group
        // with an upload of it fails whole.
        store->addUpload(upload(99, {}, 1));
        // To replace a session's state the store must first take its old flags off the counts.
        // With this text it cannot, so each further upload of session 99 throws.
        sql(file, "UPDATE uploads SET achiv = 'unreadable' WHERE session = '" + session(99) + "'");
        struct Latest {
            int64_t at;
            std::vector<AchievementFlags> flags;
        };
        // What the store should hold, kept in plain memory. Session 99 stays at time 1 with no
        // flags: its later uploads are all refused, and forEachLatest is expected to show its
        // unreadable text as no flags rather than to throw.
        std::map<std::string, Latest> model{{session(99), {1, {}}}};
        std::mt19937 draw(static_cast<unsigned>(c.settleAfter));
        // Rises with each upload, so no two share a time and comparing times is enough to tell
        // which upload a state came from.
        int64_t at = 10;
        int failedGroups = 0;
        for (int g = 0; g < 150; ++g) {
            std::vector<Upload> group;
            const int size = 1 + static_cast<int>(draw() % 12);
            for (int i = 0; i < size; ++i) {
                std::vector<AchievementFlags> flags;
                for (const int32_t key : {3, 7, 12})
                    if (draw() % 4 != 0) flags.push_back({key, draw() % 2 == 1, draw() % 3 == 0});
                group.push_back(upload(static_cast<int>(draw() % 30), flags, ++at));
            }
            // The failing upload goes last, behind uploads that would be fine alone, so the test
            // sees whether those are left out as well.
            const bool fails = g % 11 == 10;
            if (fails) group.push_back(upload(99, {{3, true, true}}, ++at));
            try {
                store->addUploads(group);
                EXPECT_FALSE(fails);
                // Reached only when the whole group was stored. Going in group order lets a later
                // upload of the same session win, as it must in the store.
                for (const Upload& u : group) model[u.session] = {u.receivedAt, u.flags};
            } catch (const std::runtime_error&) {
                EXPECT_TRUE(fails);
                ++failedGroups;
            }
            if (c.reopenEvery > 0 && g % c.reopenEvery == c.reopenEvery - 1) {
                // The old store has to be closed first. A plain assignment would open the new one
                // while the old one still had the file.
                store.reset();
                store = openSqliteStore(file, options);
            }

            std::map<std::string, Latest> seen;
            store->forEachLatest([&](const SessionState& s) { seen[s.session] = {s.lastUpload, s.flags}; });
            ASSERT_EQ(seen.size(), model.size()) << "after group " << g;
            // Ordered by key, which is the order achievementCounts returns.
            std::map<int32_t, AchievementCount> expected;
            for (const auto& [id, latest] : model) {
                const auto found = seen.find(id);
                ASSERT_NE(found, seen.end()) << id;
                ASSERT_EQ(found->second.at, latest.at) << id << " after group " << g;
                ASSERT_EQ(found->second.flags, latest.flags) << id << " after group " << g;
                for (const auto& f : latest.flags) {
                    // Creates the entry on first sight, so a key whose flags are all false is
                    // still expected, with zeros.
                    auto& count = expected[f.key];
                    count.key = f.key;
                    count.reached += f.reached ? 1 : 0;
                    // A session that reached the achievement counts as forked even if its other
                    // flag is not set, so reached can never exceed forked.
                    count.forked += (f.reached || f.reachedPrevious) ? 1 : 0;
                }
            }
            std::vector<AchievementCount> expectedCounts;
            for (const auto& [key, count] : expected) expectedCounts.push_back(count);
            ASSERT_EQ(store->achievementCounts(), expectedCounts) << "after group " << g;
            ASSERT_EQ(store->report().sessions, static_cast<int64_t>(model.size())) << "after group " << g;
            // Another program reading the file sees the same through the latest view.
            ASSERT_EQ(sql(file, "SELECT count(*), count(DISTINCT session) FROM latest"),
                      std::to_string(model.size()) + "|" + std::to_string(model.size()) + "\n");
            // Follows upload_id from the view into the history. If the newest session's row
            // pointed at an older upload, the time found would be too small.
            ASSERT_EQ(sql(file, "SELECT max(received_at) FROM latest AS l JOIN uploads AS u ON u.id = l.upload_id"),
                      std::to_string(std::max_element(model.begin(), model.end(), [](const auto& a, const auto& b) {
                                         return a.second.at < b.second.at;
                                     })->second.at) +
                          "\n");
            // Rows in upload order: at most two rounds' worth (those being moved and those since),
            // and a group's.
            const int64_t recent = std::stoll(sql(file, "SELECT count(*) FROM latest_recent"));
            // 13 is the largest group: twelve uploads and the failing one. For a threshold of 1 or
            // 7 the bound is 2 * 30 + 13 = 73 rows, and for 40 it is 93.
            ASSERT_LE(recent, 2 * std::max<int64_t>(c.settleAfter, 30) + 13) << "after group " << g;
        }
        // Groups 10, 21 and so on up to 142.
        EXPECT_EQ(failedGroups, 13);
        EXPECT_EQ(sql(file, "PRAGMA integrity_check"), "ok\n");
        // The case of 16,384 is left out, since its uploads do not reach the threshold.
        if (c.settleAfter < 100)
            EXPECT_NE(sql(file, "SELECT count(*) FROM latest_settled"), "0\n") << "nothing was moved into session order";
    }
}

TEST_F(SqliteTest, ReopeningKeepsEverything) {
    Report before;
    std::vector<AchievementCount> counts;
    std::vector<std::string> latest;
    {
        // The inner block ends the store's life, so what follows is read from the file by a new
        // one.
        auto store = openSqliteStore(path);
        const int32_t known[] = {99};
        store->addKnownAchievements(known);
        // Times are whole days plus a few seconds: day 20000 after the epoch is 2024-10-04. The
        // products stay below the limit of a 32-bit int, the larger being 1,728,086,400.
        store->addUpload(upload(1, {{3, true, false}}, 86400 * 20000 + 5));
        store->addUpload(upload(1, {{3, false, true}}, 86400 * 20001 + 5));
        store->addUpload(upload(2, {{3, true, false}, {7, false, true}}, 86400 * 20001 + 9));
        store->addError({session(1), "boom", 86400 * 20001});
        store->addError({session(2), "boom", 86400 * 20001});
        store->addError({session(2), "another", 86400 * 20001});
        before = store->report();
        counts = store->achievementCounts();
        store->forEachLatest([&](const SessionState& s) {
            latest.push_back(s.session + " " + std::to_string(s.track.size()) + " " + std::to_string(s.lastUpload));
        });
    }
    auto store = openSqliteStore(path);
    EXPECT_EQ(store->achievementCounts(), counts);
    // For key 3, session 1 has reached it with its second upload and session 2 is only at the
    // fork, which gives 1 of 2. Key 99 is merely known.
    EXPECT_EQ(counts, (std::vector<AchievementCount>{{3, 1, 2}, {7, 1, 1}, {99, 0, 0}}));
    const Report after = store->report();
    EXPECT_EQ(after.sessions, 2);
    EXPECT_EQ(after.uploads, 3);
    EXPECT_EQ(after.errors, 3);
    EXPECT_EQ(after.playersPerDay, before.playersPerDay);
    // Session 1 counts on both days, as it uploaded on both, though its latest state is from the
    // second.
    EXPECT_EQ(after.playersPerDay,
              (std::vector<std::pair<std::string, int64_t>>{{"2024-10-04", 1}, {"2024-10-05", 2}}));
    // The larger group comes first.
    EXPECT_EQ(after.errorGroups, (std::vector<std::pair<std::string, int64_t>>{{"boom", 2}, {"another", 1}}));
    EXPECT_EQ(after.achievements, counts);
    std::vector<SessionState> states;
    store->forEachLatest([&](const SessionState& s) { states.push_back(s); });
    ASSERT_EQ(states.size(), 2u);
    // Found by position, so this also relies on session 1 being handed over before session 2.
    EXPECT_EQ(states[0].session, session(1));
    EXPECT_EQ(states[0].track, (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(states[0].flags, (std::vector<AchievementFlags>{{3, false, true}}));
    EXPECT_EQ(states[0].lastUpload, 86400 * 20001 + 5);
    // The history holds every upload with what it carried.
    EXPECT_EQ(sql(path, "SELECT session, achiv, track, \"start\", \"end\", minimizations, maximizations, platform, restart "
                        "FROM uploads ORDER BY id LIMIT 1"),
              session(1) + "|3:1:0|1;2;1|15.03.2024_11:00:00|15.03.2024 11:10:00|a;b|c|2|0\n");
}

// One store object is called from 16 threads without any locking here; putting the calls in order
// is the store's task.
TEST_F(SqliteTest, ManyWritersAtOnceLoseNothing) {
    auto store = openSqliteStore(path);
    constexpr int Threads = 16, Each = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                // Each thread keeps to seven sessions of its own, while key 3 is shared by all
                // threads and key 100 + t belongs to one. A lost update on the shared row would
                // make the counts differ from the recount.
                store->addUpload(upload(t * 1000 + i % 7, {{3, i % 2 == 0, i % 3 == 0}, {100 + t, true, true}}, i));
                if (i % 10 == 0) store->addError({session(t), "e", i});
                // Reads come in between the writes. Their values change from run to run, so they
                // are dropped.
                if (i % 10 == 5) (void)store->achievementCounts();
            }
        });
    // The threads use the store and the locals by reference, so they must end before the results
    // are read.
    for (auto& w : writers) w.join();
    EXPECT_EQ(store->uploadCount(), Threads * Each);
    // Each thread reports at i = 0, 10, 20, 30 and 40.
    EXPECT_EQ(store->report().errors, Threads * 5);
    EXPECT_EQ(store->achievementCounts(), recount(*store, {}));
}

// The writer hands the log's pages of a commit to the file system together: a group whose pages run
// to megabytes is stored whole, and other connections read it intact.
TEST_F(SqliteTest, AGroupOfManyLargeUploadsIsStoredWholeAndReadIntact) {
    // 2,000 uploads for 700 sessions, so a session occurs two or three times within the one group
    // and its last upload there has to win.
    std::vector<Upload> group;
    for (int i = 0; i < 2000; ++i) {
        std::vector<AchievementFlags> flags;
        // 60 keys make a text of 410 bytes whatever the flags are, since each flag is a single
        // digit. This lets the sum of the lengths be checked below from the first upload alone.
        for (int32_t key = 1; key <= 60; ++key) flags.push_back({key, (i + key) % 3 == 0, (i * key) % 5 == 0});
        Upload u = upload(i % 700, flags, 1000 + i);
        u.minimizations.assign(300, 'm');
        group.push_back(std::move(u));
    }
    {
        // The store is closed at the end of this block, before the other connection checks the
        // file.
        auto store = openSqliteStore(path);
        store->addUploads(group);
        EXPECT_EQ(store->uploadCount(), 2000);
        EXPECT_EQ(store->report().sessions, 700);
        EXPECT_EQ(store->achievementCounts(), recount(*store, {}));
    }
    EXPECT_EQ(sql(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(sql(path, "SELECT count(*), sum(length(achiv)), sum(length(minimizations)) FROM uploads"),
              "2000|" + std::to_string(2000 * group[0].achiv.size()) + "|600000\n");
}

// A write that fails inside a group fails alone: its caller hears of it, the others are stored.
TEST_F(SqliteTest, AFailingWriteInAGroupCostsNoOther) {
    auto store = openSqliteStore(path);
    store->addUpload(upload(1, {{3, true, true}}, 5));
    // Spoils the text of session 1's latest upload, so the next write for that session cannot take
    // its old flags off the counts and throws.
    sql(path, "UPDATE uploads SET achiv = 'unreadable' WHERE id = (SELECT upload_id FROM latest WHERE session = '" +
                  session(1) + "')");
    // Counted from eight threads at once, hence atomic.
    std::atomic<int> failed{0}, stored{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // The catch must be inside the thread: an exception leaving a thread's function
                // ends the whole program.
                try {
                    // Threads 0, 2, 4 and 6 write to the spoiled session, the odd ones to sessions
                    // 101 to 107. With 20 uploads each, that is 80 failures and 80 successes.
                    store->addUpload(upload(t % 2 == 0 ? 1 : 100 + t, {{3, false, true}}, i));
                    ++stored;
                } catch (const std::runtime_error&) {
                    ++failed;
                }
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(failed, 80);
    EXPECT_EQ(stored, 80);
    // The first upload, from before the spoiling, and the 80 that went through.
    EXPECT_EQ(store->uploadCount(), 1 + stored);
}

TEST_F(SqliteTest, TheFileIsInWalModeWithTheSchemaVersion) {
    { openSqliteStore(path)->addUpload(upload(1, {}, 5)); }
    // WAL mode is recorded in the file itself, so a fresh connection reports it too.
    EXPECT_EQ(sql(path, "PRAGMA journal_mode"), "wal\n");
    // A new file carries one row for each schema step, just as an upgraded one does.
    EXPECT_EQ(sql(path, "SELECT group_concat(version) FROM schema_version"), "1,2,3,4\n");
}

// A file written by the first schema, where the latest state kept its own copies of the track, the
// achievement string and the time, opens with everything it held: they now come from the session's
// latest upload, and the latest state names only that.
TEST_F(SqliteTest, AFileOfTheFirstSchemaIsUpgradedWithEverythingItHeld) {
    // Written by hand before any store opens the path. Session 1 has two uploads and its latest
    // state names the second, so mixing them up would give the track 4;5 instead of 4;5;9.
    sql(path,
        "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
        "CREATE TABLE uploads (id INTEGER PRIMARY KEY, session TEXT NOT NULL, received_at INTEGER NOT NULL,"
        " achiv TEXT NOT NULL, track TEXT NOT NULL, \"start\" TEXT NOT NULL, \"end\" TEXT NOT NULL,"
        " minimizations TEXT NOT NULL, maximizations TEXT NOT NULL, platform INTEGER NOT NULL, restart INTEGER NOT NULL);"
        "CREATE TABLE latest (session TEXT PRIMARY KEY, upload_id INTEGER NOT NULL, track TEXT NOT NULL,"
        " achiv TEXT NOT NULL, received_at INTEGER NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE achievement_counts (key INTEGER PRIMARY KEY, reached INTEGER NOT NULL, forked INTEGER NOT NULL);"
        "CREATE TABLE errors (id INTEGER PRIMARY KEY, session TEXT NOT NULL, received_at INTEGER NOT NULL, text TEXT NOT NULL);"
        "INSERT INTO uploads VALUES (1, '" + session(1) + "', 100, '3:1:0', '4;5', 's', 'e', '', '', 0, 0);"
        "INSERT INTO uploads VALUES (2, '" + session(1) + "', 200, '3:1:1', '4;5;9', 's', 'e', '', '', 0, 0);"
        "INSERT INTO latest VALUES ('" + session(1) + "', 2, '4;5;9', '3:1:1', 200);"
        "INSERT INTO achievement_counts VALUES (3, 1, 1);");
    auto store = openSqliteStore(path);
    std::vector<SessionState> states;
    store->forEachLatest([&](const SessionState& s) { states.push_back(s); });
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].track, (std::vector<int32_t>{4, 5, 9}));
    EXPECT_EQ(states[0].flags, (std::vector<AchievementFlags>{{3, true, true}}));
    EXPECT_EQ(states[0].lastUpload, 200);
    EXPECT_EQ(store->uploadCount(), 2);
    // The columns that were copies are gone from latest, leaving the session and the upload it
    // points to.
    EXPECT_EQ(sql(path, "SELECT group_concat(name) FROM pragma_table_info('latest')"), "session,upload_id\n");
    // The next upload moves the counts from the flags the old file held.
    store->addUpload(upload(1, {{3, true, false}}, 300));
    // The old file held 1 of 1 for key 3. The new upload is only at the fork, so reached falls to
    // 0 and forked stays at 1.
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 0, 1}}));
    EXPECT_EQ(sql(path, "SELECT group_concat(version) FROM schema_version"), "1,2,3,4\n");
    // Readers of the file's latest states see the new upload as the session's.
    EXPECT_EQ(sql(path, "SELECT session, upload_id FROM latest"), session(1) + "|3\n");
}

// Each refusal must be a runtime_error whose text holds both the path and the reason, so that
// whoever starts the program can tell which file is meant.
TEST_F(SqliteTest, RefusesWhatItCannotOpenNamingTheFile) {
    const std::string garbage = (dir.path() / "not-a-db.db").string();
    // The stream is a temporary, closed at the end of this statement, so the content is on file
    // before the store opens it.
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string newer = (dir.path() / "newer.db").string();
    { openSqliteStore(newer); }
    // A number above the schemas the store knows stands for a file written by a later program.
    sql(newer, "INSERT INTO schema_version (version) VALUES (99)");
    // SQLite creates a missing file but not missing folders, so this open has to fail.
    const std::string missingFolder = (dir.path() / "no" / "such" / "folder.db").string();
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{garbage, "not a database"}, Case{newer, "newer"}, Case{missingFolder, "open"}}) {
        SCOPED_TRACE(c.path);
        try {
            openSqliteStore(c.path);
            // Records the failure without throwing, so the catch below does not take it for the
            // expected error and the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // The newer file was left as it was.
    EXPECT_EQ(sql(newer, "SELECT group_concat(version) FROM schema_version"), "1,2,3,4,99\n");
}

}  // namespace
