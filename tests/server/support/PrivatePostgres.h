#pragma once
// A throwaway PostgreSQL server for tests and benchmarks: initdb and pg_ctl from Debian's postgresql
// package, in a fresh temporary folder, listening on a Unix socket in that folder only. Run as root,
// the server programs run as the package's `postgres` user (they refuse to run as root).
#include <filesystem>
#include <string>
#include <vector>

namespace parlevo::testing {

struct PrivatePostgresOptions {
    // Off for tests: the data is thrown away. A benchmark that measures durable commits turns it on.
    bool fsync = false;
    int maxConnections = 200;
};

class PrivatePostgres {
public:
    // Empty when the server programs are installed; otherwise what is missing and how to get it.
    static std::string unavailableReason();

    // Creates the folder, runs initdb and starts the server; throws std::runtime_error with the
    // server's own words when that fails. Folders left by earlier runs that were killed are removed
    // (and their servers stopped) first.
    explicit PrivatePostgres(PrivatePostgresOptions options = {});
    // Stops the server and removes the folder.
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // postgresql:///DATABASE?host=<socket folder>&user=<superuser>
    std::string url(const std::string& database = "postgres") const;
    // Creates an empty database and returns its URL.
    std::string createDatabase(const std::string& name);
    // Drops a database, ending the sessions still connected to it.
    void dropDatabase(const std::string& name);
    // Runs one SQL statement on a database as the superuser and returns its rows, each value as
    // text (NULL as empty). For tests that look beneath the store.
    std::vector<std::vector<std::string>> query(const std::string& database, const std::string& sql) const;

    const std::filesystem::path& folder() const { return folder_; }
    std::string serverLog() const;

private:
    void runTool(const std::vector<std::string>& args, const std::string& step) const;

    PrivatePostgresOptions options_;
    std::filesystem::path bin_;
    std::filesystem::path folder_;
    bool asPostgresUser_ = false;
    bool started_ = false;
};

}  // namespace parlevo::testing
