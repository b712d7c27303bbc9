#pragma once
// The HTTP front of the statistics server: cpp-httplib's thread pool hands every request to the
// Service and writes one log line per request.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "Service.h"

namespace parlevo::server {

class HttpServer {
public:
    // Workers of the HTTP library; a kept-alive connection holds one while it lasts.
    static constexpr size_t ThreadCount = 96;
    // Connections the system holds for the server before it accepts them.
    static constexpr int Backlog = 1024;

    // log: one line per request; null for none.
    HttpServer(Service& service, std::ostream* log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address; port 0 picks a free one. Returns the port. Throws std::runtime_error
    // naming the address when it cannot bind.
    int bind(const std::string& host, int port);
    // Serves until stop(); requests in flight are answered before it returns.
    void run();
    // Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parlevo::server
