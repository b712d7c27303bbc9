// The PostgreSQL store: a small pool of libpq connections shared by the request threads, numbered
// migrations applied at open under an advisory lock, and prepared statements for everything that
// carries a value.
//
// An upload is one call of the function parlevo_add_upload (created by the first migration), so it is
// one round trip and one transaction: it locks the session (an advisory lock on a hash of its
// identifier), reads its previous flags, appends the upload, replaces the latest row and moves the
// achievement counts by the difference. Counts rows are written in ascending key order, and only
// where a figure changes, so two uploads never wait on each other in a cycle and uploads that change
// nothing for a popular achievement do not queue on its row.
#include <libpq-fe.h>

#include <charconv>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "Store.h"

namespace parlevo::server {
namespace {

// The connection address as it may be shown: without the password of the user part or of a
// "password=" (or "sslpassword=") parameter.
std::string withoutPassword(const std::string& url) {
    std::string out = url;
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t authorityStart = scheme + 3;
        size_t authorityEnd = out.find_first_of("/?", authorityStart);
        if (authorityEnd == std::string::npos) authorityEnd = out.size();
        size_t at = out.rfind('@', authorityEnd - 1);
        if (at != std::string::npos && at >= authorityStart) {
            size_t colon = out.find(':', authorityStart);
            if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
        }
    }
    size_t query = out.find('?');
    if (query == std::string::npos) return out;
    std::string kept = out.substr(0, query);
    std::string_view rest(out);
    rest.remove_prefix(query + 1);
    char separator = '?';
    while (true) {
        size_t amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        if (!item.starts_with("password=") && !item.starts_with("sslpassword=")) {
            kept += separator;
            kept += item;
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return kept;
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A failed statement. Deadlocks and serialization failures are rolled back by the server and may be
// run again; a lost connection may be run again only when the operation only reads.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& what, std::string sqlstate, bool connectionLost)
        : std::runtime_error(what), sqlstate_(std::move(sqlstate)), connectionLost_(connectionLost) {}
    bool retryable() const { return sqlstate_ == "40P01" || sqlstate_ == "40001"; }
    bool connectionLost() const { return connectionLost_; }

private:
    std::string sqlstate_;
    bool connectionLost_;
};

// Schema, in order; each entry is applied in its own transaction and recorded in schema_version.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE uploads (
    id bigserial PRIMARY KEY,
    session text COLLATE "C" NOT NULL,
    received_at bigint NOT NULL,
    achiv text NOT NULL,
    track text NOT NULL,
    start text NOT NULL,
    "end" text NOT NULL,
    minimizations text NOT NULL,
    maximizations text NOT NULL,
    platform integer NOT NULL,
    restart integer NOT NULL
);
CREATE INDEX uploads_session ON uploads (session);

CREATE TABLE latest (
    session text COLLATE "C" PRIMARY KEY,
    upload_id bigint NOT NULL,
    received_at bigint NOT NULL,
    track text NOT NULL,
    achiv text NOT NULL,
    flag_keys integer[] NOT NULL,
    flag_previous boolean[] NOT NULL,
    flag_reached boolean[] NOT NULL
);

CREATE TABLE achievement_counts (
    key integer PRIMARY KEY,
    reached bigint NOT NULL DEFAULT 0,
    forked bigint NOT NULL DEFAULT 0
);

CREATE TABLE errors (
    id bigserial PRIMARY KEY,
    session text COLLATE "C" NOT NULL,
    received_at bigint NOT NULL,
    text text NOT NULL
);

CREATE FUNCTION parlevo_add_upload(
    p_session text, p_received_at bigint, p_achiv text, p_track text, p_start text, p_end text,
    p_minimizations text, p_maximizations text, p_platform integer, p_restart integer,
    p_keys integer[], p_previous boolean[], p_reached boolean[]) RETURNS bigint
LANGUAGE plpgsql AS $fn$
DECLARE
    v_id bigint;
    v_old_keys integer[] := '{}';
    v_old_previous boolean[] := '{}';
    v_old_reached boolean[] := '{}';
BEGIN
    -- One upload of a session at a time: the difference below needs the flags it replaces.
    PERFORM pg_advisory_xact_lock(('x' || substr(md5(p_session), 1, 16))::bit(64)::bigint);
    SELECT l.flag_keys, l.flag_previous, l.flag_reached INTO v_old_keys, v_old_previous, v_old_reached
        FROM latest AS l WHERE l.session = p_session;
    IF NOT FOUND THEN
        v_old_keys := '{}';
        v_old_previous := '{}';
        v_old_reached := '{}';
    END IF;

    INSERT INTO uploads (session, received_at, achiv, track, start, "end", minimizations, maximizations,
                         platform, restart)
        VALUES (p_session, p_received_at, p_achiv, p_track, p_start, p_end, p_minimizations, p_maximizations,
                p_platform, p_restart)
        RETURNING id INTO v_id;

    INSERT INTO latest AS l (session, upload_id, received_at, track, achiv, flag_keys, flag_previous, flag_reached)
        VALUES (p_session, v_id, p_received_at, p_track, p_achiv, p_keys, p_previous, p_reached)
        ON CONFLICT (session) DO UPDATE SET
            upload_id = excluded.upload_id, received_at = excluded.received_at, track = excluded.track,
            achiv = excluded.achiv, flag_keys = excluded.flag_keys, flag_previous = excluded.flag_previous,
            flag_reached = excluded.flag_reached;

    -- A key named twice counts once, reached if any of its entries is.
    INSERT INTO achievement_counts AS c (key, reached, forked)
        SELECT d.k, d.dr, d.df FROM (
            SELECT u.k, sum(u.r)::bigint AS dr, sum(u.f)::bigint AS df FROM (
                SELECT n.k, bool_or(n.r)::integer AS r, bool_or(n.p OR n.r)::integer AS f
                    FROM unnest(p_keys, p_previous, p_reached) AS n(k, p, r) GROUP BY n.k
                UNION ALL
                SELECT o.k, -bool_or(o.r)::integer, -bool_or(o.p OR o.r)::integer
                    FROM unnest(v_old_keys, v_old_previous, v_old_reached) AS o(k, p, r) GROUP BY o.k
            ) AS u GROUP BY u.k
        ) AS d
        WHERE d.dr <> 0 OR d.df <> 0 OR NOT EXISTS (SELECT 1 FROM achievement_counts AS e WHERE e.key = d.k)
        ORDER BY d.k
        ON CONFLICT (key) DO UPDATE SET reached = c.reached + excluded.reached, forked = c.forked + excluded.forked;

    RETURN v_id;
END
$fn$;
)sql",
    // How far each upload log has been stored.
    R"sql(
CREATE TABLE upload_logs (
    log text COLLATE "C" PRIMARY KEY,
    through bigint NOT NULL
);
)sql",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// Taken by every migration transaction, so that two servers starting at once apply each migration once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5782993884054703921)";

struct Statement {
    const char* name;
    const char* sql;
};

const Statement kStatements[] = {
    {"add_upload",
     "SELECT parlevo_add_upload($1::text, $2::bigint, $3::text, $4::text, $5::text, $6::text, $7::text, "
     "$8::text, $9::integer, $10::integer, $11::integer[], $12::boolean[], $13::boolean[])"},
    {"log_mark",
     "INSERT INTO upload_logs (log, through) VALUES ($1::text, $2::bigint) "
     "ON CONFLICT (log) DO UPDATE SET through = excluded.through"},
    {"logged_through", "SELECT through FROM upload_logs WHERE log = $1::text"},
    {"add_error", "INSERT INTO errors (session, received_at, text) VALUES ($1::text, $2::bigint, $3::text)"},
    {"add_known",
     "INSERT INTO achievement_counts (key, reached, forked) "
     "SELECT DISTINCT k, 0, 0 FROM unnest($1::integer[]) AS t(k) ORDER BY k ON CONFLICT (key) DO NOTHING"},
    {"counts", "SELECT key, reached, forked FROM achievement_counts ORDER BY key"},
    {"upload_count", "SELECT count(*) FROM uploads"},
    {"totals", "SELECT (SELECT count(*) FROM latest), (SELECT count(*) FROM uploads), (SELECT count(*) FROM errors)"},
    {"players_per_day",
     "SELECT to_char(to_timestamp(received_at) AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, count(DISTINCT session) "
     "FROM uploads GROUP BY day ORDER BY day"},
    {"error_groups", "SELECT text, count(*) AS n FROM errors GROUP BY text ORDER BY n DESC, text COLLATE \"C\""},
    {"latest_first",
     "SELECT session, track, flag_keys, flag_previous, flag_reached, received_at FROM latest "
     "ORDER BY session LIMIT $1::integer"},
    {"latest_after",
     "SELECT session, track, flag_keys, flag_previous, flag_reached, received_at FROM latest "
     "WHERE session > $2::text ORDER BY session LIMIT $1::integer"},
};

// Sessions read per round trip by forEachLatest.
constexpr int kLatestChunk = 1000;
constexpr size_t kMaxConnections = 16;

int64_t toInt64(std::string_view view) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (ec != std::errc() || end != view.data() + view.size())
        throw std::runtime_error("unexpected number from the database: " + std::string(view));
    return value;
}

// "{1,2,3}" and "{t,f}": the text form of the integer and boolean arrays the schema keeps.
std::vector<std::string_view> arrayItems(std::string_view text) {
    std::vector<std::string_view> items;
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        throw std::runtime_error("unexpected array from the database: " + std::string(text));
    text = text.substr(1, text.size() - 2);
    while (!text.empty()) {
        size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

std::string intArray(const std::vector<AchievementFlags>& flags) {
    std::string out = "{";
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(flags[i].key);
    }
    return out + "}";
}

template <typename Pick>
std::string boolArray(const std::vector<AchievementFlags>& flags, Pick pick) {
    std::string out = "{";
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i) out += ',';
        out += pick(flags[i]) ? 't' : 'f';
    }
    return out + "}";
}

void ignoreNotice(void*, const char*) {}

// Connections made on demand up to a bound and handed to one thread at a time.
class Pool {
public:
    Pool(std::string url, std::string name) : url_(std::move(url)), name_(std::move(name)) {}
    ~Pool() {
        for (PGconn* conn : idle_) PQfinish(conn);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    const std::string& name() const { return name_; }

    // A fresh connection, not yet prepared.
    PGconn* connect() const {
        // Defaults first: what the address itself says wins.
        const char* keys[] = {"connect_timeout", "client_encoding", "fallback_application_name", "dbname", nullptr};
        const char* values[] = {"10", "UTF8", "parlevo-server", url_.c_str(), nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        if (!conn) throw std::runtime_error("PostgreSQL database " + name_ + ": cannot connect: out of memory");
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string detail = trimmed(PQerrorMessage(conn));
            PQfinish(conn);
            throw std::runtime_error("PostgreSQL database " + name_ + ": cannot connect: " + detail);
        }
        // Notices ("already exists, skipping") and the server's last words before it ends a
        // connection are not for the server's log; failures reach the caller as exceptions.
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
        return conn;
    }

    void prepare(PGconn* conn) const {
        for (const Statement& statement : kStatements) {
            Result result(PQprepare(conn, statement.name, statement.sql, 0, nullptr));
            if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
                std::string detail =
                    result ? trimmed(PQresultErrorMessage(result.get())) : trimmed(PQerrorMessage(conn));
                PQfinish(conn);
                throw std::runtime_error("PostgreSQL database " + name_ + ": cannot prepare " + statement.name + ": " +
                                         detail);
            }
        }
    }

    // Takes a connection made and prepared elsewhere.
    void adopt(PGconn* conn) {
        std::lock_guard lock(mutex_);
        ++open_;
        idle_.push_back(conn);
    }

    class Lease {
    public:
        Lease(Pool& pool, PGconn* conn) : pool_(pool), conn_(conn) {}
        ~Lease() { pool_.giveBack(conn_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PGconn* get() const { return conn_; }

    private:
        Pool& pool_;
        PGconn* conn_;
    };

    PGconn* take() {
        std::unique_lock lock(mutex_);
        while (true) {
            while (!idle_.empty()) {
                PGconn* conn = idle_.back();
                idle_.pop_back();
                // Reads what the server may have said while the connection sat idle: a server that
                // restarted or ended the session shows up here, before the connection is used.
                // The second read sees the end of a connection whose last words the first one read.
                if (PQconsumeInput(conn) == 1 && PQconsumeInput(conn) == 1 && PQstatus(conn) == CONNECTION_OK)
                    return conn;
                PQfinish(conn);
                --open_;
            }
            if (open_ < kMaxConnections) {
                ++open_;
                lock.unlock();
                try {
                    PGconn* conn = connect();
                    prepare(conn);
                    return conn;
                } catch (...) {
                    lock.lock();
                    --open_;
                    available_.notify_one();
                    throw;
                }
            }
            available_.wait(lock);
        }
    }

    void giveBack(PGconn* conn) {
        bool keep = PQstatus(conn) == CONNECTION_OK;
        if (keep && PQtransactionStatus(conn) != PQTRANS_IDLE) {
            if (PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
                keep = false;
            } else {
                Result rollback(PQexec(conn, "ROLLBACK"));
                keep = PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE;
            }
        }
        std::lock_guard lock(mutex_);
        if (keep) {
            idle_.push_back(conn);
        } else {
            PQfinish(conn);
            --open_;
        }
        available_.notify_one();
    }

private:
    std::string url_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<PGconn*> idle_;
    size_t open_ = 0;
};

class PostgresStore final : public Store {
public:
    explicit PostgresStore(const std::string& url) : pool_(url, withoutPassword(url)) {
        PGconn* conn = pool_.connect();
        try {
            migrate(conn);
        } catch (...) {
            PQfinish(conn);
            throw;
        }
        pool_.prepare(conn);
        pool_.adopt(conn);
    }

    void addUpload(const Upload& upload) override {
        run(false, [&](PGconn* conn) { execute(conn, "add_upload", uploadParams(upload), "store an upload"); });
    }

    void addLogged(std::span<const Upload> uploads, const LogMark& mark) override {
        run(false, [&](PGconn* conn) {
            command(conn, "BEGIN", "store logged uploads");
            try {
                for (const Upload& upload : uploads)
                    execute(conn, "add_upload", uploadParams(upload), "store logged uploads");
                execute(conn, "log_mark", {mark.log, std::to_string(mark.through)}, "store logged uploads");
                command(conn, "COMMIT", "store logged uploads");
            } catch (...) {
                Result(PQexec(conn, "ROLLBACK"));
                throw;
            }
        });
    }

    int64_t loggedThrough(const std::string& log) override {
        return run(true, [&](PGconn* conn) {
            Result result = execute(conn, "logged_through", {log}, "read how far an upload log is stored");
            return PQntuples(result.get()) ? toInt64(PQgetvalue(result.get(), 0, 0)) : int64_t{0};
        });
    }

    static std::vector<std::string> uploadParams(const Upload& upload) {
        return {
            upload.session,
            std::to_string(upload.receivedAt),
            upload.achiv,
            trackText(upload.track),
            upload.start,
            upload.end,
            upload.minimizations,
            upload.maximizations,
            std::to_string(upload.platform),
            std::to_string(upload.restart),
            intArray(upload.flags),
            boolArray(upload.flags, [](const AchievementFlags& f) { return f.reachedPrevious; }),
            boolArray(upload.flags, [](const AchievementFlags& f) { return f.reached; }),
        };
    }

    void addError(const ErrorReport& report) override {
        std::vector<std::string> params = {report.session, std::to_string(report.receivedAt), report.text};
        run(false, [&](PGconn* conn) { execute(conn, "add_error", params, "store an error report"); });
    }

    void addKnownAchievements(std::span<const int32_t> keys) override {
        if (keys.empty()) return;
        std::string array = "{";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) array += ',';
            array += std::to_string(keys[i]);
        }
        array += '}';
        run(false, [&](PGconn* conn) { execute(conn, "add_known", {array}, "list the known achievements"); });
    }

    std::vector<AchievementCount> achievementCounts() override {
        return run(true, [&](PGconn* conn) { return readCounts(conn); });
    }

    int64_t uploadCount() override {
        return run(true, [&](PGconn* conn) {
            Result result = execute(conn, "upload_count", {}, "count the uploads");
            return toInt64(PQgetvalue(result.get(), 0, 0));
        });
    }

    Report report() override {
        return run(true, [&](PGconn* conn) {
            Report report;
            begin(conn, "read the figures");
            Result totals = execute(conn, "totals", {}, "count sessions, uploads and errors");
            report.sessions = toInt64(PQgetvalue(totals.get(), 0, 0));
            report.uploads = toInt64(PQgetvalue(totals.get(), 0, 1));
            report.errors = toInt64(PQgetvalue(totals.get(), 0, 2));
            Result days = execute(conn, "players_per_day", {}, "count players per day");
            for (int row = 0; row < PQntuples(days.get()); ++row)
                report.playersPerDay.emplace_back(PQgetvalue(days.get(), row, 0),
                                                  toInt64(PQgetvalue(days.get(), row, 1)));
            report.achievements = readCounts(conn);
            Result groups = execute(conn, "error_groups", {}, "group the error reports");
            for (int row = 0; row < PQntuples(groups.get()); ++row) {
                report.errorGroups.emplace_back(std::string(PQgetvalue(groups.get(), row, 0),
                                                            static_cast<size_t>(PQgetlength(groups.get(), row, 0))),
                                                toInt64(PQgetvalue(groups.get(), row, 1)));
            }
            command(conn, "COMMIT", "read the figures");
            return report;
        });
    }

    // Reads the sessions in chunks inside one snapshot, so the memory it needs does not grow with the
    // number of sessions and every session is seen once even while uploads arrive.
    void forEachLatest(const std::function<void(const SessionState&)>& visit) override {
        // The visitor may fail or take long; only reading is retried, and only before the first visit.
        bool visited = false;
        run(true, [&](PGconn* conn) {
            try {
                readLatest(conn, visit, visited);
            } catch (const DatabaseError& error) {
                if (visited) throw std::runtime_error(error.what());
                throw;
            }
        });
    }

private:
    void readLatest(PGconn* conn, const std::function<void(const SessionState&)>& visit, bool& visited) {
        begin(conn, "read the sessions");
        std::string last;
        bool first = true;
        const std::string limit = std::to_string(kLatestChunk);
        while (true) {
            Result chunk = first ? execute(conn, "latest_first", {limit}, "read the sessions")
                                 : execute(conn, "latest_after", {limit, last}, "read the sessions");
            first = false;
            int rows = PQntuples(chunk.get());
            for (int row = 0; row < rows; ++row) {
                SessionState state;
                state.session = PQgetvalue(chunk.get(), row, 0);
                state.track = trackFromText(PQgetvalue(chunk.get(), row, 1));
                auto keys = arrayItems(PQgetvalue(chunk.get(), row, 2));
                auto previous = arrayItems(PQgetvalue(chunk.get(), row, 3));
                auto reached = arrayItems(PQgetvalue(chunk.get(), row, 4));
                if (previous.size() != keys.size() || reached.size() != keys.size())
                    throw std::runtime_error("PostgreSQL database " + pool_.name() + ": session " + state.session +
                                             " has flags of different lengths");
                state.flags.reserve(keys.size());
                for (size_t i = 0; i < keys.size(); ++i) {
                    AchievementFlags flags;
                    flags.key = static_cast<int32_t>(toInt64(keys[i]));
                    flags.reachedPrevious = previous[i] == "t";
                    flags.reached = reached[i] == "t";
                    state.flags.push_back(flags);
                }
                state.lastUpload = toInt64(PQgetvalue(chunk.get(), row, 5));
                visited = true;
                visit(state);
                if (row == rows - 1) last = state.session;
            }
            if (rows < kLatestChunk) break;
        }
        command(conn, "COMMIT", "read the sessions");
    }

    [[noreturn]] void failOn(PGconn* conn, const PGresult* result, const std::string& what) {
        std::string detail = result ? trimmed(PQresultErrorMessage(result)) : "";
        if (detail.empty()) detail = trimmed(PQerrorMessage(conn));
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        throw DatabaseError("PostgreSQL database " + pool_.name() + ": cannot " + what + ": " + detail,
                            state ? state : "", PQstatus(conn) != CONNECTION_OK);
    }

    Result execute(PGconn* conn, const char* statement, const std::vector<std::string>& params,
                   const std::string& what) {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& param : params) {
            // Text travels NUL-terminated and the server's text type cannot hold NUL: refuse it
            // rather than store a cut value.
            if (param.find('\0') != std::string::npos)
                throw std::runtime_error("PostgreSQL database " + pool_.name() + ": cannot " + what +
                                         ": a text holds a NUL character");
            values.push_back(param.c_str());
        }
        Result result(
            PQexecPrepared(conn, statement, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
        ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failOn(conn, result.get(), what);
        return result;
    }

    void command(PGconn* conn, const char* sql, const std::string& what) {
        Result result(PQexec(conn, sql));
        ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failOn(conn, result.get(), what);
    }

    void begin(PGconn* conn, const std::string& what) {
        command(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", what);
    }

    std::vector<AchievementCount> readCounts(PGconn* conn) {
        Result result = execute(conn, "counts", {}, "read the achievement counts");
        std::vector<AchievementCount> counts;
        counts.reserve(static_cast<size_t>(PQntuples(result.get())));
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            AchievementCount count;
            count.key = static_cast<int32_t>(toInt64(PQgetvalue(result.get(), row, 0)));
            count.reached = toInt64(PQgetvalue(result.get(), row, 1));
            count.forked = toInt64(PQgetvalue(result.get(), row, 2));
            counts.push_back(count);
        }
        return counts;
    }

    // Runs `work` on a pooled connection. A deadlock or serialization failure was rolled back by the
    // server and is run again; a connection lost halfway is run again only for reading, since a
    // write may have been committed before the connection went.
    template <typename Work>
    std::invoke_result_t<Work&, PGconn*> run(bool readOnly, Work&& work) {
        for (int attempt = 1;; ++attempt) {
            try {
                Pool::Lease lease(pool_, pool_.take());
                return work(lease.get());
            } catch (const DatabaseError& error) {
                bool again = error.retryable() || (readOnly && error.connectionLost());
                if (!again || attempt >= 3) throw std::runtime_error(error.what());
            }
        }
    }

    void migrate(PGconn* conn) {
        while (true) {
            command(conn, "BEGIN", "start a migration");
            command(conn, kMigrationLock, "lock the schema");
            command(conn,
                    "CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                    "applied_at bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint)",
                    "create the schema version table");
            Result current(PQexec(conn, "SELECT coalesce(max(version), 0) FROM schema_version"));
            if (!current || PQresultStatus(current.get()) != PGRES_TUPLES_OK)
                failOn(conn, current.get(), "read the schema version");
            int64_t version = toInt64(PQgetvalue(current.get(), 0, 0));
            if (version > kSchemaVersion) {
                throw std::runtime_error("PostgreSQL database " + pool_.name() + ": its schema version " +
                                         std::to_string(version) + " is newer than this program's (" +
                                         std::to_string(kSchemaVersion) + ")");
            }
            if (version == kSchemaVersion) {
                command(conn, "COMMIT", "read the schema version");
                return;
            }
            const std::string next = std::to_string(version + 1);
            command(conn, kMigrations[version], "apply migration " + next);
            const char* values[] = {next.c_str()};
            Result recorded(PQexecParams(conn, "INSERT INTO schema_version (version) VALUES ($1::integer)", 1, nullptr,
                                         values, nullptr, nullptr, 0));
            if (!recorded || PQresultStatus(recorded.get()) != PGRES_COMMAND_OK)
                failOn(conn, recorded.get(), "record migration " + next);
            command(conn, "COMMIT", "apply migration " + next);
        }
    }

    Pool pool_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace parlevo::server
