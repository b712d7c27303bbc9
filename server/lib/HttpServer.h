#pragma once
// The HTTP front of the statistics server, on Boost.Beast: a few threads serve every connection
// asynchronously, so a slow or idle client holds no thread, and every limit on what a client may
// send or hold is a setting here. Each request goes to a handler, which answers at once or later
// from any thread; one log line per request.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "Service.h"

namespace parlevo::server {

struct HttpLimits {
    // Request lines up to this many bytes reach the handler; longer ones are answered 414.
    size_t maxLine = 72 * 1024;
    // The request line and its header lines together; more is answered 431.
    size_t maxHead = 72 * 1024 + 16 * 1024;
    // From when a connection waits for a request until its head is in; then the connection is
    // closed. Covers idle kept-alive connections and clients that send a byte now and then.
    std::chrono::milliseconds headDeadline{10'000};
    // For writing an answer out.
    std::chrono::milliseconds writeDeadline{10'000};
    // Open connections from one address, and in all; past them a new connection is closed at once.
    size_t perAddress = 256;
    size_t connections = 20'000;
    // Threads serving the connections; 0: one per core, at most 8.
    unsigned threads = 0;
    // Connections the system holds for the server before it accepts them.
    int backlog = 1024;
};

using Handler = std::function<void(const Request&, Reply)>;

class HttpServer {
public:
    // log: one line per request; null for none.
    HttpServer(Handler handler, std::ostream* log, HttpLimits limits = {});
    // Serves the service, with request lines up to its longest query and some room.
    HttpServer(Service& service, std::ostream* log, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address; port 0 picks a free one. Returns the port. Throws std::runtime_error
    // naming the address when it cannot bind.
    int bind(const std::string& host, int port);
    // Serves until stop(); requests in flight are answered before it returns, connections waiting
    // for a request are closed.
    void run();
    // Safe from any thread, also before run().
    void stop();

    // Limits that follow from the service's longest query.
    static HttpLimits limitsFor(const Service& service, HttpLimits limits = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parlevo::server
