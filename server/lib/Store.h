#pragma once
// Where the statistics server keeps what the games sent: an SQLite file by default, PostgreSQL for a
// story with more players than one file serves. Both apply the same numbered migrations at open and
// use prepared statements only. Every operation may be called from several request threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Upload.h"

namespace parlevo::server {

// How many sessions' latest uploads have an achievement, and how many have reached its fork (the
// achievement itself or its previous state).
struct AchievementCount {
    int32_t key = 0;
    int64_t reached = 0;
    int64_t forked = 0;
    bool operator==(const AchievementCount&) const = default;
};

// A session's latest upload, as the makers' page reads it.
struct SessionState {
    std::string session;
    std::vector<int32_t> track;
    std::vector<AchievementFlags> flags;
    int64_t lastUpload = 0;  // seconds since the epoch (UTC)
};

// The figures of the makers' page that the database counts.
struct Report {
    int64_t sessions = 0;
    int64_t uploads = 0;
    int64_t errors = 0;          // reports kept (the newest)
    int64_t errorsReceived = 0;  // reports received in all
    // Day "YYYY-MM-DD" (UTC) and the number of distinct sessions that uploaded on it, ascending.
    std::vector<std::pair<std::string, int64_t>> playersPerDay;
    // Every known achievement, ascending key.
    std::vector<AchievementCount> achievements;
    // Error text and how often it was reported among those kept, most frequent first, then by text.
    std::vector<std::pair<std::string, int64_t>> errorGroups;
};

// How far the upload log of an earlier version of the server was stored: the log's identity and the
// number of its last upload in the database. Read and moved only when such a log is taken in.
struct LogMark {
    std::string log;
    int64_t through = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Appends the uploads to the history in their order and makes each the session's latest state,
    // the achievement counts following, all in one transaction; with a mark, it is noted in the same
    // transaction. When it returns, the uploads are committed with the database's own durability.
    // Throws when nothing of it is stored.
    virtual void addUploads(std::span<const Upload> uploads, const LogMark* mark = nullptr) = 0;
    void addUpload(const Upload& upload) { addUploads(std::span(&upload, 1)); }
    // The number of the last upload of an earlier version's log that is stored; 0 when none is.
    virtual int64_t loggedThrough(const std::string& log) = 0;
    // Keeps the newest reports, as many as the store was opened for (their identifiers go on
    // growing, so the total is known).
    virtual void addError(const ErrorReport& report) = 0;
    // Achievements listed even before anybody's upload named them (from the story's files).
    virtual void addKnownAchievements(std::span<const int32_t> keys) = 0;

    // Per known achievement, ascending key, from the latest upload of every session. Reads the
    // running counts: its cost follows the number of achievements, not of uploads.
    virtual std::vector<AchievementCount> achievementCounts() = 0;
    virtual int64_t uploadCount() = 0;
    virtual Report report() = 0;
    // Every session's latest state, in session order.
    virtual void forEachLatest(const std::function<void(const SessionState&)>& visit) = 0;
};

struct StoreOptions {
    // Error reports kept; older ones are only counted.
    int64_t keptErrors = 10'000;
    // SQLite: sessions' latest states kept in upload order, past which they are moved into session
    // order (a few with every group, so no group waits for all of them).
    int64_t settleAfter = 16'384;
};

// A file path opens (or creates) an SQLite database; "postgresql://..." connects to PostgreSQL.
// Throws std::runtime_error naming the database and what failed.
std::unique_ptr<Store> openStore(const std::string& address, StoreOptions options = {});
std::unique_ptr<Store> openSqliteStore(const std::string& path, StoreOptions options = {});
std::unique_ptr<Store> openPostgresStore(const std::string& url, StoreOptions options = {});

}  // namespace parlevo::server
