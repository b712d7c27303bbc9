#pragma once
// A PostgreSQL database the bench may fill: a private server in a temporary folder (the one the
// server's tests start), or a database the caller names.
#include <memory>
#include <string>

namespace parlevo::bench {

class BenchPostgres {
public:
    virtual ~BenchPostgres() = default;
    // The postgresql:// address openStore takes.
    virtual std::string url() const = 0;
    // Where the database is, for the printed table.
    virtual std::string describe() const = 0;
    // While the sessions are stored before the timing, commits need not wait for the disk (the
    // store's transactions stay as they are); off again, with the setting read back, before anything
    // is measured. Returns what it did, for the output; empty when it cannot.
    virtual std::string fastFill(bool on) = 0;
};

// givenUrl: when not empty, that database is used as it is (it must hold no sessions yet).
// Returns null and sets whyNot when there is no PostgreSQL to measure; throws std::runtime_error
// when the private server is there but does not start.
std::unique_ptr<BenchPostgres> startBenchPostgres(const std::string& givenUrl, std::string& whyNot);

}  // namespace parlevo::bench
