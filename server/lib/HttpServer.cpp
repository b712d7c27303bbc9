// Placeholder until the HTTP front lands.
#include "HttpServer.h"

#include <stdexcept>

namespace parlevo::server {
struct HttpServer::Impl {};
HttpServer::HttpServer(Service&, std::ostream*) {}
HttpServer::~HttpServer() = default;
int HttpServer::bind(const std::string& host, int) { throw std::runtime_error(host + ": the HTTP front is not built yet"); }
void HttpServer::run() {}
void HttpServer::stop() {}
}  // namespace parlevo::server
