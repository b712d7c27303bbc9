#include "HttpServer.h"

#include <httplib.h>

#include "LongLineServer.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace parlevo::server {
namespace {

using Clock = std::chrono::steady_clock;

// What the request's handler leaves for its log line; the logger runs on the same worker thread.
struct Pending {
    bool handled = false;
    Clock::time_point start;
    std::string path;
    size_t queryLength = 0;
    std::string note;
};
thread_local Pending pending;

std::string nowUtc() {
    const auto now = std::chrono::system_clock::now();
    const auto t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms));
    return buf;
}

// Log lines carry no control characters, whatever a client sent.
std::string printable(std::string_view s) {
    std::string out;
    for (const char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

}  // namespace

struct HttpServer::Impl {
    Service& service;
    std::ostream* log;
    std::mutex logMutex;
    LongLineServer http;
    enum class Phase { Idle, Entering, Done };
    std::atomic<Phase> phase{Phase::Idle};
    std::atomic<bool> stopRequested{false};

    // The request line: method, the target with a query up to the service's limit, and the version.
    Impl(Service& s, std::ostream* l) : service(s), log(l), http(s.options().maxQuery + 8 * 1024) {}

    httplib::Server::HandlerResponse answer(const httplib::Request& req, httplib::Response& res) {
        pending = Pending{true, Clock::now(), {}, 0, {}};
        // The target as it came: the service decodes the query itself.
        Request r;
        r.method = req.method;
        const auto longTarget = LongLineServer::currentLongTarget();
        if (longTarget && longTarget->tooLong) {
            pending.path = "-";
            pending.note = "request line too long";
            res.status = 414;
            res.set_content("request line too long\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string& target = longTarget ? longTarget->target : req.target;
        const size_t q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.rawQuery = target.substr(q + 1);
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers.emplace(std::move(lower), value);
        }
        pending.path = r.path;
        pending.queryLength = r.rawQuery.size();
        Response out;
        try {
            out = service.handle(r);
        } catch (const std::exception& e) {
            out = Response{500, "text/plain; charset=utf-8", "internal error\n", {}, std::string("failed: ") + e.what()};
        }
        res.status = out.status;
        for (const auto& [name, value] : out.headers) res.set_header(name, value);
        res.set_content(out.body, out.contentType.c_str());
        pending.note = std::move(out.note);
        return httplib::Server::HandlerResponse::Handled;
    }

    void writeLog(const httplib::Request& req, const httplib::Response& res) {
        if (!log) {
            pending = Pending{};
            return;
        }
        std::string line = nowUtc() + " " + (req.remote_addr.empty() ? "-" : req.remote_addr) + " " +
                           (req.method.empty() ? "-" : printable(req.method)) + " ";
        if (pending.handled) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pending.start).count();
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.3fms", static_cast<double>(us) / 1000.0);
            line += printable(pending.path) + " query=" + std::to_string(pending.queryLength) + " " +
                    std::to_string(res.status) + " " + ms;
            if (!pending.note.empty()) line += " " + printable(pending.note);
        } else {
            // Answered by the HTTP library itself (a malformed or too long request line).
            line += "- query=- " + std::to_string(res.status) + " -";
        }
        pending = Pending{};
        line += '\n';
        std::lock_guard lock(logMutex);
        *log << line << std::flush;
    }
};

HttpServer::HttpServer(Service& service, std::ostream* log) : impl_(std::make_unique<Impl>(service, log)) {
    auto& http = impl_->http;
    // Keep-alive holds a worker per connection: enough of them for many clients at once.
    http.new_task_queue = [] { return new httplib::ThreadPool(ThreadCount); };
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return impl_->answer(req, res);
    });
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) { impl_->writeLog(req, res); });
    http.set_tcp_nodelay(true);
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(const std::string& host, int port) {
    const std::string address = host + ":" + std::to_string(port);
    if (port < 0 || port > 65535) throw std::runtime_error(address + ": not a port");
    if (port == 0) {
        const int chosen = impl_->http.bind_to_any_port(host);
        if (chosen <= 0) throw std::runtime_error(address + ": cannot listen there");
        impl_->http.widenBacklog(Backlog);
        return chosen;
    }
    if (!impl_->http.bind_to_port(host, port)) throw std::runtime_error(address + ": cannot listen there");
    impl_->http.widenBacklog(Backlog);
    return port;
}

void HttpServer::run() {
    impl_->phase = Impl::Phase::Entering;
    if (!impl_->stopRequested) impl_->http.listen_after_bind();
    impl_->phase = Impl::Phase::Done;
}

void HttpServer::stop() {
    impl_->stopRequested = true;
    // run() may be on its way into the library's loop: wait until it is there, or gone.
    while (impl_->phase == Impl::Phase::Entering && !impl_->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

}  // namespace parlevo::server
