// The SQLite store: one file in WAL mode. Writes go through one connection and are committed in
// groups: whoever holds the writer commits every upload queued meanwhile in one transaction, so
// many request threads share one fsync. Reads use connections of their own.
#include <sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Query.h"
#include "Store.h"

namespace parlevo::server {
namespace {

// Numbered migrations: entry i takes the schema from version i to version i + 1.
constexpr const char* Migrations[] = {
    R"sql(
    CREATE TABLE uploads (
        id INTEGER PRIMARY KEY,
        session TEXT NOT NULL,
        received_at INTEGER NOT NULL,
        achiv TEXT NOT NULL,
        track TEXT NOT NULL,
        "start" TEXT NOT NULL,
        "end" TEXT NOT NULL,
        minimizations TEXT NOT NULL,
        maximizations TEXT NOT NULL,
        platform INTEGER NOT NULL,
        restart INTEGER NOT NULL
    );
    CREATE TABLE latest (
        session TEXT PRIMARY KEY,
        upload_id INTEGER NOT NULL,
        track TEXT NOT NULL,
        achiv TEXT NOT NULL,
        received_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE achievement_counts (
        key INTEGER PRIMARY KEY,
        reached INTEGER NOT NULL,
        forked INTEGER NOT NULL
    );
    CREATE TABLE errors (
        id INTEGER PRIMARY KEY,
        session TEXT NOT NULL,
        received_at INTEGER NOT NULL,
        text TEXT NOT NULL
    );
    )sql",
};
constexpr int64_t SchemaVersion = static_cast<int64_t>(std::size(Migrations));

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement; reset (and its bindings cleared) by every run.
class Statement {
public:
    Statement(sqlite3* db, const std::string& path, const char* sql) : db_(db), path_(path) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail("cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, int64_t v) {
        if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) fail("cannot bind a value");
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail("cannot bind a value");
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail("cannot run a statement");
    }
    void run() {
        while (step()) {
        }
        reset();
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

private:
    [[noreturn]] void fail(const char* what) {
        const std::string message = path_ + ": " + what + ": " + sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);
        throw Failure(message);
    }

    sqlite3* db_;
    const std::string& path_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however the scope is left.
struct Resetting {
    Statement& s;
    ~Resetting() { s.reset(); }
};

sqlite3* openConnection(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = path + ": cannot open the database: " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        throw Failure(message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    return db;
}

void execute(sqlite3* db, const std::string& path, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = path + ": " + (error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw Failure(message);
    }
}

std::string dayOf(int64_t day) {
    const std::time_t t = static_cast<std::time_t>(day * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {
        writer_ = openConnection(path_, true);
        try {
            Statement mode(writer_, path_, "PRAGMA journal_mode=WAL");
            if (!mode.step() || mode.text(0) != "wal")
                throw Failure(path_ + ": the database cannot be kept in WAL mode");
            mode.reset();
            // An acknowledged upload must survive a power cut: every commit reaches the disk.
            execute(writer_, path_, "PRAGMA synchronous=FULL");
            migrate();
            prepareWriter();
        } catch (...) {
            closeAll();
            throw;
        }
    }
    ~SqliteStore() override { closeAll(); }

    void addUpload(const Upload& upload) override {
        write([&] { storeUpload(upload); });
    }
    void addError(const ErrorReport& report) override {
        write([&] { insertError_->bind(1, report.session).bind(2, report.receivedAt).bind(3, report.text).run(); });
    }
    void addKnownAchievements(std::span<const int32_t> keys) override {
        write([&] {
            for (const int32_t key : keys) {
                known_->bind(1, key).run();
                addedKeys_.insert(key);
            }
        });
    }

    std::vector<AchievementCount> achievementCounts() override {
        Reader r(*this);
        return counts(r.db);
    }
    int64_t uploadCount() override {
        Reader r(*this);
        Statement s(r.db, path_, "SELECT count(*) FROM uploads");
        s.step();
        return s.integer(0);
    }
    Report report() override {
        Reader r(*this);
        // One snapshot for all the figures.
        execute(r.db, path_, "BEGIN");
        struct End {
            Reader& r;
            ~End() { sqlite3_exec(r.db, "COMMIT", nullptr, nullptr, nullptr); }
        } end{r};
        Report out;
        const auto single = [&](const char* sql) {
            Statement s(r.db, path_, sql);
            s.step();
            return s.integer(0);
        };
        out.sessions = single("SELECT count(*) FROM latest");
        out.uploads = single("SELECT count(*) FROM uploads");
        out.errors = single("SELECT count(*) FROM errors");
        {
            Statement s(r.db, path_,
                        "SELECT received_at / 86400 AS day, count(DISTINCT session) FROM uploads GROUP BY day ORDER BY day");
            while (s.step()) out.playersPerDay.emplace_back(dayOf(s.integer(0)), s.integer(1));
        }
        out.achievements = counts(r.db);
        {
            Statement s(r.db, path_, "SELECT text, count(*) AS n FROM errors GROUP BY text ORDER BY n DESC, text");
            while (s.step()) out.errorGroups.emplace_back(s.text(0), s.integer(1));
        }
        return out;
    }
    void forEachLatest(const std::function<void(const SessionState&)>& visit) override {
        Reader r(*this);
        Statement s(r.db, path_, "SELECT session, track, achiv, received_at FROM latest ORDER BY session");
        SessionState state;
        while (s.step()) {
            state.session = s.text(0);
            state.track = trackFromText(s.text(1));
            auto flags = parseAchievementString(s.text(2));
            state.flags = flags ? std::move(*flags) : std::vector<AchievementFlags>{};
            state.lastUpload = s.integer(3);
            visit(state);
        }
    }

private:
    // A read connection taken from the pool for one call.
    struct Reader {
        SqliteStore& store;
        sqlite3* db;
        explicit Reader(SqliteStore& s) : store(s), db(s.takeReader()) {}
        ~Reader() { store.giveBack(db); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
    };

    // One write waiting for its group.
    struct Job {
        const std::function<void()>* work;
        enum State { Waiting, Leading, Done } state = Waiting;
        std::exception_ptr error;
        std::condition_variable wake;
    };

    void migrate() {
        execute(writer_, path_,
                "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL); "
                "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version); COMMIT");
        for (;;) {
            execute(writer_, path_, "BEGIN IMMEDIATE");
            try {
                Statement get(writer_, path_, "SELECT max(version) FROM schema_version");
                get.step();
                const int64_t version = get.integer(0);
                get.reset();
                if (version > SchemaVersion)
                    throw Failure(path_ + ": the database has schema version " + std::to_string(version) +
                                  ", newer than this program knows (" + std::to_string(SchemaVersion) + ")");
                if (version == SchemaVersion) {
                    execute(writer_, path_, "COMMIT");
                    return;
                }
                execute(writer_, path_, Migrations[version]);
                Statement set(writer_, path_, "UPDATE schema_version SET version = ?1");
                set.bind(1, version + 1).run();
                execute(writer_, path_, "COMMIT");
            } catch (...) {
                sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    void prepareWriter() {
        insertUpload_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO uploads (session, received_at, achiv, track, \"start\", \"end\", minimizations, maximizations, "
            "platform, restart) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        previous_ = std::make_unique<Statement>(writer_, path_, "SELECT achiv FROM latest WHERE session = ?1");
        latest_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO latest (session, upload_id, track, achiv, received_at) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (session) DO UPDATE SET upload_id = excluded.upload_id, track = excluded.track, "
            "achiv = excluded.achiv, received_at = excluded.received_at");
        bump_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO achievement_counts (key, reached, forked) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (key) DO UPDATE SET reached = reached + excluded.reached, forked = forked + excluded.forked");
        known_ = std::make_unique<Statement>(
            writer_, path_, "INSERT OR IGNORE INTO achievement_counts (key, reached, forked) VALUES (?1, 0, 0)");
        insertError_ = std::make_unique<Statement>(
            writer_, path_, "INSERT INTO errors (session, received_at, text) VALUES (?1, ?2, ?3)");
        begin_ = std::make_unique<Statement>(writer_, path_, "BEGIN IMMEDIATE");
        commit_ = std::make_unique<Statement>(writer_, path_, "COMMIT");
        Statement keys(writer_, path_, "SELECT key FROM achievement_counts");
        while (keys.step()) knownKeys_.insert(static_cast<int32_t>(keys.integer(0)));
    }

    // Runs inside the group's transaction.
    void storeUpload(const Upload& u) {
        insertUpload_->bind(1, u.session)
            .bind(2, u.receivedAt)
            .bind(3, u.achiv)
            .bind(4, trackText(u.track))
            .bind(5, u.start)
            .bind(6, u.end)
            .bind(7, u.minimizations)
            .bind(8, u.maximizations)
            .bind(9, u.platform)
            .bind(10, u.restart)
            .run();
        const int64_t id = sqlite3_last_insert_rowid(writer_);

        // The counts move by the difference between the session's previous latest flags and these.
        struct Delta {
            int64_t reached = 0, forked = 0;
        };
        std::map<int32_t, Delta> delta;
        {
            Resetting keep{*previous_};
            previous_->bind(1, u.session);
            if (previous_->step()) {
                const auto before = parseAchievementString(previous_->text(0));
                if (!before) throw Failure(path_ + ": the stored achievement string of a session cannot be read");
                for (const auto& f : *before) {
                    delta[f.key].reached -= f.reached ? 1 : 0;
                    delta[f.key].forked -= (f.reached || f.reachedPrevious) ? 1 : 0;
                }
            }
        }
        for (const auto& f : u.flags) {
            delta[f.key].reached += f.reached ? 1 : 0;
            delta[f.key].forked += (f.reached || f.reachedPrevious) ? 1 : 0;
        }
        latest_->bind(1, u.session).bind(2, id).bind(3, trackText(u.track)).bind(4, u.achiv).bind(5, u.receivedAt).run();
        for (const auto& [key, d] : delta) {
            // Unchanged counts of an achievement already listed need no write.
            if (d.reached == 0 && d.forked == 0 && (knownKeys_.contains(key) || addedKeys_.contains(key))) continue;
            bump_->bind(1, key).bind(2, d.reached).bind(3, d.forked).run();
            addedKeys_.insert(key);
        }
    }

    // Queues the work and returns once the group holding it has been committed; throws when that
    // failed (or the work itself did). The caller that finds the writer free leads: it takes every
    // write queued so far, commits them, answers their callers and hands the lead to the first
    // caller that queued meanwhile.
    void write(const std::function<void()>& work) {
        Job job{&work};
        std::unique_lock lock(queueMutex_);
        queue_.push_back(&job);
        if (writing_) {
            job.wake.wait(lock, [&] { return job.state != Job::Waiting; });
        } else {
            writing_ = true;
            job.state = Job::Leading;
        }
        if (job.state == Job::Leading) {
            std::vector<Job*> group(queue_.begin(), queue_.end());
            queue_.clear();
            lock.unlock();
            commitGroup(group);
            lock.lock();
            // Each caller waits on its own condition: no herd wakes for nothing. They return only
            // once this lock is given up, so their jobs are still there while they are told.
            for (Job* j : group) {
                j->state = Job::Done;
                if (j != &job) j->wake.notify_one();
            }
            if (queue_.empty()) {
                writing_ = false;
            } else {
                queue_.front()->state = Job::Leading;
                queue_.front()->wake.notify_one();
            }
        }
        lock.unlock();
        if (job.error) std::rethrow_exception(job.error);
    }

    // One transaction for the whole group. Should one write fail, the group is rolled back and
    // every write of it is tried again in a transaction of its own, so one bad write costs no other.
    void commitGroup(const std::vector<Job*>& group) {
        if (group.size() > 1) {
            try {
                transaction([&] {
                    for (Job* j : group) (*j->work)();
                });
                knownKeys_.merge(addedKeys_);
                return;
            } catch (...) {
                addedKeys_.clear();
            }
        }
        for (Job* j : group) {
            try {
                transaction([&] { (*j->work)(); });
                knownKeys_.merge(addedKeys_);
            } catch (...) {
                addedKeys_.clear();
                j->error = std::current_exception();
            }
        }
    }

    void transaction(const std::function<void()>& body) {
        begin_->run();
        try {
            body();
            commit_->run();
        } catch (...) {
            if (!sqlite3_get_autocommit(writer_)) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<AchievementCount> counts(sqlite3* db) {
        Statement s(db, path_, "SELECT key, reached, forked FROM achievement_counts ORDER BY key");
        std::vector<AchievementCount> out;
        while (s.step()) out.push_back({static_cast<int32_t>(s.integer(0)), s.integer(1), s.integer(2)});
        return out;
    }

    sqlite3* takeReader() {
        {
            std::lock_guard lock(readersMutex_);
            if (!readers_.empty()) {
                sqlite3* db = readers_.back();
                readers_.pop_back();
                return db;
            }
        }
        sqlite3* db = openConnection(path_, false);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        return db;
    }
    void giveBack(sqlite3* db) {
        std::lock_guard lock(readersMutex_);
        readers_.push_back(db);
    }

    void closeAll() {
        insertUpload_.reset();
        previous_.reset();
        latest_.reset();
        bump_.reset();
        known_.reset();
        insertError_.reset();
        begin_.reset();
        commit_.reset();
        for (sqlite3* db : readers_) sqlite3_close_v2(db);
        readers_.clear();
        if (writer_) sqlite3_close_v2(writer_);
        writer_ = nullptr;
    }

    const std::string path_;
    sqlite3* writer_ = nullptr;
    std::unique_ptr<Statement> insertUpload_, previous_, latest_, bump_, known_, insertError_;
    std::unique_ptr<Statement> begin_, commit_;
    // Achievements listed in the file, and those the transaction under way adds (the writer's).
    std::set<int32_t> knownKeys_, addedKeys_;

    std::mutex queueMutex_;
    std::deque<Job*> queue_;
    bool writing_ = false;

    std::mutex readersMutex_;
    std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace parlevo::server
