/*
 * Gives the bench a PostgreSQL address to fill, from one of two sources behind one interface. A
 * caller's own database is passed through untouched and its settings are never changed. The
 * private server is started by its object, lives as long as that object, and can drop the commit's
 * wait for the disk while sessions are stored. Builds without that server answer with a reason and
 * null instead.
 */
#include "Postgres.h"

#if PARLEVO_BENCH_PRIVATE_POSTGRES
#include <chrono>
#include <stdexcept>
#include <thread>

#include "PrivatePostgres.h"
#endif

namespace parlevo::bench {
namespace {

class GivenPostgres final : public BenchPostgres {
public:
    explicit GivenPostgres(std::string url) : url_(std::move(url)) {}
    std::string url() const override { return url_; }
    std::string describe() const override { return "the database given with --postgres-url"; }
    // Empty tells the caller that nothing was switched, so it prints no line about it.
    std::string fastFill(bool) override { return {}; }

private:
    std::string url_;
};

#if PARLEVO_BENCH_PRIVATE_POSTGRES
// The tests' throwaway server, with durable commits as a real one has.
class PrivateBenchPostgres final : public BenchPostgres {
public:
    PrivateBenchPostgres() : server_(testing::PrivatePostgresOptions{.fsync = true}) {
        url_ = server_.createDatabase(Database);
    }
    std::string url() const override { return url_; }
    std::string describe() const override {
        return "private server in " + server_.folder().string() + ", on its Unix socket, fsync on";
    }

    // ALTER SYSTEM only writes the configuration file, so a reload must follow before any backend
    // sees the value. RESET removes the entry again, which brings back the server's default.
    std::string fastFill(bool on) override {
        server_.query(Database, on ? "ALTER SYSTEM SET synchronous_commit = off" : "ALTER SYSTEM RESET synchronous_commit");
        server_.query(Database, "SELECT pg_reload_conf()");
        // Every backend reads the file again before its next statement; a fresh one shows the value.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto rows = server_.query(Database, "SHOW synchronous_commit");
        const std::string now = rows.empty() || rows[0].empty() ? "?" : rows[0][0];
        // No row reads as "?" and throws too, so a run cannot go on to its measurements with the
        // commit setting still in doubt.
        if (now != (on ? "off" : "on"))
            throw std::runtime_error("the private PostgreSQL server's synchronous_commit is " + now + ", not " +
                                     (on ? "off" : "on"));
        return "synchronous_commit " + now;
    }

private:
    static constexpr const char* Database = "parlevo_bench";
    testing::PrivatePostgres server_;
    std::string url_;
};
#endif

}  // namespace

std::unique_ptr<BenchPostgres> startBenchPostgres(const std::string& givenUrl, std::string& whyNot) {
    if (!givenUrl.empty()) return std::make_unique<GivenPostgres>(givenUrl);
#if PARLEVO_BENCH_PRIVATE_POSTGRES
    whyNot = testing::PrivatePostgres::unavailableReason();
    if (!whyNot.empty()) return nullptr;
    return std::make_unique<PrivateBenchPostgres>();
#else
    whyNot = "this build has no private PostgreSQL server (it comes with the server's tests: configure with "
             "PARLEVO_TESTS on); pass --postgres-url for a database of your own";
    return nullptr;
#endif
}

}  // namespace parlevo::bench
