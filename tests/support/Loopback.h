#pragma once
// Loopback HTTP servers of the tests: started on a port of their own, and known to serve before the
// test goes on. For targets that link cpp-httplib.
#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace parlevo::testing {

// Runs `server` on 127.0.0.1 on a free port, on a thread of its own, and returns once it has
// answered a request (at most `seconds` later; otherwise it throws). The server must be stopped and
// the thread joined by the caller; stopping is safe from then on.
inline int serveOnLoopback(httplib::Server& server, std::thread& thread, int seconds = 10) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server: no port on 127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    // The socket listens already; the answer to a first request shows that the server is serving.
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(seconds, 0);
    probe.set_read_timeout(seconds, 0);
    if (!probe.Get("/.ready")) {
        server.stop();
        thread.join();
        throw std::runtime_error("test server: no answer on port " + std::to_string(port));
    }
    return port;
}

}  // namespace parlevo::testing
