// The PostgreSQL store: a small pool of libpq connections shared by the request threads, numbered
// migrations applied at open under an advisory lock, and prepared statements for everything that
// carries a value.
//
// A group of uploads (one or the many that waited together) is one call of parlevo_add_uploads, so
// one round trip and one transaction, with synchronous_commit on: the group's sessions locked in
// ascending lock order (one of 512 advisory locks each, by a hash of its identifier), the history in
// one insert, each session's latest row read and replaced once, the counts moved once per key. The
// arrays it takes are sent in binary form, and what follows from the group alone (each session's
// last upload, its counted keys, the new side of the counts) is worked out here. Counts rows are
// written in ascending key order, and only where a figure changes, so no two writers wait on each
// other in a cycle and uploads that change nothing for a popular achievement do not queue on its row.
// Servers keep nothing between requests, so any number of them can share one database.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Query.h"
#include "Store.h"

namespace parlevo::server {
namespace {

// The connection address as it may be shown: without the password of the user part or of a
// "password=" (or "sslpassword=") parameter.
std::string withoutPassword(const std::string& url) {
    std::string out = url;
    // Only the URL form has a user part; in any other form the search for "://" fails and this
    // block is skipped.
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t authorityStart = scheme + 3;
        // The user part lies before the first slash or question mark, so an @ further on, in a
        // parameter value for instance, is not taken for its end.
        size_t authorityEnd = out.find_first_of("/?", authorityStart);
        if (authorityEnd == std::string::npos) authorityEnd = out.size();
        // Searching from the right finds the last @ of that stretch, so a password that itself
        // contains an @ goes as a whole.
        size_t at = out.rfind('@', authorityEnd - 1);
        if (at != std::string::npos && at >= authorityStart) {
            // The first colon counts only if it stands before the @, which tells a password from a
            // port: user:pw@host:5432 becomes user@host:5432, and user@host:5432 stays as it is.
            size_t colon = out.find(':', authorityStart);
            if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
        }
    }
    size_t query = out.find('?');
    if (query == std::string::npos) return out;
    std::string kept = out.substr(0, query);
    std::string_view rest(out);
    rest.remove_prefix(query + 1);
    // Turns into & once a parameter has been kept, so dropping the first one still leaves a proper
    // query: ?password=a&x=1 becomes ?x=1, and if every parameter goes, no question mark is left
    // either.
    char separator = '?';
    while (true) {
        // For the last parameter this is npos; substr then takes the whole remainder, and the loop
        // ends below.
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

// libpq ends its messages with a line break, which would split the exception texts they are put
// into. Null gives an empty text, and line breaks inside a message stay.
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// libpq hands over each result for the caller to free with PQclear; tying that to a unique_ptr
// frees it when an exception is thrown between two statements too.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A failed statement. Deadlocks and serialization failures are rolled back by the server and may be
// run again; a lost connection may be run again only when the operation only reads.
class DatabaseError : public std::runtime_error {
public:
    // The SQLSTATE is empty when the failure carries none, for example when the connection broke
    // before the server answered; such an error is not retryable by its code, only perhaps by
    // connectionLost.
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
    // The latest state names its upload, whose history row holds its time, achievement string and
    // track: each is kept once. Beside it, the keys the session counts in, so that a run of logged
    // uploads, stored by one call of parlevo_add_logged, reads no flags.
    R"sql(
ALTER TABLE latest DROP COLUMN track, DROP COLUMN achiv, DROP COLUMN received_at;
-- The keys the session counts in, each once, ascending: key * 2 + 1 where it reached the achievement,
-- key * 2 where it reached only the previous state. Keys it names without either are not there.
ALTER TABLE latest ADD COLUMN counted bigint[];
UPDATE latest SET counted = ARRAY(
    SELECT o.k::bigint * 2 + bool_or(o.r)::integer FROM unnest(flag_keys, flag_previous, flag_reached) AS o(k, p, r)
        GROUP BY o.k HAVING bool_or(o.p OR o.r) ORDER BY o.k);
ALTER TABLE latest ALTER COLUMN counted SET NOT NULL,
    DROP COLUMN flag_keys, DROP COLUMN flag_previous, DROP COLUMN flag_reached;
-- Room on each page for a session's next state: replacing it then needs no new index entry.
ALTER TABLE latest SET (fillfactor = 80);
-- Nothing looks the history up by session; the index only cost every upload a write.
DROP INDEX uploads_session;

CREATE OR REPLACE FUNCTION parlevo_add_upload(
    p_session text, p_received_at bigint, p_achiv text, p_track text, p_start text, p_end text,
    p_minimizations text, p_maximizations text, p_platform integer, p_restart integer,
    p_keys integer[], p_previous boolean[], p_reached boolean[]) RETURNS bigint
LANGUAGE plpgsql AS $fn$
DECLARE
    v_id bigint;
    v_old bigint[];
    v_counted bigint[];
BEGIN
    -- One upload of a session at a time: the difference below needs the keys it replaces.
    PERFORM pg_advisory_xact_lock(3214759031864557568 + (hashtextextended(p_session, 0) & 511));
    SELECT l.counted INTO v_old FROM latest AS l WHERE l.session = p_session;
    IF NOT FOUND THEN
        v_old := '{}';
    END IF;
    -- A key named twice counts once, reached if any of its entries is.
    v_counted := ARRAY(
        SELECT n.k::bigint * 2 + bool_or(n.r)::integer FROM unnest(p_keys, p_previous, p_reached) AS n(k, p, r)
            GROUP BY n.k HAVING bool_or(n.p OR n.r) ORDER BY n.k);

    INSERT INTO uploads (session, received_at, achiv, track, start, "end", minimizations, maximizations,
                         platform, restart)
        VALUES (p_session, p_received_at, p_achiv, p_track, p_start, p_end, p_minimizations, p_maximizations,
                p_platform, p_restart)
        RETURNING id INTO v_id;

    INSERT INTO latest AS l (session, upload_id, counted) VALUES (p_session, v_id, v_counted)
        ON CONFLICT (session) DO UPDATE SET upload_id = excluded.upload_id, counted = excluded.counted;

    -- Every key the upload names has a row, even where nobody counts in it yet.
    INSERT INTO achievement_counts AS c (key, reached, forked)
        SELECT d.k, d.dr, d.df FROM (
            SELECT u.k, sum(u.r)::bigint AS dr, sum(u.f)::bigint AS df FROM (
                SELECT n.k, 0 AS r, 0 AS f FROM unnest(p_keys) AS n(k)
                UNION ALL
                SELECT (n.v >> 1)::integer, (n.v & 1)::integer, 1 FROM unnest(v_counted) AS n(v)
                UNION ALL
                SELECT (o.v >> 1)::integer, -(o.v & 1)::integer, -1 FROM unnest(v_old) AS o(v)
            ) AS u GROUP BY u.k
        ) AS d
        WHERE d.dr <> 0 OR d.df <> 0 OR NOT EXISTS (SELECT 1 FROM achievement_counts AS e WHERE e.key = d.k)
        ORDER BY d.k
        ON CONFLICT (key) DO UPDATE SET reached = c.reached + excluded.reached, forked = c.forked + excluded.forked;

    RETURN v_id;
END
$fn$;

-- A run of uploads in their order, as parlevo_add_upload one after another would store them, and the
-- log's mark, in one transaction. Upload i of the run is element i of the p_ arrays of
-- the history. The caller works out the rest from the run:
--   p_latest: the number of each session's last upload in the run, once per session, with that
--     upload's session in p_latest_session, and its counted keys one after another in p_counted,
--     those of p_latest[j] ending at p_counted_end[j];
--   p_count_key, p_count_reached, p_count_forked: per key those uploads name, ascending, how many of
--     them reached it and how many its fork.
CREATE FUNCTION parlevo_add_logged(
    p_session text[], p_received_at bigint[], p_achiv text[], p_track text[], p_start text[], p_end text[],
    p_minimizations text[], p_maximizations text[], p_platform integer[], p_restart integer[],
    p_latest integer[], p_latest_session text[], p_counted bigint[], p_counted_end integer[],
    p_count_key integer[], p_count_reached bigint[], p_count_forked bigint[], p_log text, p_through bigint)
    RETURNS void
LANGUAGE plpgsql
-- The plans follow the size of the run: a plan made for a guessed size could read a run once per row.
SET plan_cache_mode = force_custom_plan
-- The run's sessions are looked up in the index: its pages are read often enough to stay in memory,
-- while the planner's default prices each as read from disk and would read the whole table instead.
SET random_page_cost = 1.1
AS $fn$
DECLARE
    v_ids bigint[];
BEGIN
    -- The run's sessions, locked in one order by every writer, so that none waits for another in a
    -- cycle; parlevo_add_upload takes the same lock of its one session. A session's lock is one of
    -- 512, by a hash of its identifier: however long the run, it holds at most 512 locks, which the
    -- server's lock table has room for (a lock per session ran it out of shared memory).
    PERFORM pg_advisory_xact_lock(3214759031864557568 + t.k) FROM (
        SELECT DISTINCT hashtextextended(unnest(p_latest_session), 0) & 511 AS k ORDER BY 1
    ) AS t;

    -- The history in the run's order. The arrays are read side by side, element by element, in the
    -- select list: unnest in FROM would first copy the whole run.
    v_ids := ARRAY(SELECT nextval('uploads_id_seq') FROM generate_series(1, cardinality(p_session)));
    INSERT INTO uploads (id, session, received_at, achiv, track, start, "end", minimizations, maximizations,
                         platform, restart)
        SELECT unnest(v_ids), unnest(p_session), unnest(p_received_at), unnest(p_achiv), unnest(p_track),
               unnest(p_start), unnest(p_end), unnest(p_minimizations), unnest(p_maximizations),
               unnest(p_platform), unnest(p_restart);

    -- One snapshot, taken once the sessions are locked: the keys each session counted in before the
    -- run, the latest states that replace them, and the counts moved by the difference. No other
    -- writer adds or replaces these sessions meanwhile: they are locked, so the row each was found
    -- at is the row to replace.
    WITH n AS (
        SELECT l.s, v_ids[l.o] AS id, p_counted[coalesce(p_counted_end[l.j - 1], 0) + 1 : p_counted_end[l.j]] AS c
            FROM (SELECT unnest(p_latest) AS o, unnest(p_latest_session) AS s,
                         generate_series(1, cardinality(p_latest)) AS j) AS l
    ), before AS (
        SELECT la.ctid AS row, la.session, la.counted FROM latest AS la WHERE la.session = ANY (p_latest_session)
    ), replaced AS (
        UPDATE latest AS la SET upload_id = n.id, counted = n.c
            FROM before AS b JOIN n ON n.s = b.session WHERE la.ctid = b.row
    ), added AS (
        INSERT INTO latest (session, upload_id, counted)
            SELECT n.s, n.id, n.c FROM n WHERE NOT EXISTS (SELECT 1 FROM before AS b WHERE b.session = n.s)
    ), old AS (
        SELECT (o.v >> 1)::integer AS k, count(*) FILTER (WHERE o.v & 1 = 1) AS r, count(*) AS f
            FROM (SELECT unnest(b.counted) AS v FROM before AS b) AS o
            GROUP BY 1
    )
    INSERT INTO achievement_counts AS c (key, reached, forked)
        SELECT d.k, d.dr, d.df FROM (
            SELECT u.k, sum(u.r)::bigint AS dr, sum(u.f)::bigint AS df FROM (
                SELECT n.k, n.r, n.f FROM unnest(p_count_key, p_count_reached, p_count_forked) AS n(k, r, f)
                UNION ALL
                SELECT o.k, -o.r, -o.f FROM old AS o
            ) AS u GROUP BY u.k
        ) AS d
        WHERE d.dr <> 0 OR d.df <> 0 OR NOT EXISTS (SELECT 1 FROM achievement_counts AS e WHERE e.key = d.k)
        ORDER BY d.k
        ON CONFLICT (key) DO UPDATE SET reached = c.reached + excluded.reached, forked = c.forked + excluded.forked;

    INSERT INTO upload_logs (log, through) VALUES (p_log, p_through)
        ON CONFLICT (log) DO UPDATE SET through = excluded.through;
END
$fn$;
)sql",
    // Uploads are stored in groups as they wait, with no log of the server's own: the group function
    // without a log's mark.
    R"sql(
CREATE FUNCTION parlevo_add_uploads(
    p_session text[], p_received_at bigint[], p_achiv text[], p_track text[], p_start text[], p_end text[],
    p_minimizations text[], p_maximizations text[], p_platform integer[], p_restart integer[],
    p_latest integer[], p_latest_session text[], p_counted bigint[], p_counted_end integer[],
    p_count_key integer[], p_count_reached bigint[], p_count_forked bigint[])
    RETURNS void
LANGUAGE plpgsql
-- The plans follow the size of the run: a plan made for a guessed size could read a run once per row.
SET plan_cache_mode = force_custom_plan
-- The run's sessions are looked up in the index: its pages are read often enough to stay in memory,
-- while the planner's default prices each as read from disk and would read the whole table instead.
SET random_page_cost = 1.1
AS $fn$
DECLARE
    v_ids bigint[];
BEGIN
    -- The run's sessions, locked in one order by every writer, so that none waits for another in a
    -- cycle; parlevo_add_upload takes the same lock of its one session. A session's lock is one of
    -- 512, by a hash of its identifier: however long the run, it holds at most 512 locks, which the
    -- server's lock table has room for (a lock per session ran it out of shared memory).
    PERFORM pg_advisory_xact_lock(3214759031864557568 + t.k) FROM (
        SELECT DISTINCT hashtextextended(unnest(p_latest_session), 0) & 511 AS k ORDER BY 1
    ) AS t;

    -- The history in the run's order. The arrays are read side by side, element by element, in the
    -- select list: unnest in FROM would first copy the whole run.
    v_ids := ARRAY(SELECT nextval('uploads_id_seq') FROM generate_series(1, cardinality(p_session)));
    INSERT INTO uploads (id, session, received_at, achiv, track, start, "end", minimizations, maximizations,
                         platform, restart)
        SELECT unnest(v_ids), unnest(p_session), unnest(p_received_at), unnest(p_achiv), unnest(p_track),
               unnest(p_start), unnest(p_end), unnest(p_minimizations), unnest(p_maximizations),
               unnest(p_platform), unnest(p_restart);

    -- One snapshot, taken once the sessions are locked: the keys each session counted in before the
    -- run, the latest states that replace them, and the counts moved by the difference. No other
    -- writer adds or replaces these sessions meanwhile: they are locked, so the row each was found
    -- at is the row to replace.
    WITH n AS (
        SELECT l.s, v_ids[l.o] AS id, p_counted[coalesce(p_counted_end[l.j - 1], 0) + 1 : p_counted_end[l.j]] AS c
            FROM (SELECT unnest(p_latest) AS o, unnest(p_latest_session) AS s,
                         generate_series(1, cardinality(p_latest)) AS j) AS l
    ), before AS (
        SELECT la.ctid AS row, la.session, la.counted FROM latest AS la WHERE la.session = ANY (p_latest_session)
    ), replaced AS (
        UPDATE latest AS la SET upload_id = n.id, counted = n.c
            FROM before AS b JOIN n ON n.s = b.session WHERE la.ctid = b.row
    ), added AS (
        INSERT INTO latest (session, upload_id, counted)
            SELECT n.s, n.id, n.c FROM n WHERE NOT EXISTS (SELECT 1 FROM before AS b WHERE b.session = n.s)
    ), old AS (
        SELECT (o.v >> 1)::integer AS k, count(*) FILTER (WHERE o.v & 1 = 1) AS r, count(*) AS f
            FROM (SELECT unnest(b.counted) AS v FROM before AS b) AS o
            GROUP BY 1
    )
    INSERT INTO achievement_counts AS c (key, reached, forked)
        SELECT d.k, d.dr, d.df FROM (
            SELECT u.k, sum(u.r)::bigint AS dr, sum(u.f)::bigint AS df FROM (
                SELECT n.k, n.r, n.f FROM unnest(p_count_key, p_count_reached, p_count_forked) AS n(k, r, f)
                UNION ALL
                SELECT o.k, -o.r, -o.f FROM old AS o
            ) AS u GROUP BY u.k
        ) AS d
        WHERE d.dr <> 0 OR d.df <> 0 OR NOT EXISTS (SELECT 1 FROM achievement_counts AS e WHERE e.key = d.k)
        ORDER BY d.k
        ON CONFLICT (key) DO UPDATE SET reached = c.reached + excluded.reached, forked = c.forked + excluded.forked;
END
$fn$;
)sql",
};
// Entry v of kMigrations takes a schema from version v to v + 1, so the length of the list is the
// version it ends at, here 4. A database that recorded a version does not run its entry again: a
// change to the schema therefore has to be a new entry at the end, not an edit or a reordering.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// Taken by every migration transaction, so that two servers starting at once apply each migration once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5782993884054703921)";

// The name is what execute passes to the server in place of the text, so it must be unique in the
// list and equal to the name used by the calling method.
struct Statement {
    const char* name;
    const char* sql;
};

// Every parameter carries a cast because prepare gives no parameter types and the server takes
// them from the text. add_error also trims: when the new row has id 250 and $4 is 100, rows up to
// id 150 go. latest_after continues behind the last session read instead of using an offset, so a
// later chunk does not reread the earlier ones.
const Statement kStatements[] = {
    {"add_uploads",
     "SELECT parlevo_add_uploads($1::text[], $2::bigint[], $3::text[], $4::text[], $5::text[], $6::text[], "
     "$7::text[], $8::text[], $9::integer[], $10::integer[], $11::integer[], $12::text[], $13::bigint[], "
     "$14::integer[], $15::integer[], $16::bigint[], $17::bigint[])"},
    {"log_mark",
     "INSERT INTO upload_logs (log, through) VALUES ($1::text, $2::bigint) "
     "ON CONFLICT (log) DO UPDATE SET through = excluded.through"},
    {"logged_through", "SELECT through FROM upload_logs WHERE log = $1::text"},
    {"add_error",
     "WITH added AS (INSERT INTO errors (session, received_at, text) VALUES ($1::text, $2::bigint, $3::text) "
     "RETURNING id) DELETE FROM errors WHERE id <= (SELECT id FROM added) - $4::bigint"},
    {"add_known",
     "INSERT INTO achievement_counts (key, reached, forked) "
     "SELECT DISTINCT k, 0, 0 FROM unnest($1::integer[]) AS t(k) ORDER BY k ON CONFLICT (key) DO NOTHING"},
    {"counts", "SELECT key, reached, forked FROM achievement_counts ORDER BY key"},
    {"upload_count", "SELECT count(*) FROM uploads"},
    {"totals",
     "SELECT (SELECT count(*) FROM latest), (SELECT count(*) FROM uploads), (SELECT count(*) FROM errors), "
     "(SELECT coalesce(max(id), 0) FROM errors)"},
    {"players_per_day",
     "SELECT to_char(to_timestamp(received_at) AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, count(DISTINCT session) "
     "FROM uploads GROUP BY day ORDER BY day"},
    {"error_groups", "SELECT text, count(*) AS n FROM errors GROUP BY text ORDER BY n DESC, text COLLATE \"C\""},
    {"latest_first",
     "SELECT l.session, u.track, u.achiv, u.received_at "
     "FROM latest AS l JOIN uploads AS u ON u.id = l.upload_id ORDER BY l.session LIMIT $1::integer"},
    {"latest_after",
     "SELECT l.session, u.track, u.achiv, u.received_at "
     "FROM latest AS l JOIN uploads AS u ON u.id = l.upload_id WHERE l.session > $2::text "
     "ORDER BY l.session LIMIT $1::integer"},
};

// Sessions read per round trip by forEachLatest.
constexpr int kLatestChunk = 1000;
// The bound holds for one Pool, so several servers on one database may together open this many
// each. A thread that finds all of them lent waits in Pool::take.
constexpr size_t kMaxConnections = 16;

// Accepts a whole decimal number and nothing else: "12a" stops at the a, before the end, and
// throws, as do an empty text and a number beyond 64 bits. libpq gives a NULL column as an empty
// text, so a NULL is reported too instead of being read as 0.
int64_t toInt64(std::string_view view) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (ec != std::errc() || end != view.data() + view.size())
        throw std::runtime_error("unexpected number from the database: " + std::string(view));
    return value;
}

// A one-dimensional array in PostgreSQL's binary form: no quoting, and read by the server without
// parsing text. The element types are the built-in ones, whose identifiers never change.
class BinaryArray {
public:
    // The chosen identifier goes into the header and has to agree with the array type the
    // statement expects for that parameter, such as Int8 for bigint[].
    static constexpr uint32_t Int8 = 20, Int4 = 23, Text = 25;

    // Room for the header is kept at the front and filled in by take().
    explicit BinaryArray(uint32_t elementType) : type_(elementType), bytes_(HeaderSize, '\0') {}

    // An element is its length in four bytes followed by its content, so "abc" becomes 0 0 0 3 and
    // then the three letters. Because the length is sent, no character of the text needs escaping.
    void add(std::string_view text) {
        put32(static_cast<uint32_t>(text.size()));
        bytes_.append(text);
        ++count_;
    }
    // The leading 4 is the element's length in bytes, not part of the value. Negative numbers go
    // out in two's complement, as the server expects them.
    void add(int32_t value) {
        put32(4);
        put32(static_cast<uint32_t>(value));
        ++count_;
    }
    // The high half goes first, since the format is big-endian throughout: 4294967297, which is
    // 2^32 + 1, is sent as the two halves 1 and 1.
    void add(int64_t value) {
        put32(8);
        put32(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
        put32(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        ++count_;
    }
    // A track as a text element, written as trackText writes it.
    void addTrack(const std::vector<int32_t>& track) {
        // The length is known only once the text is written, so its place is remembered and filled
        // in afterwards. It is kept as an offset because appending may move the buffer.
        const size_t lengthAt = bytes_.size();
        put32(0);
        appendTrackText(bytes_, track);
        // The four bytes of the length field itself do not count: for a track text of 7 characters
        // bytes_ has grown by 11, and 11 - 4 is stored.
        setAt(lengthAt, static_cast<uint32_t>(bytes_.size() - lengthAt - 4));
        ++count_;
    }
    // elementBytes has to include the four length bytes of each element. A figure that is too low
    // costs a reallocation but does no other harm.
    void reserve(size_t elementBytes) { bytes_.reserve(HeaderSize + elementBytes); }

    // Header (dimensions, no NULLs, element type, length, lower bound 1) and elements. An empty
    // array has no dimensions, so neither length nor lower bound.
    std::string take() {
        // The fields are set in the order the server reads them, four bytes each: dimensions at 0,
        // the NULL flag at 4, the element type at 8, the length at 12 and the lower bound at 16.
        setAt(0, count_ ? 1 : 0);
        setAt(4, 0);
        setAt(8, type_);
        if (count_ == 0) return bytes_.substr(0, 12);
        setAt(12, count_);
        // The SQL function addresses these arrays by subscript, for example v_ids[l.o] and
        // p_counted_end[l.j], and counts from 1, so the lower bound must be 1 for its numbers to
        // hit the right elements.
        setAt(16, 1);
        // The buffer is moved out, not copied, so an array is finished after this call: nothing
        // may be added to it and take must not be called on it again.
        return std::move(bytes_);
    }

private:
    // Five fields of four bytes each. take writes at fixed offsets below this size, so the two
    // must change together.
    static constexpr size_t HeaderSize = 20;

    // Shifting the value instead of copying its memory gives big-endian order on any host.
    void put32(uint32_t v) {
        const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        bytes_.append(bytes, 4);
    }
    // Overwrites four bytes that are already there; the caller must have reserved them, by the
    // constructor's header room or by a put32 of zero.
    void setAt(size_t at, uint32_t v) {
        bytes_[at] = static_cast<char>(v >> 24);
        bytes_[at + 1] = static_cast<char>(v >> 16);
        bytes_[at + 2] = static_cast<char>(v >> 8);
        bytes_[at + 3] = static_cast<char>(v);
    }

    uint32_t type_;
    // Sent as the array's length, so each method that appends an element must raise it exactly
    // once; otherwise the server would read too few elements or run past the end of the data.
    uint32_t count_ = 0;
    std::string bytes_;
};

// Takes the place of libpq's default processor, which prints notices to stderr.
void ignoreNotice(void*, const char*) {}

// Connections made on demand up to a bound and handed to one thread at a time.
class Pool {
public:
    // Opens nothing: url is what connections are made with, name is the form of it that appears in
    // error texts.
    Pool(std::string url, std::string name) : url_(std::move(url)), name_(std::move(name)) {}
    ~Pool() {
        // Closes the idle connections only. A lent one is not in this list, and its Lease refers
        // back to the pool, so every Lease must be gone before the pool is destroyed.
        for (PGconn* conn : idle_) PQfinish(conn);
    }
    // The pool owns its connections; a copy would finish the same ones a second time.
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    const std::string& name() const { return name_; }

    // A fresh connection, not yet prepared.
    PGconn* connect() const {
        // Defaults first: what the address itself says wins.
        const char* keys[] = {"connect_timeout", "client_encoding", "fallback_application_name", "dbname", nullptr};
        // Keys and values pair up by position and both lists end in null, so an entry added to one
        // needs its partner in the other. The address stays last, since for a setting named twice
        // libpq takes the later one.
        const char* values[] = {"10", "UTF8", "parlevo-server", url_.c_str(), nullptr};
        // The final 1 makes libpq read the dbname value as a connection string. With 0 the whole
        // address would be taken for the plain name of a database.
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        if (!conn) throw std::runtime_error("PostgreSQL database " + name_ + ": cannot connect: out of memory");
        if (PQstatus(conn) != CONNECTION_OK) {
            // The message belongs to the connection and dies with it, so it is copied before
            // PQfinish. A connection that failed to open still has to be finished, or it leaks.
            std::string detail = trimmed(PQerrorMessage(conn));
            PQfinish(conn);
            throw std::runtime_error("PostgreSQL database " + name_ + ": cannot connect: " + detail);
        }
        // Notices ("already exists, skipping") and the server's last words before it ends a
        // connection are not for the server's log; failures reach the caller as exceptions.
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
        // An upload is answered once committed: its commit waits for the server's flush, whatever
        // the database's default.
        Result durable(PQexec(conn, "SET synchronous_commit = on"));
        // If the setting cannot be made, the connection is given up instead of being used with the
        // database's own default. From here on the caller owns the connection that is returned.
        if (!durable || PQresultStatus(durable.get()) != PGRES_COMMAND_OK) {
            std::string detail = trimmed(PQerrorMessage(conn));
            PQfinish(conn);
            throw std::runtime_error("PostgreSQL database " + name_ + ": cannot set synchronous_commit: " + detail);
        }
        return conn;
    }

    // Prepared statements belong to one server session, so every new connection has to pass
    // through here before execute can use it. The tables and functions named must exist by then,
    // which is why the constructor migrates first.
    void prepare(PGconn* conn) const {
        for (const Statement& statement : kStatements) {
            Result result(PQprepare(conn, statement.name, statement.sql, 0, nullptr));
            if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
                std::string detail =
                    result ? trimmed(PQresultErrorMessage(result.get())) : trimmed(PQerrorMessage(conn));
                // On failure the connection is closed here, so a caller must not finish it again;
                // both callers, take and the constructor of PostgresStore, rely on that.
                PQfinish(conn);
                throw std::runtime_error("PostgreSQL database " + name_ + ": cannot prepare " + statement.name + ": " +
                                         detail);
            }
        }
    }

    // Takes a connection made and prepared elsewhere.
    void adopt(PGconn* conn) {
        // Counting the connection in open_ keeps the bound correct; giveBack or take would
        // otherwise count it off without its ever having been counted on.
        std::lock_guard lock(mutex_);
        ++open_;
        idle_.push_back(conn);
    }

    // Ties a taken connection to a scope: it goes back when the scope ends, by return or by
    // exception, and giveBack then decides whether it can be used again.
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

    // Tries three ways in turn: an idle connection that still works, a new one while the bound
    // allows it, and otherwise waiting until one is given back. The caller must return what it
    // gets through giveBack, which Lease does.
    PGconn* take() {
        std::unique_lock lock(mutex_);
        while (true) {
            while (!idle_.empty()) {
                // The connection used last is taken first. It leaves the list before it is
                // checked, so a dead one is not found again on the next round.
                PGconn* conn = idle_.back();
                idle_.pop_back();
                // Reads what the server may have said while the connection sat idle: a server that
                // restarted or ended the session shows up here, before the connection is used.
                // The second read sees the end of a connection whose last words the first one read.
                if (PQconsumeInput(conn) == 1 && PQconsumeInput(conn) == 1 && PQstatus(conn) == CONNECTION_OK)
                    return conn;
                // A dead connection frees its place under the bound. After a server restart this
                // loop clears out the idle ones one by one, and the code below then opens a fresh
                // one.
                PQfinish(conn);
                --open_;
            }
            if (open_ < kMaxConnections) {
                // The place is claimed before the lock is released. If it were counted only after
                // connecting, several threads could pass the check above together and exceed the
                // bound.
                ++open_;
                // Connecting and preparing take network round trips, and connecting may last until
                // the timeout set in connect; holding the lock for that long would stop every
                // other thread from taking or returning a connection.
                lock.unlock();
                try {
                    PGconn* conn = connect();
                    prepare(conn);
                    return conn;
                } catch (...) {
                    // The claimed place is handed back under the lock and one waiting thread is
                    // woken, which may then try to connect itself. Without this each failed
                    // attempt would lower the bound for good, until every take waited forever.
                    lock.lock();
                    --open_;
                    available_.notify_one();
                    throw;
                }
            }
            // Waiting releases the lock, and the loop then starts over, because another thread may
            // have taken the connection or the place before this one woke.
            available_.wait(lock);
        }
    }

    // Hands a connection back ready for the next borrower, outside any transaction, or closes it.
    // It is called from the destructor of Lease, so also while an exception is on its way up.
    void giveBack(PGconn* conn) {
        bool keep = PQstatus(conn) == CONNECTION_OK;
        if (keep && PQtransactionStatus(conn) != PQTRANS_IDLE) {
            // A command is still running on the connection, so no ROLLBACK can be sent now; the
            // connection is closed instead.
            if (PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
                keep = false;
            } else {
                // A transaction is still open here when work threw between BEGIN and COMMIT.
                // Without the rollback the next borrower would run its statements inside it. The
                // round trip is made before the lock is taken, so other threads do not wait for
                // it.
                Result rollback(PQexec(conn, "ROLLBACK"));
                // Checked again because the rollback may fail as well, for instance when the
                // server went away in the meantime.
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
        // One waiting thread is woken in either case: it finds an idle connection, or a free place
        // under the bound in which to open a new one.
        available_.notify_one();
    }

private:
    // The address as given, with the password that connecting needs. Error texts must use name_
    // instead.
    std::string url_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable available_;
    // Connections nobody is using, guarded by mutex_ as open_ is. A lent connection is not listed
    // anywhere; only its borrower knows it.
    std::vector<PGconn*> idle_;
    // Idle and lent connections plus those being opened at the moment. Every path that closes a
    // connection or fails to open one must lower it.
    size_t open_ = 0;
};

// Holds no data of its own besides the pool and the options, so request threads can share one
// object. Its operations reach the database through run, which lends each a connection and decides
// whether a failure is tried again; the constructor alone works on a connection directly, because
// migrations must precede the prepared statements.
class PostgresStore final : public Store {
public:
    PostgresStore(const std::string& url, StoreOptions options) : pool_(url, withoutPassword(url)), options_(options) {
        // Connecting right away makes a wrong address or a schema that does not fit fail when the
        // store is opened, not at the first request.
        PGconn* conn = pool_.connect();
        try {
            migrate(conn);
        } catch (...) {
            // The pool does not know this connection yet, so its destructor would not close it.
            // Closing it also ends a migration transaction that was left open.
            PQfinish(conn);
            throw;
        }
        // Outside the try block on purpose: prepare closes the connection itself when it fails,
        // and the handler above would finish it a second time.
        pool_.prepare(conn);
        pool_.adopt(conn);
    }

    // One statement, so one transaction and one round trip, however many uploads; with a mark, its
    // note follows in the same transaction.
    void addUploads(std::span<const Upload> uploads, const LogMark* mark) override {
        // A mark without uploads still goes on, so that the note of how far a log is stored can
        // advance alone.
        if (uploads.empty() && !mark) return;
        // Built before a connection is taken, so none is held during this work and a second
        // attempt sends the same bytes again.
        const std::vector<std::string> params = uploads.empty() ? std::vector<std::string>{} : groupParams(uploads);
        const std::vector<int> binary(params.size(), 1);
        // Passing false means a lost connection is not tried again: the group may have been
        // committed before the answer was lost, and a second run would store its uploads twice.
        run(false, [&](PGconn* conn) {
            // Without a mark the single SELECT is a transaction by itself, which saves two round
            // trips. With one, the uploads and the mark must become visible together, or a crash
            // between them would lead to uploads being stored again.
            if (mark) command(conn, "BEGIN", "store uploads");
            if (!uploads.empty()) execute(conn, "add_uploads", params, "store uploads", binary);
            if (mark) {
                execute(conn, "log_mark", {mark->log, std::to_string(mark->through)}, "store uploads");
                // If a statement before this one throws, COMMIT is not reached, and giving the
                // connection back rolls the uploads and the mark back together.
                command(conn, "COMMIT", "store uploads");
            }
        });
    }

    int64_t loggedThrough(const std::string& log) override {
        return run(true, [&](PGconn* conn) {
            Result result = execute(conn, "logged_through", {log}, "read how far an upload log is stored");
            // A log that was not noted yet has no row; 0 then means that nothing of it is stored.
            return PQntuples(result.get()) ? toInt64(PQgetvalue(result.get(), 0, 0)) : int64_t{0};
        });
    }

    // The parameters of parlevo_add_uploads: the history as it is, and what follows from each session's
    // last upload in the group (the others are replaced within the group and move no count).
    std::vector<std::string> groupParams(std::span<const Upload> uploads) const {
        // The keys are views into the sessions of uploads, so the map must not outlive the span.
        // No text is copied for it.
        std::unordered_map<std::string_view, size_t> lastOf;
        lastOf.reserve(uploads.size());
        // A later upload overwrites the index of an earlier one from the same session: for the
        // sessions b, a, b the map ends with a at 1 and b at 2.
        for (size_t i = 0; i < uploads.size(); ++i) lastOf[uploads[i].session] = i;
        // In session order, as the latest table keeps them.
        std::vector<size_t> latest;
        latest.reserve(lastOf.size());
        for (const auto& entry : lastOf) latest.push_back(entry.second);
        // std::string compares by byte value, as the "C" collation of the session column does.
        // Sorting the indexes in the example gives 1, 2, which is a before b.
        std::sort(latest.begin(), latest.end(),
                  [&](size_t a, size_t b) { return uploads[a].session < uploads[b].session; });

        using A = BinaryArray;
        A session(A::Text), receivedAt(A::Int8), achiv(A::Text), track(A::Text), start(A::Text), end(A::Text),
            minimizations(A::Text), maximizations(A::Text), platform(A::Int4), restart(A::Int4);
        // Each array's size known up front: no copying while they grow.
        const auto reserveText = [&](A& array, std::string Upload::*member) {
            size_t bytes = 0;
            // The 4 is the length field that add writes before each text.
            for (const Upload& upload : uploads) bytes += (upload.*member).size() + 4;
            array.reserve(bytes);
        };
        reserveText(session, &Upload::session);
        reserveText(achiv, &Upload::achiv);
        reserveText(start, &Upload::start);
        reserveText(end, &Upload::end);
        reserveText(minimizations, &Upload::minimizations);
        reserveText(maximizations, &Upload::maximizations);
        size_t trackStates = 0;
        for (const Upload& upload : uploads) trackStates += upload.track.size();
        // At most eleven digits and a separator per state.
        track.reserve(trackStates * 12 + uploads.size() * 4);
        // Each bigint element takes 4 length bytes and 8 of value, which makes 12; the integer
        // arrays below need 4 and 4, which makes 8.
        receivedAt.reserve(uploads.size() * 12);
        platform.reserve(uploads.size() * 8);
        restart.reserve(uploads.size() * 8);
        for (const Upload& upload : uploads) {
            // execute looks for NUL only in parameters sent as text, and these go in binary form,
            // so the check has to be made here. It names every text member that is added below; a
            // new text column needs its place in this list as well.
            for (const std::string* text :
                 {&upload.session, &upload.achiv, &upload.start, &upload.end, &upload.minimizations,
                  &upload.maximizations}) {
                // The server's text type cannot hold NUL: refuse it rather than store a cut value.
                if (text->find('\0') != std::string::npos)
                    throw std::runtime_error("PostgreSQL database " + pool_.name() +
                                             ": cannot store uploads: a text holds a NUL character");
            }
            // Every upload adds one element to each of the ten arrays, in the same order. The
            // function reads them side by side, so an array that skipped an upload would shift all
            // its later values onto the wrong rows.
            session.add(upload.session);
            receivedAt.add(upload.receivedAt);
            achiv.add(upload.achiv);
            track.addTrack(upload.track);
            start.add(upload.start);
            end.add(upload.end);
            minimizations.add(upload.minimizations);
            maximizations.add(upload.maximizations);
            platform.add(static_cast<int32_t>(upload.platform));
            restart.add(static_cast<int32_t>(upload.restart));
        }

        // These four describe the last upload of each session. The entries of counted for all
        // sessions stand one after another, and countedEnd tells where each session's part ends.
        A latestIndex(A::Int4), latestSession(A::Text), counted(A::Int8), countedEnd(A::Int4);
        // Per key the uploads name: how many reached it, how many its fork.
        std::unordered_map<int32_t, std::pair<int64_t, int64_t>> sums;
        int32_t countedCount = 0;
        std::vector<int64_t> mine;  // one upload's keys, key * 4 + reachedPrevious * 2 + reached
        for (size_t index : latest) {
            const Upload& upload = uploads[index];
            // SQL arrays count from 1, so index 0 is sent as 1; the function uses the number as a
            // subscript into the identifiers it has just drawn.
            latestIndex.add(static_cast<int32_t>(index + 1));
            latestSession.add(upload.session);
            mine.clear();
            // Both flags are packed below the key so that a plain sort brings entries of the same
            // key together. Key 7 with only the previous state becomes 30, and key 7 with only
            // reached set becomes 29. The sum is made in 64 bits, since four times a large key
            // does not fit in 32.
            for (const AchievementFlags& f : upload.flags)
                mine.push_back(int64_t{f.key} * 4 + (f.reachedPrevious ? 2 : 0) + (f.reached ? 1 : 0));
            std::sort(mine.begin(), mine.end());
            // No increment here: the inner loop moves i past all entries of one key, so each round
            // handles one distinct key.
            for (size_t i = 0; i < mine.size();) {
                // A key named twice counts once, reached if any of its entries is.
                const int64_t key = mine[i] >> 2;
                bool reached = false, forked = false;
                for (; i < mine.size() && mine[i] >> 2 == key; ++i) {
                    reached = reached || (mine[i] & 1) != 0;
                    // Either flag is enough, so a reached achievement counts in forked too. The
                    // entries 29 and 30 together give reached and forked for key 7, counted once.
                    forked = forked || (mine[i] & 3) != 0;
                }
                // The lookup creates the entry even if both flags are false. The key then goes out
                // with 0 and 0, and the function adds a row for it if it has none.
                auto& sum = sums[static_cast<int32_t>(key)];
                sum.first += reached;
                sum.second += forked;
                // A key without either flag has its entry in sums but must stay out of counted:
                // the next upload of this session subtracts 1 from forked for every key listed
                // there.
                if (!forked) continue;
                // The form kept in latest.counted: key 7 is 15 when reached and 14 when only its
                // previous state was. The SQL splits it again with a shift by one and the lowest
                // bit.
                counted.add(key * 2 + (reached ? 1 : 0));
                ++countedCount;
            }
            // A running end, written for a session without counted keys too. Sessions with 2, 0
            // and 3 keys give the ends 2, 2, 5, from which the function cuts the elements 1 to 2,
            // none, and 3 to 5.
            countedEnd.add(countedCount);
        }
        // The map has no useful order, so its entries are copied and sorted. Keys are unique, so
        // the key alone decides the order.
        std::vector<std::pair<int32_t, std::pair<int64_t, int64_t>>> sorted(sums.begin(), sums.end());
        std::sort(sorted.begin(), sorted.end());
        A countKey(A::Int4), countReached(A::Int8), countForked(A::Int8);
        for (const auto& [key, sum] : sorted) {
            countKey.add(key);
            countReached.add(sum.first);
            countForked.add(sum.second);
        }

        std::vector<std::string> params;
        params.reserve(17);
        // The order here is the order of $1 to $17 in the add_uploads statement and of the
        // function's parameters. Several neighbours share a type, so two swapped entries could go
        // unnoticed by the server.
        for (A* array : {&session, &receivedAt, &achiv, &track, &start, &end, &minimizations, &maximizations,
                         &platform, &restart, &latestIndex, &latestSession, &counted,
                         &countedEnd, &countKey, &countReached, &countForked})
            params.push_back(array->take());
        return params;
    }

    void addError(const ErrorReport& report) override {
        // The last parameter is how many reports to keep; the statement deletes by id distance
        // from the new row in the same step as the insert, so no separate cleanup is needed.
        std::vector<std::string> params = {report.session, std::to_string(report.receivedAt), report.text,
                                           std::to_string(options_.keptErrors)};
        run(false, [&](PGconn* conn) { execute(conn, "add_error", params, "store an error report"); });
    }

    void addKnownAchievements(std::span<const int32_t> keys) override {
        // Nothing to add, so no connection is taken.
        if (keys.empty()) return;
        // Builds the text form of an array, such as {3,7,12}. Integers need no quoting there,
        // unlike the texts that groupParams sends in binary form.
        std::string array = "{";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) array += ',';
            array += std::to_string(keys[i]);
        }
        array += '}';
        // Keys that already have a row keep their counts, because the statement does nothing on
        // conflict; calling this again with the same keys changes nothing, and duplicates within
        // one call are merged.
        run(false, [&](PGconn* conn) { execute(conn, "add_known", {array}, "list the known achievements"); });
    }

    std::vector<AchievementCount> achievementCounts() override {
        // One statement sees one state of the database, so no explicit transaction is needed here.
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
            // Created inside the work, so a second attempt starts with empty lists instead of
            // adding its rows to those of the first.
            Report report;
            // All the figures below come from one snapshot, so they agree with each other even
            // while uploads are being stored: the achievement counts belong to the same sessions
            // that are counted here.
            begin(conn, "read the figures");
            Result totals = execute(conn, "totals", {}, "count sessions, uploads and errors");
            report.sessions = toInt64(PQgetvalue(totals.get(), 0, 0));
            report.uploads = toInt64(PQgetvalue(totals.get(), 0, 1));
            report.errors = toInt64(PQgetvalue(totals.get(), 0, 2));
            // The highest identifier, not a row count: old reports are deleted while the numbers
            // go on rising. With reports 151 to 250 kept, errors is 100 and errorsReceived is 250.
            report.errorsReceived = toInt64(PQgetvalue(totals.get(), 0, 3));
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
            // Ends the transaction here; otherwise giveBack would find it open and need a ROLLBACK
            // before the connection could be used again.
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
                // The change of type is what stops run: it catches DatabaseError only, so a plain
                // runtime_error passes through. Another attempt would start at the first session
                // and show the visitor some of them twice.
                if (visited) throw std::runtime_error(error.what());
                throw;
            }
        });
    }

private:
    void readLatest(PGconn* conn, const std::function<void(const SessionState&)>& visit, bool& visited) {
        // The snapshot stays open until the last chunk is read, however long the visitor takes,
        // and the connection stays lent for that time.
        begin(conn, "read the sessions");
        std::string last;
        bool first = true;
        const std::string limit = std::to_string(kLatestChunk);
        while (true) {
            // The first chunk has no lower bound; each later one starts right after the last
            // session seen. The session is the primary key of latest, so no session is skipped or
            // repeated at the border of two chunks.
            Result chunk = first ? execute(conn, "latest_first", {limit}, "read the sessions")
                                 : execute(conn, "latest_after", {limit, last}, "read the sessions");
            first = false;
            int rows = PQntuples(chunk.get());
            for (int row = 0; row < rows; ++row) {
                SessionState state;
                state.session = PQgetvalue(chunk.get(), row, 0);
                state.track = trackFromText(PQgetvalue(chunk.get(), row, 1));
                // The flags are the achievement string's, read as the upload was; one that does not read
                // (no upload the server accepted) shows none, as in the SQLite store.
                const std::string_view achiv(PQgetvalue(chunk.get(), row, 2),
                                             static_cast<size_t>(PQgetlength(chunk.get(), row, 2)));
                auto flags = parseAchievementString(achiv);
                // When the string does not parse, flags keeps its empty default, and the session
                // is still visited with its track and time.
                if (flags) state.flags = std::move(*flags);
                state.lastUpload = toInt64(PQgetvalue(chunk.get(), row, 3));
                // Set before the call, not after it: once the visitor has been entered it may have
                // acted on the session, even if it then throws.
                visited = true;
                visit(state);
                // Copied because the chunk that holds the text is freed at the end of this round,
                // while the next query still needs the value.
                if (row == rows - 1) last = state.session;
            }
            // A short chunk is the last one. 2500 sessions take three queries of 1000, 1000 and
            // 500 rows; exactly 2000 take three as well, the third of them empty.
            if (rows < kLatestChunk) break;
        }
        command(conn, "COMMIT", "read the sessions");
    }

    [[noreturn]] void failOn(PGconn* conn, const PGresult* result, const std::string& what) {
        // The message of the result is preferred because it belongs to this statement; the
        // connection's own message serves when there is no result or its text is empty.
        std::string detail = result ? trimmed(PQresultErrorMessage(result)) : "";
        if (detail.empty()) detail = trimmed(PQerrorMessage(conn));
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // The connection is judged at this moment, before anything else is sent on it. run uses
        // the answer to decide whether a read may be tried again.
        throw DatabaseError("PostgreSQL database " + pool_.name() + ": cannot " + what + ": " + detail,
                            state ? state : "", PQstatus(conn) != CONNECTION_OK);
    }

    // formats: empty when every parameter is text; otherwise 1 for each parameter in binary form.
    Result execute(PGconn* conn, const char* statement, const std::vector<std::string>& params,
                   const std::string& what, const std::vector<int>& formats = {}) {
        // These pointers lead into params, which must stay unchanged until PQexecPrepared returns.
        std::vector<const char*> values;
        std::vector<int> lengths;
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string& param = params[i];
            // Text travels NUL-terminated and the server's text type cannot hold NUL: refuse it
            // rather than store a cut value.
            if ((formats.empty() || formats[i] == 0) && param.find('\0') != std::string::npos)
                throw std::runtime_error("PostgreSQL database " + pool_.name() + ": cannot " + what +
                                         ": a text holds a NUL character");
            values.push_back(param.c_str());
            // libpq reads the lengths for binary parameters only; a text parameter ends at its
            // NUL.
            lengths.push_back(static_cast<int>(param.size()));
        }
        // The final 0 asks for results in text form, whatever form the parameters had. toInt64 and
        // the readers of PQgetvalue depend on that.
        Result result(PQexecPrepared(conn, statement, static_cast<int>(values.size()), values.data(),
                                     formats.empty() ? nullptr : lengths.data(),
                                     formats.empty() ? nullptr : formats.data(), 0));
        // libpq returns null when it could not send the command or ran out of memory; treating
        // that as a fatal error leads to the same exception as a refusal by the server.
        ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failOn(conn, result.get(), what);
        return result;
    }

    void command(PGconn* conn, const char* sql, const std::string& what) {
        // PQexec accepts several statements in one text, which the migrations need, since prepared
        // statements may hold one only. It stops at the first that fails, and that failure is the
        // result seen here.
        Result result(PQexec(conn, sql));
        ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failOn(conn, result.get(), what);
    }

    void begin(PGconn* conn, const std::string& what) {
        // Repeatable read keeps the snapshot of the first query until COMMIT; under the default
        // level each statement would see the uploads committed just before it.
        command(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", what);
    }

    // Opens no transaction itself, so it reads within the snapshot of report and as a single
    // statement for achievementCounts.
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
        // At most three attempts, each on a connection newly taken from the pool. Since work may
        // run more than once, it must not leave half-built results in variables outside itself.
        for (int attempt = 1;; ++attempt) {
            try {
                // The lease lives inside the try block, so the connection is rolled back and
                // returned before the handler runs and the next attempt takes one. Failing to
                // connect throws a plain runtime_error and is not retried here.
                Pool::Lease lease(pool_, pool_.take());
                return work(lease.get());
            } catch (const DatabaseError& error) {
                bool again = error.retryable() || (readOnly && error.connectionLost());
                // The error leaves as a plain runtime_error, so callers of the store do not see
                // the class that is local to this file.
                if (!again || attempt >= 3) throw std::runtime_error(error.what());
            }
        }
    }

    void migrate(PGconn* conn) {
        // Each round applies one migration in its own transaction. A database at version 2 goes
        // through three rounds: one for version 3, one for version 4, and one that finds nothing
        // left to do and returns.
        while (true) {
            command(conn, "BEGIN", "start a migration");
            // The lock lasts until the transaction ends, so it has to be taken after BEGIN, and
            // the version has to be read after it: a server that waited here then sees what the
            // other one committed and does not apply the same entry again.
            command(conn, kMigrationLock, "lock the schema");
            command(conn,
                    "CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                    "applied_at bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint)",
                    "create the schema version table");
            // A new database has no rows in the table, which coalesce turns into version 0, so it
            // starts with the first entry.
            Result current(PQexec(conn, "SELECT coalesce(max(version), 0) FROM schema_version"));
            if (!current || PQresultStatus(current.get()) != PGRES_TUPLES_OK)
                failOn(conn, current.get(), "read the schema version");
            int64_t version = toInt64(PQgetvalue(current.get(), 0, 0));
            // A newer schema may have dropped or changed what the statements here use, so the
            // store refuses to open. The constructor then closes the connection, which ends the
            // open transaction and releases the lock.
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
            // The list counts from 0 and versions from 1, so the entry at index version is the one
            // that leads to version + 1.
            command(conn, kMigrations[version], "apply migration " + next);
            const char* values[] = {next.c_str()};
            // Recorded in the same transaction as the change itself: after a failure at any point
            // the database has both or neither, and the next start goes on from there.
            Result recorded(PQexecParams(conn, "INSERT INTO schema_version (version) VALUES ($1::integer)", 1, nullptr,
                                         values, nullptr, nullptr, 0));
            if (!recorded || PQresultStatus(recorded.get()) != PGRES_COMMAND_OK)
                failOn(conn, recorded.get(), "record migration " + next);
            command(conn, "COMMIT", "apply migration " + next);
        }
    }

    Pool pool_;
    // Constant after construction, so request threads read it without a lock.
    const StoreOptions options_;
};

}  // namespace

// Connects and brings the schema up to date before returning, so it may wait for another server
// that is migrating. Any failure on the way is thrown, and no store is returned.
std::unique_ptr<Store> openPostgresStore(const std::string& url, StoreOptions options) {
    return std::make_unique<PostgresStore>(url, options);
}

}  // namespace parlevo::server
