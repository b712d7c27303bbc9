#pragma once
// cpp-httplib as Debian builds it refuses request lines over 8 KiB with its own 414, and that limit is
// compiled into the library. A player's upload grows with every pause of the game (the pause and
// resume times travel in the query), so a long-playing player would pass it within weeks. This server
// reads each request line itself, up to our own limit, hands the library a short stand-in and gives
// the handler the real target back; headers, keep-alive, responses and the worker pool stay the
// library's. A query is kept aside the same way whatever its length: the handler reads it, and the
// library would only take it apart for nothing.
#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace parlevo::server {

class LongLineServer : public httplib::Server {
public:
    // Request lines up to this many bytes reach the handler whole.
    explicit LongLineServer(size_t maxLine) : maxLine_(maxLine) {}

    // On the worker thread that runs a handler: the target the client really sent, or nullopt when
    // the library was handed the line as it came (a short one without a query; then the library's
    // target is the real one). A line over maxLine is "too long": its target is gone, and the
    // handler should answer 414.
    struct LongTarget {
        std::string target;
        bool tooLong = false;
    };
    static std::optional<LongTarget> currentLongTarget();

    // The library listens with a queue of 5 connections not yet accepted; past that the system drops
    // a new connection's first packet and the client tries again only a second later. Call after
    // binding, to let `backlog` connections wait instead.
    void widenBacklog(int backlog);

private:
    bool process_and_close_socket(socket_t sock) override;

    size_t maxLine_;
};

}  // namespace parlevo::server
