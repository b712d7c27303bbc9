// The SQLite store: one file in WAL mode with synchronous=FULL. Writes go through one connection, a
// group of uploads in one transaction (the server's one writing thread hands it every upload
// waiting), so they share one flush. Reads use connections of their own and never wait for the
// writer: they see what is committed.
//
// The writer keeps every session's latest flags it has seen in memory, so an upload need not read
// back the flags it replaces, and moves the achievement counts once per group: one write per
// achievement whose figures changed, however many uploads of the group changed it. The memory is
// exact while this connection is the file's only writer; a commit by any other connection (seen in
// the file's data version) makes it forget everything and read the file again.
//
// A session's latest state is written with its upload, in the same transaction, but appended in
// upload order (latest_recent) rather than rewritten where the session falls in session order
// (latest_settled): a group of uploads of random sessions then logs a page or two for them instead
// of a page each. The writer moves them into session order a group's worth at a time, so the pages
// it rewrites there each take many sessions. Readers take the newer of the two (the view latest).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "Query.h"
#include "Store.h"
#include "WalWriteBatching.h"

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
    // The latest state names its upload, whose track is in the history: the track is kept once.
    // How far each upload log has been stored.
    R"sql(
    ALTER TABLE latest DROP COLUMN track;
    CREATE TABLE upload_logs (
        log TEXT PRIMARY KEY,
        through INTEGER NOT NULL
    ) WITHOUT ROWID;
    )sql",
    // The latest state is the session and its upload, nothing the history row holds: a row of a few
    // dozen bytes, so that storing a run of uploads writes a few pages of it rather than most of them.
    R"sql(
    ALTER TABLE latest DROP COLUMN achiv;
    ALTER TABLE latest DROP COLUMN received_at;
    )sql",
    // Rewriting a session's latest state in place costs each upload a page of the session-ordered
    // table, wherever it falls. An upload now appends its session to latest_recent, in upload order,
    // so a group's rows share a page or two; the writer moves them into latest_settled, session by
    // session in session order, a few with every group. The latest state is the newer of the two,
    // as the view latest gives it, with the columns it had.
    R"sql(
    ALTER TABLE latest RENAME TO latest_settled;
    CREATE TABLE latest_recent (
        upload_id INTEGER PRIMARY KEY,
        session TEXT NOT NULL
    );
    CREATE VIEW latest (session, upload_id) AS
        SELECT session, max(upload_id) FROM (
            SELECT session, upload_id FROM latest_settled
            UNION ALL
            SELECT session, upload_id FROM latest_recent)
        GROUP BY session;
    )sql",
};
constexpr int64_t SchemaVersion = static_cast<int64_t>(std::size(Migrations));
// How long a statement waits for another connection's lock.
constexpr int BusyTimeoutMs = 10000;
constexpr int ReaderBusyMs = 100;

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
    // The text is read in place: it must outlive the statement's next run.
    Statement& bindInPlace(int i, const std::string& v) {
        if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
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

// vfs: the file layer, or null for the default one.
sqlite3* openConnection(const std::string& path, bool create, const char* vfs = nullptr) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, vfs) != SQLITE_OK) {
        const std::string message = path + ": cannot open the database: " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        throw Failure(message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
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
    SqliteStore(std::string path, StoreOptions options) : path_(std::move(path)), options_(options) {
        // The writer's commits write the log's pages in one call (it alone writes the log).
        writer_ = openConnection(path_, true, walWriteBatchingVfs());
        try {
            // A new file gets pages of 4 KiB: an upload's row (about a kilobyte) fits in one, where
            // smaller pages spill it over two or three, each one more page for the commit to log.
            execute(writer_, path_, "PRAGMA page_size=4096");
            enterWal();
            // An acknowledged upload must survive a power cut: every commit reaches the disk.
            execute(writer_, path_, "PRAGMA synchronous=FULL");
            // The pages the writer rewrites most (the sessions' latest states, the counts) stay in
            // its memory rather than being read back from the file's pages in every group.
            execute(writer_, path_, "PRAGMA cache_size=-16384");
            migrate();
            prepareWriter();
            startCheckpointer();
        } catch (...) {
            closeAll();
            throw;
        }
    }
    ~SqliteStore() override { closeAll(); }

    void addUploads(std::span<const Upload> uploads, const LogMark* mark) override {
        write([&] {
            for (const Upload& u : uploads) storeUpload(u);
            settleSome(uploads.size());
            if (mark) logMark_->bindInPlace(1, mark->log).bind(2, mark->through).run();
        });
    }
    int64_t loggedThrough(const std::string& log) override {
        Reader r(*this);
        Statement s(r.db, path_, "SELECT through FROM upload_logs WHERE log = ?1");
        s.bindInPlace(1, log);
        return s.step() ? s.integer(0) : 0;
    }
    void addError(const ErrorReport& report) override {
        write([&] {
            insertError_->bind(1, report.session).bind(2, report.receivedAt).bind(3, report.text).run();
            dropOldErrors_->bind(1, sqlite3_last_insert_rowid(writer_) - options_.keptErrors).run();
        });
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
        out.sessions = single(
            "SELECT (SELECT count(*) FROM latest_settled) + (SELECT count(DISTINCT session) FROM latest_recent AS r "
            "WHERE NOT EXISTS (SELECT 1 FROM latest_settled AS s WHERE s.session = r.session))");
        out.uploads = single("SELECT count(*) FROM uploads");
        out.errors = single("SELECT count(*) FROM errors");
        out.errorsReceived = single("SELECT coalesce(max(id), 0) FROM errors");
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
        Statement s(r.db, path_,
                    "SELECT l.session, u.track, u.achiv, u.received_at FROM latest AS l JOIN uploads AS u "
                    "ON u.id = l.upload_id ORDER BY l.session");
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

    // Changing the journal mode does not wait for a lock as other statements do: while another
    // connection opens the same new file, it is tried again until the usual time for a lock is over.
    void enterWal() {
        Statement mode(writer_, path_, "PRAGMA journal_mode=WAL");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
        for (;;) {
            try {
                if (!mode.step() || mode.text(0) != "wal")
                    throw Failure(path_ + ": the database cannot be kept in WAL mode");
                mode.reset();
                return;
            } catch (const Failure&) {
                if ((sqlite3_errcode(writer_) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void migrate() {
        execute(writer_, path_,
                "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        for (;;) {
            execute(writer_, path_, "BEGIN IMMEDIATE");
            try {
                Statement get(writer_, path_, "SELECT coalesce(max(version), 0) FROM schema_version");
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
                // One row per migration applied (a file of the first version has its row 1 only).
                Statement set(writer_, path_, "INSERT INTO schema_version (version) VALUES (?1)");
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
        previous_ = std::make_unique<Statement>(
            writer_, path_,
            "SELECT u.achiv FROM latest_settled AS l JOIN uploads AS u ON u.id = l.upload_id WHERE l.session = ?1");
        achivOf_ = std::make_unique<Statement>(writer_, path_, "SELECT achiv FROM uploads WHERE id = ?1");
        latest_ = std::make_unique<Statement>(
            writer_, path_, "INSERT INTO latest_recent (upload_id, session) VALUES (?1, ?2)");
        settle_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO latest_settled (session, upload_id) VALUES (?1, ?2) "
            "ON CONFLICT (session) DO UPDATE SET upload_id = max(upload_id, excluded.upload_id)");
        dropSettled_ = std::make_unique<Statement>(writer_, path_, "DELETE FROM latest_recent WHERE upload_id <= ?1");
        recentRead_ = std::make_unique<Statement>(
            writer_, path_, "SELECT session, max(upload_id), count(*) FROM latest_recent GROUP BY session");
        logMark_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO upload_logs (log, through) VALUES (?1, ?2) ON CONFLICT (log) DO UPDATE SET through = excluded.through");
        bump_ = std::make_unique<Statement>(
            writer_, path_,
            "INSERT INTO achievement_counts (key, reached, forked) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (key) DO UPDATE SET reached = reached + excluded.reached, forked = forked + excluded.forked");
        known_ = std::make_unique<Statement>(
            writer_, path_, "INSERT OR IGNORE INTO achievement_counts (key, reached, forked) VALUES (?1, 0, 0)");
        insertError_ = std::make_unique<Statement>(
            writer_, path_, "INSERT INTO errors (session, received_at, text) VALUES (?1, ?2, ?3)");
        dropOldErrors_ = std::make_unique<Statement>(writer_, path_, "DELETE FROM errors WHERE id <= ?1");
        begin_ = std::make_unique<Statement>(writer_, path_, "BEGIN IMMEDIATE");
        commit_ = std::make_unique<Statement>(writer_, path_, "COMMIT");
        dataVersion_ = std::make_unique<Statement>(writer_, path_, "PRAGMA data_version");
        loadKnownKeys();
    }

    void loadKnownKeys() {
        knownKeys_.clear();
        Statement keys(writer_, path_, "SELECT key FROM achievement_counts");
        while (keys.step()) knownKeys_.insert(static_cast<int32_t>(keys.integer(0)));
    }

    // Inside the transaction: forgets what another connection's commit may have changed.
    void checkDataVersion() {
        Resetting keep{*dataVersion_};
        if (!dataVersion_->step()) return;
        const int64_t version = dataVersion_->integer(0);
        if (version == seenDataVersion_) return;
        seenDataVersion_ = version;
        latestFlags_.clear();
        loadKnownKeys();
        recentKnown_ = false;
    }

    // The sessions of latest_recent and their newest upload there; what is being settled starts over.
    void loadRecent() {
        recent_.clear();
        recentRows_ = 0;
        settling_.clear();
        settled_ = 0;
        Resetting keep{*recentRead_};
        while (recentRead_->step()) {
            recent_.insert_or_assign(recentRead_->text(0), recentRead_->integer(1));
            recentRows_ += recentRead_->integer(2);
        }
        recentKnown_ = true;
    }

    // Inside the transaction: moves as many recent sessions into latest_settled as `uploads` (at
    // least a few), in session order, so that they share pages; once all that were taken are
    // moved, their rows go from latest_recent, and when it has grown past its bound again, its
    // sessions are taken anew.
    void settleSome(size_t uploads) {
        for (size_t n = std::max<size_t>(uploads, 16); n > 0 && settled_ < settling_.size(); --n, ++settled_) {
            const auto& [session, id] = settling_[settled_];
            settle_->bindInPlace(1, session).bind(2, id).run();
        }
        if (!settling_.empty() && settled_ == settling_.size()) {
            dropSettled_->bind(1, settlingThrough_).run();
            recentRows_ -= sqlite3_changes(writer_);
            std::erase_if(recent_, [&](const auto& entry) { return entry.second <= settlingThrough_; });
            settling_.clear();
            settled_ = 0;
        }
        if (settling_.empty() && recentRows_ >= options_.settleAfter) {
            settling_.assign(recent_.begin(), recent_.end());
            std::sort(settling_.begin(), settling_.end());
            settlingThrough_ = 0;
            for (const auto& entry : settling_) settlingThrough_ = std::max(settlingThrough_, entry.second);
        }
    }

    // The session's latest flags: remembered (committed, or written earlier in this transaction) or
    // read from the file.
    std::vector<AchievementFlags>& latestFlagsOf(const std::string& session) {
        if (const auto c = latestFlags_.find(session); c != latestFlags_.end()) return c->second;
        std::vector<AchievementFlags> before;
        {
            const auto r = recent_.find(session);
            Statement& read = r != recent_.end() ? achivOf_->bind(1, r->second) : previous_->bindInPlace(1, session);
            Resetting keep{read};
            if (read.step()) {
                auto flags = parseAchievementString(read.text(0));
                if (!flags) throw Failure(path_ + ": the stored achievement string of a session cannot be read");
                before = std::move(*flags);
            }
        }
        // Read outside this transaction's own writes (the session has none yet): the committed state.
        return latestFlags_.emplace(session, std::move(before)).first->second;
    }

    // Runs inside the group's transaction; the counts move when the transaction is committed.
    void storeUpload(const Upload& u) {
        track_.clear();
        appendTrackText(track_, u.track);
        insertUpload_->bindInPlace(1, u.session)
            .bind(2, u.receivedAt)
            .bindInPlace(3, u.achiv)
            .bindInPlace(4, track_)
            .bindInPlace(5, u.start)
            .bindInPlace(6, u.end)
            .bindInPlace(7, u.minimizations)
            .bindInPlace(8, u.maximizations)
            .bind(9, u.platform)
            .bind(10, u.restart)
            .run();
        const int64_t id = sqlite3_last_insert_rowid(writer_);
        // Read before the session's latest state names this upload.
        std::vector<AchievementFlags>& flags = latestFlagsOf(u.session);
        latest_->bind(1, id).bindInPlace(2, u.session).run();
        recent_.insert_or_assign(u.session, id);
        ++recentRows_;

        // The counts move by the difference between the session's previous latest flags and these.
        for (const auto& f : flags) {
            Delta& d = delta_[f.key];
            d.reached -= f.reached ? 1 : 0;
            d.forked -= (f.reached || f.reachedPrevious) ? 1 : 0;
        }
        for (const auto& f : u.flags) {
            Delta& d = delta_[f.key];
            d.reached += f.reached ? 1 : 0;
            d.forked += (f.reached || f.reachedPrevious) ? 1 : 0;
        }
        // The flags replaced go to the undo list, whose entries keep their memory for later groups.
        if (undoUsed_ == undo_.size()) undo_.emplace_back();
        Undo& undo = undo_[undoUsed_++];
        undo.flags = &flags;
        undo.before.swap(flags);
        flags.assign(u.flags.begin(), u.flags.end());
    }

    // Before the commit: the counts of the whole transaction, one write per achievement.
    void moveCounts() {
        for (const auto& [key, d] : delta_) {
            // Unchanged counts of an achievement already listed need no write.
            if (d.reached == 0 && d.forked == 0 && (knownKeys_.contains(key) || addedKeys_.contains(key))) continue;
            bump_->bind(1, key).bind(2, d.reached).bind(3, d.forked).run();
            addedKeys_.insert(key);
        }
        delta_.clear();
    }

    // After the commit the transaction's flags are the sessions' latest; after a rollback the undo
    // list gives back what they replaced, the latest first.
    void committed() {
        knownKeys_.merge(addedKeys_);
        addedKeys_.clear();
        undoUsed_ = 0;
    }
    void rolledBack() {
        addedKeys_.clear();
        recentKnown_ = false;
        while (undoUsed_ > 0) {
            Undo& undo = undo_[--undoUsed_];
            undo.flags->swap(undo.before);
        }
        delta_.clear();
    }

    // One transaction, on the writer. Callers come one at a time: the server's writing thread, and
    // now and then an error report or the story's achievements.
    void write(const std::function<void()>& work) {
        std::lock_guard lock(writeMutex_);
        transaction(work);
    }

    void transaction(const std::function<void()>& body) {
        // Forgotten all at once past its bound, and only between transactions: the undo list points
        // into it.
        if (latestFlags_.size() >= MaxRememberedSessions) latestFlags_.clear();
        begin_->run();
        try {
            checkDataVersion();
            if (!recentKnown_) loadRecent();
            body();
            moveCounts();
            commit_->run();
        } catch (...) {
            if (!sqlite3_get_autocommit(writer_)) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            rolledBack();
            throw;
        }
        committed();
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
        // A reader in WAL mode waits for nobody's lock in the normal course; should it, it fails
        // at once rather than hold the request.
        sqlite3_busy_timeout(db, ReaderBusyMs);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        return db;
    }
    void giveBack(sqlite3* db) {
        std::lock_guard lock(readersMutex_);
        readers_.push_back(db);
    }

    // Checkpoints copy the log into the database file. Done by the writer they would hold up every
    // upload queued behind it for the copying and its fsyncs; a thread with a connection of its own
    // copies the bulk meanwhile, and the writer copies only the rest, which lets the log start over
    // at the beginning of the file rather than grow. Should that thread fall far behind, the writer
    // copies everything itself, as SQLite would.
    void startCheckpointer() {
        checkpointer_ = openConnection(path_, false);
        execute(checkpointer_, path_, "PRAGMA synchronous=FULL");
        sqlite3_wal_hook(writer_, &SqliteStore::afterCommit, this);
        checkpointThread_ = std::thread([this] { checkpointLoop(); });
    }

    // On the writer, after each commit; frames: the pages now in the log.
    static int afterCommit(void* self, sqlite3* db, const char*, int frames) {
        auto& store = *static_cast<SqliteStore*>(self);
        if (frames < CheckpointFrames) return SQLITE_OK;
        const int copied = store.copiedFrames_.load();
        if (frames - copied <= WriterCopiesFrames || frames >= MostFrames) {
            // What is left is small (or the thread cannot keep up): the writer finishes it. Busy means
            // the thread is copying right now; the next commit tries again.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            store.copiedFrames_ = 0;
            return SQLITE_OK;
        }
        {
            std::lock_guard lock(store.checkpointMutex_);
            store.checkpointWanted_ = true;
        }
        store.checkpointWake_.notify_one();
        return SQLITE_OK;
    }

    void checkpointLoop() {
        std::unique_lock lock(checkpointMutex_);
        for (;;) {
            checkpointWake_.wait(lock, [&] { return checkpointWanted_ || stopping_; });
            if (stopping_) return;
            checkpointWanted_ = false;
            lock.unlock();
            int frames = 0, copied = 0;
            // All of it copied: the log starts over with the writer's next transaction, and the
            // frames counted from there on are new ones.
            if (sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) ==
                SQLITE_OK)
                copiedFrames_ = copied >= frames ? 0 : copied;
            lock.lock();
        }
    }

    void stopCheckpointer() {
        if (writer_) sqlite3_wal_hook(writer_, nullptr, nullptr);
        if (checkpointThread_.joinable()) {
            {
                std::lock_guard lock(checkpointMutex_);
                stopping_ = true;
            }
            checkpointWake_.notify_one();
            checkpointThread_.join();
        }
        if (checkpointer_) sqlite3_close_v2(checkpointer_);
        checkpointer_ = nullptr;
    }

    void closeAll() {
        stopCheckpointer();
        insertUpload_.reset();
        previous_.reset();
        latest_.reset();
        achivOf_.reset();
        settle_.reset();
        dropSettled_.reset();
        recentRead_.reset();
        logMark_.reset();
        bump_.reset();
        known_.reset();
        insertError_.reset();
        dropOldErrors_.reset();
        begin_.reset();
        commit_.reset();
        dataVersion_.reset();
        for (sqlite3* db : readers_) sqlite3_close_v2(db);
        readers_.clear();
        if (writer_) sqlite3_close_v2(writer_);
        writer_ = nullptr;
    }

    const std::string path_;
    const StoreOptions options_;
    sqlite3* writer_ = nullptr;
    std::unique_ptr<Statement> insertUpload_, previous_, achivOf_, latest_, settle_, dropSettled_, recentRead_, logMark_, bump_, known_, insertError_, dropOldErrors_;
    std::unique_ptr<Statement> begin_, commit_, dataVersion_;
    // Achievements listed in the file, and those the transaction under way adds (the writer's).
    std::set<int32_t> knownKeys_, addedKeys_;

    // The writer's: the sessions' latest flags (a part of them; forgotten all at once when it grows
    // past its bound), with what the transaction under way replaced in them, and its count differences.
    static constexpr size_t MaxRememberedSessions = 250'000;
    struct Delta {
        int64_t reached = 0, forked = 0;
    };
    std::unordered_map<std::string, std::vector<AchievementFlags>> latestFlags_;
    struct Undo {
        std::vector<AchievementFlags>* flags = nullptr;
        std::vector<AchievementFlags> before;
    };
    std::vector<Undo> undo_;
    size_t undoUsed_ = 0;
    std::unordered_map<int32_t, Delta> delta_;
    std::string track_;

    // The writer's: the sessions in latest_recent with their newest upload there, and its rows; the
    // sessions being moved into latest_settled (in session order), how many are, and the newest
    // upload among them. Read again after a rollback or another connection's commit.
    std::unordered_map<std::string, int64_t> recent_;
    int64_t recentRows_ = 0;
    std::vector<std::pair<std::string, int64_t>> settling_;
    size_t settled_ = 0;
    int64_t settlingThrough_ = 0;
    bool recentKnown_ = false;
    int64_t seenDataVersion_ = -1;

    std::mutex writeMutex_;

    // Log pages the writer lets the checkpointing thread copy; the log's size at which it copies
    // only the rest itself, and at which it copies everything itself.
    static constexpr int CheckpointFrames = 4000;
    static constexpr int WriterCopiesFrames = 300;
    static constexpr int MostFrames = 20000;
    sqlite3* checkpointer_ = nullptr;
    std::thread checkpointThread_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false, stopping_ = false;
    std::atomic<int> copiedFrames_{0};

    std::mutex readersMutex_;
    std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, StoreOptions options) {
    return std::make_unique<SqliteStore>(path, options);
}

}  // namespace parlevo::server
