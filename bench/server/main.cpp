// parlevo-server-bench: the statistics server under the load of many games, in one run.
//
// Uploads per second and their latency with many concurrent clients on loopback, for the server on
// SQLite and on PostgreSQL, beside two floors on the same HTTP front: one that answers "OK" without
// reading or storing anything, and the durable floor, which answers each upload once its raw query is
// committed to one SQLite table in WAL mode with synchronous=FULL by one writer in groups. And the
// time to answer achievments.txt once a store holds many sessions, alone and while uploads flood in,
// and the server's resident memory before and after each row. Every answer is checked: only 200 answers count, the stored uploads must equal the
// acknowledged ones and the percentages must be the ones the stored sessions give.
//
// Prints a table, and one "row=..." line per figure for bench/server-bench.sh. Exits 1 when a check
// fails; a missed goal is only reported.
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "HttpServer.h"
#include "Load.h"
#include "Postgres.h"
#include "ScratchFolder.h"
#include "Service.h"
#include "Store.h"
#include "Uploads.h"
#include "statistic/WebTextFileChecker.h"

namespace fs = std::filesystem;
using namespace parlevo;
using namespace parlevo::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Filled by parseOptions() and read-only after that. The defaults are repeated in parentheses in
// the text of usage(), so a change here needs the same change there.
struct Options {
    int clients = 64;
    double seconds = 5.0;
    double warmup = 1.0;
    int64_t sessions = 10'000;
    int64_t fill = 100'000;
    int fillThreads = 64;
    int calls = 200;
    bool floor = true, durable = true, sqlite = true, postgres = true;
    std::string postgresUrl;
    std::string dir;
    int port = 0;        // a server already running on loopback, flooded and nothing else
    bool smoke = false;  // no verdicts: the figures of a moment's load mean nothing
};

// Code 0 is for --help and prints to stdout, code 2 is for a bad command line and prints to
// stderr. Exit status 1 stays reserved for failed checks, so a script can tell the two apart.
// Being noreturn, it lets the lambdas in parseOptions() end a branch with it and return nothing
// there.
[[noreturn]] void usage(int code) {
    std::fputs(
        "usage: parlevo-server-bench [--clients N] [--seconds S] [--warmup S] [--sessions N]\n"
        "                            [--fill N] [--fill-threads N] [--calls N] [--rows floor,durable,sqlite,postgres]\n"
        "                            [--postgres-url URL] [--dir DIR] [--smoke] [--port N]\n"
        "  --clients N       concurrent clients, each on one kept-alive connection (64)\n"
        "  --seconds S       measured time per row, after the warm-up (5)\n"
        "  --warmup S        load before the measured time (1)\n"
        "  --sessions N      session identifiers the uploads are spread over (10000)\n"
        "  --fill N          sessions stored before achievments.txt is timed (100000; 0: not timed)\n"
        "  --fill-threads N  threads that store them at once (64)\n"
        "  --calls N         timed achievments.txt answers of each kind (200)\n"
        "  --rows LIST       which rows to measure\n"
        "  --postgres-url U  an empty PostgreSQL database instead of a private server\n"
        "  --dir DIR         where the SQLite file goes (a fresh folder in the temporary folder)\n"
        "  --upload-log X    on: uploads are answered once in an upload log, the server's default for\n"
        "                    SQLite (--upload-log FILE for PostgreSQL); off: once committed (on)\n"
        "  --port N          only flood the server running on 127.0.0.1:N with uploads for --seconds (its\n"
        "                    resident memory over a long flood is sampled from outside)\n"
        "  --smoke           a few clients for a moment: shows the program works, measures nothing\n",
        code == 0 ? stdout : stderr);
    std::exit(code);
}

// Reads the arguments from left to right, and a later option overwrites an earlier one. A bad
// command line ends the program through usage(2), so the caller gets back complete options or
// nothing.
Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "parlevo-server-bench: %s needs a value\n", a.c_str());
                usage(2);
            }
            // Steps the loop's own index, so the value just taken is not read as an option in the
            // next round.
            return argv[++i];
        };
        // Parses the next argument as a number of at least low. The callers cast the result, so a
        // fraction is cut off where an integer is stored: "--clients 2.9" gives 2 clients.
        auto number = [&](double low) {
            const std::string v = value();
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            // The empty text needs its own test, because strtod then leaves end on the terminating
            // zero just as it does after a full parse. Writing !(d >= low) instead of d < low also
            // rejects "nan", for which both comparisons are false.
            if (v.empty() || *end != '\0' || !(d >= low)) {
                std::fprintf(stderr, "parlevo-server-bench: %s %s: not a number of at least %g\n", a.c_str(),
                             v.c_str(), low);
                usage(2);
            }
            return d;
        };
        if (a == "--clients") o.clients = static_cast<int>(number(1));
        else if (a == "--seconds") o.seconds = number(0.01);
        else if (a == "--warmup") o.warmup = number(0);
        else if (a == "--sessions") o.sessions = static_cast<int64_t>(number(1));
        else if (a == "--fill") o.fill = static_cast<int64_t>(number(0));
        else if (a == "--fill-threads") o.fillThreads = static_cast<int>(number(1));
        else if (a == "--calls") o.calls = static_cast<int>(number(1));
        else if (a == "--postgres-url") o.postgresUrl = value();
        else if (a == "--dir") o.dir = value();
        else if (a == "--port") o.port = static_cast<int>(number(1));
        else if (a == "--rows") {
            // The added commas make each search match a whole name, at the ends of the list too:
            // "floor,sqlite" becomes ",floor,sqlite,", which contains ",floor," and ",sqlite,". A
            // name that is not known is ignored as long as one known name remains; a blank after a
            // comma makes a name unknown.
            const std::string rows = "," + value() + ",";
            o.floor = rows.find(",floor,") != std::string::npos;
            o.durable = rows.find(",durable,") != std::string::npos;
            o.sqlite = rows.find(",sqlite,") != std::string::npos;
            o.postgres = rows.find(",postgres,") != std::string::npos;
            if (!o.floor && !o.durable && !o.sqlite && !o.postgres) usage(2);
        } else if (a == "--smoke") {
            // Overwrites the sizes given so far, so the order on the command line matters:
            // "--smoke --clients 8" runs 8 clients, "--clients 8 --smoke" runs 4.
            o.smoke = true;
            o.clients = 4;
            o.seconds = 0.2;
            o.warmup = 0.05;
            o.sessions = 200;
            o.fill = 2'000;
            o.fillThreads = 2;
            o.calls = 20;
        } else if (a == "-h" || a == "--help") usage(0);
        else {
            std::fprintf(stderr, "parlevo-server-bench: unknown option %s\n", a.c_str());
            usage(2);
        }
    }
    return o;
}

// Everything that went wrong; any entry makes the exit status 1.
std::vector<std::string> failures;
// Takes no lock, so it is called from the main thread. Worker threads collect their errors in
// variables of their own, and the main thread reports them after joining.
void fail(const std::string& what) {
    failures.push_back(what);
    std::fprintf(stderr, "parlevo-server-bench: FAILED: %s\n", what.c_str());
}

// Formats a figure for the rows and the table. NaN stands for "not measured" here and is spelled
// out by hand, because printf may print it with a sign.
std::string fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Names the file system the SQLite file lies on, since the cost of a commit depends on it. An
// f_type that is not listed is printed as its hexadecimal number, and a failed statfs gives a text
// instead of an error, as the name is only for the output.
std::string filesystemOf(const fs::path& dir) {
    struct statfs s{};
    if (::statfs(dir.c_str(), &s) != 0) return "unknown file system";
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0xEF53: return "ext4";
        case 0x01021994: return "tmpfs";
        case 0x58465342: return "xfs";
        case 0x9123683E: return "btrfs";
        case 0x794C7630: return "overlayfs";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "file system 0x%lx", static_cast<unsigned long>(s.f_type));
            return text;
        }
    }
}

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. They are
// printed at the start so that a run on a busy machine can be recognised. When the file cannot be
// read, the result is just the two blanks.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// A fresh folder, removed with everything in it at the end.
int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Uses the steady clock, so a change of the system time during a run cannot distort a duration.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A server on 127.0.0.1 port 0 serving on its own thread until stopped.
class RunningServer {
public:
    // measureUploads() works through this interface and calls stop() itself once the flood is
    // over, so stop() must bear being called again by a destructor.
    virtual ~RunningServer() = default;
    virtual int port() const = 0;
    virtual void stop() = 0;
};

// A server this program did not start: it is left running.
class RunningElsewhere final : public RunningServer {
public:
    explicit RunningElsewhere(int port) : port_(port) {}
    int port() const override { return port_; }
    void stop() override {}

private:
    int port_;
};

// Returns the nanoseconds the call took. The callers assign the answer to a variable outside the
// lambda and check it afterwards, which keeps the checking out of the measured time.
int64_t timed(const std::function<void()>& call) {
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
}

// A floor: the statistics server's HTTP front over a handler of its own.
class FloorServer final : public RunningServer {
public:
    // Port 0 lets the system choose a free port, and bind() reports which one it was. Binding
    // comes before the thread starts, so port_ is set before anyone can ask for it and the thread
    // runs on a bound socket.
    explicit FloorServer(server::Handler handler) : http_(std::move(handler), nullptr) {
        port_ = http_.bind("127.0.0.1", 0);
        thread_ = std::thread([this] { http_.run(); });
    }
    ~FloorServer() override { stop(); }
    int port() const override { return port_; }
    void stop() override {
        // After the first stop the thread is joined and no longer joinable, so the destructor's
        // call does nothing when measureUploads() has already stopped the server.
        if (!thread_.joinable()) return;
        http_.stop();
        thread_.join();
    }

private:
    server::HttpServer http_;
    int port_ = 0;
    std::thread thread_;
};

// What durable storage costs on this disk: each upload's raw query appended to one SQLite table in
// WAL mode with synchronous=FULL, every query waiting committed by one writer in one transaction,
// then answered.
class DurableFloor {
public:
    // Opens the file and prepares the insert before the writer thread starts. From then until the
    // destructor has joined that thread, only loop() touches db_ and insert_, which is why they
    // need no lock.
    explicit DurableFloor(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("durable floor: cannot open " + file.string());
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE q (query TEXT NOT NULL)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO q (query) VALUES (?1)", -1, &insert_, nullptr);
        writer_ = std::thread([this] { loop(); });
    }
    // The order matters: the flag is set under the lock so that the writer cannot miss it between
    // its test and its wait, the join lets it finish what is queued, and only then are the
    // statement and the database released.
    ~DurableFloor() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    // The returned handler keeps a pointer to this object, so the HTTP front using it must be gone
    // before the object is destroyed. It only queues the query with its reply and returns; the
    // answer is sent later from the writer thread.
    server::Handler handler() {
        return [this](const server::Request& r, server::Reply reply) {
            {
                std::lock_guard lock(mutex_);
                waiting_.emplace_back(r.rawQuery, std::move(reply));
            }
            wake_.notify_one();
        };
    }

private:
    // The writer thread. While one group is being committed, new uploads gather in waiting_ and
    // form the next group, so groups grow with the load: if 64 clients wait, up to 64 uploads
    // share one commit.
    void loop() {
        std::vector<std::pair<std::string, server::Reply>> group;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
                // Returns only when nothing is queued. With stopping_ set and uploads still
                // waiting, the loop goes round once more and answers them first.
                if (waiting_.empty()) return;
                // group is empty at this point, so the swap empties waiting_ in one short step.
                // The lock is released before the slow database work, and handlers can go on
                // queueing meanwhile.
                group.swap(waiting_);
            }
            sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
            for (const auto& [query, reply] : group) {
                // SQLITE_STATIC makes SQLite use the text in place without a copy. That holds
                // because the strings stay in group, untouched, until the whole group has been
                // answered.
                sqlite3_bind_text(insert_, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
                sqlite3_step(insert_);
                // A statement must be reset before it can be bound and run again for the next
                // query.
                sqlite3_reset(insert_);
            }
            // The result of the one COMMIT decides the answer to the whole group. Replies go out
            // only after it, so no client sees "OK" for an upload whose transaction is still open;
            // after a failed commit they get 500, which the load counts as a failure.
            const bool ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            for (auto& [query, reply] : group) {
                server::Response r;
                r.status = ok ? 200 : 500;
                r.body = ok ? "OK" : "not stored";
                reply(std::move(r));
            }
            group.clear();
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_, as is stopping_. The handlers append here and the writer takes everything
    // at once.
    std::vector<std::pair<std::string, server::Reply>> waiting_;
    bool stopping_ = false;
    std::thread writer_;
};

// The process's resident memory in KiB.
long residentKiB() {
    // The kernel writes this line as the name, some blanks, a number and " kB". The offset 6 skips
    // "VmRSS:", and strtol passes over the blanks and stops at the unit. The result is -1 when
    // there is no such line.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The statistics server's own HTTP front over a Service, logging to /dev/null (the line is still
// formatted and written, as the real server does).
class StatisticsServer final : public RunningServer {
public:
    // The Service is borrowed and must outlive this object, so several fronts can be put over the
    // same one in turn, as timeAchievements() and main() do.
    explicit StatisticsServer(server::Service& service) : log_("/dev/null"), http_(service, &log_) {
        port_ = http_.bind("127.0.0.1", 0);
        thread_ = std::thread([this] { http_.run(); });
    }
    ~StatisticsServer() override { stop(); }
    int port() const override { return port_; }
    void stop() override {
        if (!thread_.joinable()) return;
        http_.stop();
        thread_.join();
    }

private:
    // Declared before http_, which receives its address: members are built in this order and
    // destroyed in reverse, so the log exists for as long as the front does.
    std::ofstream log_;
    server::HttpServer http_;
    int port_ = 0;
    std::thread thread_;
};

// One store under test and what was measured on it.
struct StoreUnderTest {
    std::string name;   // "sqlite", "postgres"
    std::string label;  // "SQLite", "PostgreSQL"
    std::string where;
    // Null when the store was not opened; skipped then holds the reason. The service below works
    // on this store by reference, and being declared after it, is destroyed before it. Moving the
    // struct into the vector moves only the pointers, so the store stays where it is.
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::Service> service;
    std::string skipped;  // why this row was not measured
    // The counts the store's percentages must match. fillStore() sets them and timeAchievements()
    // updates them with each upload it makes; the floods do not, so after a flood they no longer
    // describe the store.
    ExpectedCounts expected;
    // Indexed by session number. timeAchievements() needs it to know which flags an upload
    // replaces.
    std::vector<int> latestVariant;  // per filled session
};

server::ServiceOptions serviceOptions() {
    server::ServiceOptions o;
    // The server's digest text from its build; the uploads are made with the game's.
    o.digest = server::buildDigest();
    return o;
}

// Stores options.fill sessions, one upload each, from several threads.
void fillStore(StoreUnderTest& s, const UploadMaker& maker, const Options& options) {
    const auto started = Clock::now();
    // Each thread counts into a part of its own and the parts are merged after the join, so
    // counting needs no lock.
    std::vector<ExpectedCounts> parts(static_cast<size_t>(options.fillThreads));
    std::atomic<int64_t> errors{0};
    std::mutex firstErrorLock;
    std::string firstError;
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized while they run. Each thread writes the
    // elements of its own sessions, so they share the vector without a lock.
    s.latestVariant.assign(static_cast<size_t>(options.fill), 0);
    const int64_t now = unixNow();
    for (int t = 0; t < options.fillThreads; ++t) {
        threads.emplace_back([&, t] {
            // In groups, as the server's writer stores what waits.
            std::vector<server::Upload> group;
            std::vector<int64_t> sessions;
            // Sends the collected group and empties it. Variants and counts are recorded only
            // after addUploads() has returned, so a group that failed does not enter the expected
            // percentages.
            const auto store = [&] {
                try {
                    s.store->addUploads(group);
                } catch (const std::exception& e) {
                    // fetch_add returns the count from before, so just the first failing group
                    // sees 0 and keeps its text. This works because store() is called with at
                    // least one upload in the group.
                    if (errors.fetch_add(static_cast<int64_t>(group.size())) == 0) {
                        const std::lock_guard lock(firstErrorLock);
                        firstError = e.what();
                    }
                    group.clear();
                    sessions.clear();
                    return;
                }
                for (size_t k = 0; k < group.size(); ++k) {
                    s.latestVariant[static_cast<size_t>(sessions[k])] = maker.fillVariant(sessions[k]);
                    parts[static_cast<size_t>(t)].add(group[k].flags);
                }
                group.clear();
                sessions.clear();
            };
            // Deals the sessions out in strides, so no two threads share one: with 64 threads,
            // thread 3 takes 3, 67, 131 and so on. For 100000 sessions a thread gets 1562 or 1563,
            // which makes six groups of 256 and a last one of 26 or 27.
            for (int64_t i = t; i < options.fill; i += options.fillThreads) {
                group.push_back(maker.upload(i, maker.fillVariant(i), now));
                sessions.push_back(i);
                if (group.size() == 256) store();
            }
            if (!group.empty()) store();
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = msSince(started) / 1000;
    for (const auto& p : parts) s.expected.merge(p);
    if (errors > 0) fail(s.label + ": " + std::to_string(errors.load()) + " of the fill's uploads failed: " + firstError);
    const int64_t stored = s.store->uploadCount();
    // Holds only if the store was empty before the fill. A database named by the caller that
    // already has uploads in it is reported here.
    if (stored != options.fill)
        fail(s.label + ": " + std::to_string(stored) + " uploads stored after filling " + std::to_string(options.fill));
    std::printf("row=%s-fill sessions=%lld seconds=%s uploads_per_s=%s\n", s.name.c_str(),
                static_cast<long long>(options.fill), fixed(seconds, 2).c_str(),
                fixed(static_cast<double>(options.fill) / seconds, 0).c_str());
}

// Times and complaints for one way of asking. The first call is kept apart from ns, so whatever it
// costs once does not enter the percentiles; it stays NaN where no first call was noted. A bad
// answer is counted in bad, and its time still stays in ns.
struct Timing {
    double firstMs = std::nan("");
    std::vector<int64_t> ns;  // sorted
    int64_t bad = 0;
    std::string firstProblem;
    void note(const std::string& problem) {
        ++bad;
        if (firstProblem.empty()) firstProblem = problem;
    }
};

// For the table at the end: what was timed, and how.
std::vector<std::pair<std::string, Timing>> achievementRows;

// Expects t.ns sorted, as the maximum is read from its end. It keeps a copy for the final table,
// and turns any bad answer into a failure of the run.
void printTiming(const StoreUnderTest& s, const std::string& kind, const std::string& how, const Timing& t) {
    achievementRows.emplace_back(s.label + ": " + how, t);
    std::printf("row=%s-achievements-%s calls=%zu first_ms=%s p50_ms=%s p99_ms=%s max_ms=%s bad=%lld\n",
                s.name.c_str(), kind.c_str(), t.ns.size(), fixed(t.firstMs, 3).c_str(),
                fixed(percentileMs(t.ns, 0.5), 3).c_str(), fixed(percentileMs(t.ns, 0.99), 3).c_str(),
                fixed(t.ns.empty() ? std::nan("") : static_cast<double>(t.ns.back()) / 1e6, 3).c_str(),
                static_cast<long long>(t.bad));
    if (t.bad > 0)
        fail(s.label + " achievments.txt (" + kind + "): " + std::to_string(t.bad) + " bad answers, first: " +
             t.firstProblem);
}

// achievments.txt over a filled store: straight from the Service, right after an upload (so no
// figures computed earlier can be reused), and over HTTP.
void timeAchievements(StoreUnderTest& s, const UploadMaker& maker, const Options& options) {
    const server::Request request{"GET", "/achievments.txt", "", {}};
    // Captures s by reference, so it compares with the counts as they are at the time of the call.
    // The third loop relies on this, since it changes them before each answer. The body is cut to
    // 200 characters to keep the message readable.
    auto check = [&](Timing& t, int status, const std::string& body) {
        if (status != 200) return t.note(std::to_string(status) + " " + body.substr(0, 200));
        if (const auto wrong = checkPercentageText(body, s.expected)) t.note(*wrong);
    };

    Timing direct;
    // One round more than options.calls: with 200 calls there are 201 answers, the first for
    // firstMs and 200 for the percentiles.
    for (int i = 0; i <= options.calls; ++i) {
        server::Response response;
        const int64_t ns = timed([&] { response = s.service->handle(request); });
        if (i == 0) direct.firstMs = static_cast<double>(ns) / 1e6;
        else direct.ns.push_back(ns);
        check(direct, response.status, response.body);
    }
    std::sort(direct.ns.begin(), direct.ns.end());
    printTiming(s, "service", "Service::handle", direct);

    {
        // The same question through the HTTP front on one connection, so the difference to the
        // direct figures is what the front and loopback add.
        Timing overHttp;
        StatisticsServer http(*s.service);
        Connection connection(http.port());
        const std::string get = getRequest("/achievments.txt");
        for (int i = 0; i <= options.calls; ++i) {
            Connection::Answer answer;
            const int64_t ns = timed([&] { answer = connection.exchange(get); });
            if (i == 0) overHttp.firstMs = static_cast<double>(ns) / 1e6;
            else overHttp.ns.push_back(ns);
            if (answer.status == 0) overHttp.note(answer.error);
            else check(overHttp, answer.status, answer.body);
        }
        connection.close();
        http.stop();
        std::sort(overHttp.ns.begin(), overHttp.ns.end());
        printTiming(s, "http", "over HTTP, kept alive", overHttp);
    }

    Timing afterUpload;
    for (int i = 0; i <= options.calls; ++i) {
        // A different session each time, one variant further (or back to the first).
        const auto session = static_cast<int64_t>((static_cast<uint64_t>(i) * 7919) % static_cast<uint64_t>(options.fill));
        const int old = s.latestVariant[static_cast<size_t>(session)];
        // With four variants, 0 becomes 1 and 3 becomes 0 again. The new variant always differs
        // from the old one, so the upload changes the session's variant.
        const int next = (old + 1) % maker.variants();
        const server::Upload upload = maker.upload(session, next, unixNow());
        try {
            s.store->addUpload(upload);
        } catch (const std::exception& e) {
            afterUpload.note(std::string("the upload before the call failed: ") + e.what());
            // The store refused the upload, so the expected counts and the variant stay as they
            // were and this round gives no time. If it happens in round 0, firstMs stays NaN.
            continue;
        }
        // Takes the session's old flags out of the counts before adding the new ones, since only
        // the latest upload of a session counts. The old upload is made again from its number and
        // variant instead of being kept; the time given does not matter for its flags.
        s.expected.remove(maker.upload(session, old, 0).flags);
        s.expected.add(upload.flags);
        s.latestVariant[static_cast<size_t>(session)] = next;
        server::Response response;
        const int64_t ns = timed([&] { response = s.service->handle(request); });
        if (i == 0) afterUpload.firstMs = static_cast<double>(ns) / 1e6;
        else afterUpload.ns.push_back(ns);
        check(afterUpload, response.status, response.body);
    }
    std::sort(afterUpload.ns.begin(), afterUpload.ns.end());
    printTiming(s, "after-upload", "Service::handle after an upload", afterUpload);
}

// Either result is set, or skipped says why there is none.
struct ThroughputRow {
    std::string name, label;
    std::optional<LoadResult> result;
    std::string skipped;
    long rssBefore = 0, rssAfter = 0;  // KiB, of this process (server and clients)
};

// Floods one server and checks the outcome. store is null when there is nothing to count, as for
// the floors and a server running elsewhere; then the answers alone are checked. The server is
// stopped by the end of a full run, so each flood needs a new one.
ThroughputRow measureUploads(const std::string& name, const std::string& label, RunningServer& server,
                             const std::vector<std::string>& requests, const Options& options,
                             server::Store* store) {
    ThroughputRow row{name, label, std::nullopt, {}};
    row.rssBefore = residentKiB();
    // One upload first: a server that refuses every upload is told apart from a slow one.
    {
        Connection probe(server.port());
        const auto answer = probe.exchange(requests.front());
        if (answer.status != 200) {
            fail(label + ": the first upload was answered " +
                 (answer.status == 0 ? answer.error : std::to_string(answer.status) + " " + answer.body.substr(0, 200)));
            row.skipped = "the first upload failed";
            return row;
        }
    }
    // Read after the probe, so the probe's own upload belongs to the count before and is not
    // compared with the uploads runLoad() reports.
    const int64_t storedBefore = store ? store->uploadCount() : 0;
    LoadOptions load;
    load.port = server.port();
    load.clients = options.clients;
    load.warmupSeconds = options.warmup;
    load.seconds = options.seconds;
    LoadResult result = runLoad(load, requests);
    // Uploads acknowledged from an upload log may still wait for the database: the time until all of
    // them are stored counts as measured time, so a backlog left at the end adds nothing.
    int64_t storedAfter = 0;
    if (store) {
        const auto drainStarted = Clock::now();
        storedAfter = store->uploadCount();
        // perSecond() divides by the window plus this time: 40000 uploads answered in a window of
        // 5 s with a drain of 1 s count as 6667 per second, not 8000.
        result.drainSeconds = msSince(drainStarted) / 1000;
    }
    server.stop();
    if (result.failures() > 0) {
        std::string statuses;
        for (const auto& [status, count] : result.otherStatus)
            statuses += " " + std::to_string(count) + "x" + std::to_string(status);
        fail(label + ": " + std::to_string(result.failures()) + " uploads not answered 200 (" +
             std::to_string(result.transportErrors) + " without an answer" + statuses + "), first: " + result.firstProblem);
    }
    if (store) {
        // Every acknowledged upload is stored; one whose answer was lost may or may not be.
        const int64_t stored = storedAfter - storedBefore;
        const int64_t acknowledged = result.okTotal;
        // With 5000 acknowledged uploads and 2 lost answers, 5000 to 5002 stored ones pass, while
        // 4999 or 5003 fail. Uploads answered with another status get no such allowance: they must
        // not have been stored.
        if (stored < acknowledged || stored > acknowledged + result.transportErrors)
            fail(label + ": " + std::to_string(stored) + " uploads stored for " + std::to_string(acknowledged) +
                 " acknowledged");
    }
    // Moved only now, because the checks above still read result.
    row.result = std::move(result);
    row.rssAfter = residentKiB();
    return row;
}

// A store that does not open fails the run but does not end it: the caller gets null and the
// reason in error, and the other rows are still measured.
std::unique_ptr<server::Store> openTimed(const std::string& label, const std::string& address, std::string& error) {
    try {
        return server::openStore(address);
    } catch (const std::exception& e) {
        error = e.what();
        fail(label + ": cannot open the store: " + error);
        return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    try {
        // Declared before the stores, so they are destroyed, with their files in this folder
        // closed, before the folder object is.
        server::ScratchFolder temp("parlevo-server-bench-", options.dir);
        // The digest text comes from the game's side here, while serviceOptions() takes the
        // server's, so the uploads carry what the game would send.
        const UploadMaker maker(statistic::WebTextFileChecker::uploadDigest());

        std::printf("parlevo-server-bench: %u cores, load %s; %d clients, %s s measured after %s s warm-up, "
                    "uploads over %lld sessions; achievments.txt over %lld sessions\n",
                    std::thread::hardware_concurrency(), loadAverage().c_str(), options.clients,
                    fixed(options.seconds, 2).c_str(), fixed(options.warmup, 2).c_str(),
                    static_cast<long long>(options.sessions), static_cast<long long>(options.fill));
        std::fflush(stdout);

        // The uploads the clients send: every session at a few points of its play.
        std::vector<std::string> requests;
        requests.reserve(static_cast<size_t>(options.sessions * maker.variants()));
        size_t requestBytes = 0;
        for (int64_t s = 0; s < options.sessions; ++s)
            for (int v = 0; v < maker.variants(); ++v) {
                requests.push_back(getRequest(maker.target(maker.upload(s, v, 0))));
                requestBytes += requests.back().size();
            }
        std::printf("requests: %zu different uploads, %zu bytes on average; floors and server: the server's "
                    "HTTP front (Boost.Beast), TCP_NODELAY\n",
                    requests.size(), requestBytes / requests.size());

        // Leaves before any store is opened, so --rows and --fill have no effect together with
        // --port. Without access to the store only the answers can be checked.
        if (options.port > 0) {
            RunningElsewhere server(options.port);
            const ThroughputRow row = measureUploads("running", "the server on port " + std::to_string(options.port),
                                                     server, requests, options, nullptr);
            if (row.result)
                std::printf("row=running uploads_per_s=%s p50_ms=%s p99_ms=%s ok=%lld non200=%lld no_answer=%lld\n",
                            fixed(row.result->perSecond(), 0).c_str(), fixed(row.result->percentileMs(0.5), 3).c_str(),
                            fixed(row.result->percentileMs(0.99), 3).c_str(),
                            static_cast<long long>(row.result->okInWindow),
                            static_cast<long long>(row.result->failures() - row.result->transportErrors),
                            static_cast<long long>(row.result->transportErrors));
            return failures.empty() ? 0 : 1;
        }

        std::vector<StoreUnderTest> stores;
        if (options.sqlite) {
            StoreUnderTest s{"sqlite", "SQLite", {}, {}, {}, {}, {}, {}};
            const fs::path file = temp.path() / "statistics.db";
            s.where = file.string() + " (" + filesystemOf(temp.path()) + ")";
            s.store = openTimed(s.label, file.string(), s.skipped);
            stores.push_back(std::move(s));
        }
        std::unique_ptr<BenchPostgres> postgres;
        if (options.postgres) {
            StoreUnderTest s{"postgres", "PostgreSQL", {}, {}, {}, {}, {}, {}};
            try {
                // Two ways to end up without a database: null with the reason in s.skipped is an
                // ordinary skip and leaves the exit status alone, while an exception means the
                // server was there but did not start, which counts as a failure.
                postgres = startBenchPostgres(options.postgresUrl, s.skipped);
            } catch (const std::exception& e) {
                s.skipped = std::string("the private PostgreSQL server did not start: ") + e.what();
                fail(s.skipped);
            }
            if (postgres) {
                s.where = postgres->describe();
                s.store = openTimed(s.label, postgres->url(), s.skipped);
            } else {
                std::printf("store postgres: skipped: %s\n", s.skipped.c_str());
            }
            // Added even without a store, so the row still appears in the output as skipped, with
            // its reason.
            stores.push_back(std::move(s));
        }
        for (auto& s : stores) {
            if (!s.store) continue;
            std::printf("store %s: %s\n", s.name.c_str(), s.where.c_str());
            server::ServiceOptions o = serviceOptions();
            // SQLite lets one connection write at a time, so several writers would only wait for
            // each other there; PostgreSQL can commit from several at once.
            o.writers = s.name == "postgres" ? 4 : 1;
            s.service = std::make_unique<server::Service>(*s.store, server::StoryInfo{}, o, unixNow);
        }
        std::fflush(stdout);

        // The stored sessions first, so the uploads below go to a store that already holds some.
        for (auto& s : stores) {
            // With nothing filled the timing is left out too: timeAchievements() picks its
            // sessions modulo options.fill, which must not be 0.
            if (!s.store || options.fill == 0) continue;
            if (s.name == "postgres") {
                const std::string fast = postgres->fastFill(true);
                fillStore(s, maker, options);
                // Switched back before timeAchievements() below, so the faster setting is in force
                // during the fill alone.
                const std::string durable = postgres->fastFill(false);
                if (!fast.empty())
                    std::printf("store postgres: stored the sessions with %s, measures with %s\n", fast.c_str(),
                                durable.c_str());
            } else {
                fillStore(s, maker, options);
            }
            // Has to come before the floods. They upload for sessions 0 to options.sessions - 1,
            // by default all among the filled ones, without updating s.expected, and the
            // percentage check would then compare with outdated counts.
            timeAchievements(s, maker, options);
            std::fflush(stdout);
        }

        // The three upload rows back to back, so they see the machine in the same state.
        std::vector<ThroughputRow> rows;
        if (options.floor) {
            // Leaves the status at the default of Response; the row depends on that being 200,
            // because measureUploads() accepts nothing else.
            FloorServer floor([](const server::Request&, server::Reply reply) {
                server::Response r;
                r.body = "OK";
                reply(std::move(r));
            });
            rows.push_back(measureUploads("floor", "no-op floor: the front answers OK", floor, requests, options, nullptr));
        }
        if (options.durable) {
            // Declared before the front that uses its handler, so the front is stopped and
            // destroyed first and no request can reach a writer that is gone. Both end with this
            // block, before the stores are flooded.
            DurableFloor durable(temp.path() / "durable-floor.db");
            FloorServer floor(durable.handler());
            rows.push_back(measureUploads("durable", "durable floor: raw query, WAL, FULL, groups", floor, requests,
                                          options, nullptr));
        }
        for (auto& s : stores) {
            if (!s.store) {
                rows.push_back({s.name, s.label, std::nullopt, s.skipped, 0, 0});
                continue;
            }
            StatisticsServer http(*s.service);
            rows.push_back(measureUploads(s.name, s.label, http, requests, options, s.store.get()));
            // The same flood again, with one player at a time asking for the percentages meanwhile.
            if (options.fill > 0 && !options.smoke) {
                // measureUploads() has stopped the first front, so the second flood gets a new one
                // over the same Service.
                StatisticsServer again(*s.service);
                Timing during;
                std::atomic<bool> flooding{true};
                // Only this thread writes to during, and the main thread reads it after the join,
                // so it needs no lock. The percentages are not compared here, as the counts change
                // while uploads come in; only the status is checked.
                std::thread asker([&] {
                    Connection c(again.port());
                    while (flooding) {
                        Connection::Answer a;
                        const int64_t ns = timed([&] { a = c.exchange(getRequest("/achievments.txt")); });
                        // The server is stopped at the end of the flood, before this thread is.
                        if (a.status == 0) break;
                        during.ns.push_back(ns);
                        if (a.status != 200) during.note(std::to_string(a.status) + " " + a.body.substr(0, 200));
                    }
                });
                // The row it returns is dropped, so the throughput in the table is from the flood
                // without the asker. Its checks still count, since they report through fail().
                measureUploads(s.name, s.label, again, requests, options, s.store.get());
                flooding = false;
                asker.join();
                std::sort(during.ns.begin(), during.ns.end());
                printTiming(s, "during-flood", "over HTTP while uploads flood in", during);
            }
        }

        // These point into rows, which must not grow from here on, or they would dangle. They stay
        // null when a floor was not measured, and the shares are then printed as nan.
        const LoadResult* floorResult = nullptr;
        const LoadResult* durableResult = nullptr;
        for (const auto& r : rows) {
            if (r.name == "floor" && r.result) floorResult = &*r.result;
            if (r.name == "durable" && r.result) durableResult = &*r.result;
        }
        for (const auto& r : rows) {
            if (!r.result) {
                std::printf("row=%s skipped=\"%s\"\n", r.name.c_str(), r.skipped.c_str());
                continue;
            }
            const auto& l = *r.result;
            // The throughput as a percentage of another row's: 7000 uploads per second against
            // 10000 gives 70.0. A floor that is absent or has no throughput gives nan instead of a
            // division by zero.
            const auto shareOf = [&](const LoadResult* of) {
                return of && of->perSecond() > 0 ? fixed(100.0 * l.perSecond() / of->perSecond(), 1) : std::string("nan");
            };
            std::printf("row=%s uploads_per_s=%s p50_ms=%s p99_ms=%s share_pct=%s durable_pct=%s ok=%lld non200=%lld "
                        "no_answer=%lld rss_before_kib=%ld rss_after_kib=%ld\n",
                        r.name.c_str(), fixed(l.perSecond(), 0).c_str(), fixed(l.percentileMs(0.5), 3).c_str(),
                        fixed(l.percentileMs(0.99), 3).c_str(), shareOf(floorResult).c_str(),
                        shareOf(durableResult).c_str(), static_cast<long long>(l.okInWindow),
                        static_cast<long long>(l.failures() - l.transportErrors),
                        static_cast<long long>(l.transportErrors), r.rssBefore, r.rssAfter);
        }

        // The table.
        std::printf("\n%-44s %11s %9s %9s %9s %9s %9s %9s  %s\n", "uploads, statistic.php", "uploads/s", "p50 ms",
                    "p99 ms", "of no-op", "of dur.", "non-200", "RSS MiB", "goal: >= 70 % of the durable floor");
        for (const auto& r : rows) {
            if (!r.result) {
                std::printf("%-44s skipped: %s\n", r.label.c_str(), r.skipped.c_str());
                continue;
            }
            const auto& l = *r.result;
            const auto pct = [&](const LoadResult* of) {
                return of && of->perSecond() > 0 ? 100.0 * l.perSecond() / of->perSecond() : std::nan("");
            };
            // Stays empty for the floors themselves, and for the stores when there is no durable
            // floor to compare with.
            std::string verdict;
            if (durableResult && r.name != "floor" && r.name != "durable")
                verdict = options.smoke ? "(smoke run)" : pct(durableResult) >= 70 ? "met" : "MISSED";
            std::printf("%-44s %11s %9s %9s %9s %9s %9lld %9s  %s\n", r.label.c_str(), fixed(l.perSecond(), 0).c_str(),
                        fixed(l.percentileMs(0.5), 2).c_str(), fixed(l.percentileMs(0.99), 2).c_str(),
                        (fixed(pct(floorResult), 1) + " %").c_str(), (fixed(pct(durableResult), 1) + " %").c_str(),
                        static_cast<long long>(l.failures()),
                        (fixed(r.rssBefore / 1024.0, 0) + "→" + fixed(r.rssAfter / 1024.0, 0)).c_str(), verdict.c_str());
        }
        if (!achievementRows.empty()) {
            std::printf("\n%-44s %11s %9s %9s %9s %9s  %s\n",
                        ("achievments.txt, " + std::to_string(options.fill) + " sessions").c_str(), "first ms",
                        "p50 ms", "p99 ms", "max ms", "bad", "goal: p99 < 5 ms");
            for (const auto& [label, t] : achievementRows) {
                // The first call is not in t.ns, so a slow first answer shows in its own column
                // and does not affect the goal.
                const double p99 = percentileMs(t.ns, 0.99);
                std::printf("%-44s %11s %9s %9s %9s %9lld  %s\n", label.c_str(), fixed(t.firstMs, 3).c_str(),
                            fixed(percentileMs(t.ns, 0.5), 3).c_str(), fixed(p99, 3).c_str(),
                            fixed(t.ns.empty() ? std::nan("") : static_cast<double>(t.ns.back()) / 1e6, 3).c_str(),
                            static_cast<long long>(t.bad), options.smoke ? "(smoke run)" : p99 < 5 ? "met" : "MISSED");
            }
        }
        // The temporary string behind c_str() lives until the end of the whole printf statement,
        // so the pointer is still valid when it is printed.
        std::printf("\n%s\n", failures.empty() ? "every answer checked: no failures"
                                                : ("FAILED: " + std::to_string(failures.size()) + " checks (see above)").c_str());
    } catch (const std::exception& e) {
        // Turns anything thrown above into a failure and so into exit status 1. The objects of the
        // try block, with the servers and the folder, are already destroyed by then.
        fail(e.what());
    }
    return failures.empty() ? 0 : 1;
}
