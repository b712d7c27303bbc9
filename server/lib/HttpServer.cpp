/*
 * Serves HTTP on Boost.Asio and Beast: it accepts connections, reads one request head at a time,
 * passes it to the handler and writes the reply, then reads the next while the connection is kept.
 * Call bind() first, then run(), which blocks until stop() has been called and the work still
 * under way is finished. A Connection lives through the shared pointers held by its pending
 * operations and by an outstanding Reply; when the last goes, its destructor closes the socket and
 * gives back its place in the counts. The stopping flag, the log and those counts are shared by
 * all loop threads.
 */
#include "HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace parlevo::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string nowUtc() {
    const auto now = std::chrono::system_clock::now();
    const auto t = std::chrono::system_clock::to_time_t(now);
    // strftime knows no fractions of a second, so the milliseconds are worked out apart and
    // appended: 42 ms gives ".042Z".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms));
    return buf;
}

// Log lines carry no control characters, whatever a client sent.
std::string printable(std::string_view s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
    // negative, count as below 0x20 and turn into '?'.
    std::string out;
    for (const char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

Response plain(int status, std::string body) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

}  // namespace

struct HttpServer::Impl {
    class Connection;

    Handler handler;
    std::ostream* log;
    HttpLimits limits;
    std::atomic<bool> stopping{false};
    std::mutex logMutex;
    // Open connections, by address and in all, and every one of them for stopping.
    std::mutex connectionsMutex;
    // Holds no zero counts: admit() and leave() erase an address that has no open connection, so
    // the map does not grow with every client ever seen.
    std::unordered_map<std::string, size_t> byAddress;
    // Keyed by raw pointer because a connection removes itself in its destructor, when its weak
    // pointer has already expired. Weak, so that being listed keeps no connection alive.
    std::map<Connection*, std::weak_ptr<Connection>> open;
    // Last: what is left of the connections goes with the loop, while the above are still there.
    asio::io_context io;
    // After io, since it is built on that loop and must be destroyed before it.
    tcp::acceptor acceptor{io};

    Impl(Handler h, std::ostream* l, HttpLimits lim) : handler(std::move(h)), log(l), limits(lim) {}

    void writeLog(const std::string& line) {
        if (!log) return;
        std::lock_guard lock(logMutex);
        *log << line << std::flush;
    }

    bool admit(Connection* c, const std::string& address, const std::shared_ptr<Connection>& owner) {
        std::lock_guard lock(connectionsMutex);
        size_t& mine = byAddress[address];
        if (mine >= limits.perAddress || open.size() >= limits.connections) {
            // Looking the address up has created an entry; without a connection to count, it must
            // go again.
            if (mine == 0) byAddress.erase(address);
            return false;
        }
        ++mine;
        open.emplace(c, owner);
        return true;
    }
    void leave(Connection* c, const std::string& address) {
        std::lock_guard lock(connectionsMutex);
        // Nothing erased means nothing was counted, so the address count must stay as it is.
        if (open.erase(c) == 0) return;
        if (const auto it = byAddress.find(address); it != byAddress.end() && --it->second == 0) byAddress.erase(it);
    }

    void accept();
    void stopAll();
};

class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl* server, tcp::socket socket, std::string address)
        : server_(server), stream_(std::move(socket)), address_(std::move(address)),
          buffer_(server_->limits.maxHead + 64 * 1024) {}
    ~Connection() {
        if (admitted_) server_->leave(this, address_);
    }

    // Kept out of the constructor because shared_from_this() needs a shared pointer that already
    // owns the object. When refused, no operation is started to hold the connection, so it is
    // destroyed once the caller lets go.
    void start() {
        admitted_ = server_->admit(this, address_, shared_from_this());
        if (!admitted_) return;  // too many: closed as it goes
        readNext();
    }

    // On stopping: a connection waiting for a request is closed; one being answered ends after it.
    void stopIfWaiting() {
        // Must run on the connection's executor, as stopAll() posts it, because waiting_ has no
        // lock. Closing the socket ends the pending read, and onHead() then returns without an
        // answer.
        if (waiting_) stream_.socket().close();
    }
    auto executor() { return stream_.get_executor(); }

private:
    void readNext() {
        if (server_->stopping) return;
        // A Beast parser serves one message only, so each request gets a new one.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->limits.maxHead));
        waiting_ = true;
        // One deadline covers both the idle wait for a request and the arrival of its whole head,
        // so a client sending a byte now and then does not extend it.
        stream_.expires_after(server_->limits.headDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        waiting_ = false;
        // Closed by a stopping server after the head came in but before this ran: the request goes
        // unanswered, so it must not be handled either.
        if (!stream_.socket().is_open()) return;
        // Taken once the head is in, so the logged time leaves out the wait for the client.
        start_ = Clock::now();
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            // The parser takes the request line apart once it has it whole: without a target yet, it
            // is the request line that does not end.
            const bool line = parser_->get().target().empty();
            return answerAlone(line ? plain(414, "request line too long\n") : plain(431, "header lines too long\n"));
        }
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
            return;  // gone, idle too long, too slow, or the server stops: closed without an answer
        if (ec) return answerAlone(plain(400, "malformed request\n"));

        const auto& req = parser_->get();
        method_ = std::string(req.method_string());
        if (req.target().size() > server_->limits.maxLine) return answerAlone(plain(414, "request line too long\n"));
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        head_ = method_ == "HEAD";
        Request r;
        r.method = method_;
        const std::string_view target = req.target();
        // Only the first '?' splits: "/a?b=c?d" gives the path "/a" and the query "b=c?d". Without
        // one, find() returns npos and substr() takes the whole target as path.
        const size_t q = target.find('?');
        r.path = std::string(target.substr(0, q));
        if (q != std::string_view::npos) r.rawQuery = std::string(target.substr(q + 1));
        for (const auto& field : req) {
            std::string name(field.name_string());
            // Header names are case-insensitive in HTTP; in lower case, one spelling finds them.
            // tolower() is undefined for negative values, hence the inner cast.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers.emplace(std::move(name), std::string(field.value()));
        }
        r.remoteAddress = address_;
        path_ = r.path;
        queryLength_ = r.rawQuery.size();
        // These requests take no body: one announced is not read, and the connection ends with the
        // answer, so what follows can never be taken for a request of its own.
        if (!parser_->is_done()) {
            // Methods other than GET and HEAD still reach the handler, which sees the request
            // without its body.
            keepAlive_ = false;
            if (method_ == "GET" || method_ == "HEAD") return answer(plain(413, "these requests take no body\n"));
        }
        // The answer comes back on this connection's strand; until it does, the server runs on.
        auto work = asio::prefer(server_->io.get_executor(), asio::execution::outstanding_work.tracked);
        // May be called from another thread: the post brings answer() back to the strand, where
        // the connection's fields are used without a lock. The captured self keeps the connection
        // open until the handler lets go of the reply.
        Reply reply = [self = shared_from_this(), work](Response out) {
            asio::post(self->stream_.get_executor(), [self, out = std::move(out)]() mutable { self->answer(std::move(out)); });
        };
        try {
            server_->handler(r, std::move(reply));
        } catch (const std::exception& e) {
            // The client learns only that it failed; the exception's text goes into the note,
            // which is written to the log.
            Response failed = plain(500, "internal error\n");
            failed.note = std::string("failed: ") + e.what();
            answer(std::move(failed));
        }
    }

    // Answered here, not by the handler: the request could not be read, and the connection ends.
    void answerAlone(Response out) {
        // Method and path are cleared because they may still be those of the previous request on
        // this connection. logLine() then writes "-" in their place and gives no duration.
        keepAlive_ = false;
        method_.clear();
        path_.clear();
        answer(std::move(out));
    }

    void answer(Response out) {
        // The response is a member, not a local, because async_write() uses it until the write has
        // completed.
        response_ = {};
        response_.version(version_);
        response_.result(static_cast<unsigned>(out.status));
        response_.set(http::field::content_type, out.contentType);
        // Set after the content type, so a handler's header of the same name replaces it.
        for (const auto& [name, value] : out.headers) response_.set(name, value);
        const bool keep = keepAlive_ && !server_->stopping;
        response_.keep_alive(keep);
        if (head_) {
            // A HEAD answer states the length the body would have but sends none;
            // prepare_payload() would derive 0 from the empty body.
            response_.content_length(out.body.size());
        } else {
            response_.body() = std::move(out.body);
            response_.prepare_payload();
        }
        note_ = std::move(out.note);
        status_ = out.status;
        // Logged before the write, so a client's next request can never be logged ahead of this one.
        logLine();
        stream_.expires_after(server_->limits.writeDeadline);
        http::async_write(stream_, response_, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
            if (ec || !keep || self->server_->stopping) {
                beast::error_code ignored;
                // Tells the client that nothing more follows. No new operation is started, so the
                // connection is destroyed, and its socket closed, when the last reference goes.
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            // Reset here because the next head may be unreadable, and onHead() would then answer
            // before setting it, leaving out the body as if for a HEAD.
            self->head_ = false;
            self->readNext();
        });
    }

    void logLine() {
        if (!server_->log) return;
        std::string line = nowUtc() + " " + address_ + " " + (method_.empty() ? "-" : printable(method_)) + " ";
        if (!path_.empty()) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.3fms", static_cast<double>(us) / 1000.0);
            // The query appears only as its length, since it can carry a token. 1234 microseconds
            // are written as "1.234ms".
            line += printable(path_) + " query=" + std::to_string(queryLength_) + " " + std::to_string(status_) + " " + ms;
            if (!note_.empty()) line += " " + printable(note_);
        } else {
            line += "- query=- " + std::to_string(status_) + " -";
        }
        server_->writeLog(line + "\n");
    }

    // Not owned: the Impl must outlive the connection, whose destructor still calls leave().
    Impl* server_;
    beast::tcp_stream stream_;
    std::string address_;
    // Kept for the whole connection, not per request: a read may already have brought in bytes of
    // the next request, which the next parser must find here.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::response<http::string_body> response_;
    bool admitted_ = false, waiting_ = false, keepAlive_ = false, head_ = false;
    // Beast's way of writing HTTP/1.1, used when the first request fails before its version is
    // known.
    unsigned version_ = 11;
    // For the request's log line.
    Clock::time_point start_;
    std::string method_, path_, note_;
    size_t queryLength_ = 0;
    int status_ = 0;
};

void HttpServer::Impl::accept() {
    // Each socket gets a strand of its own, so the completion handlers of one connection never run
    // at the same time although several threads run the loop.
    acceptor.async_accept(asio::make_strand(io), [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec || self->stopping) return;
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // This fails when the client has already gone; such connections are counted and logged
        // under "-".
        const auto peer = socket.remote_endpoint(ignored);
        std::string address = ignored ? std::string("-") : peer.address().to_string();
        std::make_shared<Connection>(self, std::move(socket), std::move(address))->start();
        self->accept();
    });
}

void HttpServer::Impl::stopAll() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    // Declared outside the lock on purpose: if one of these is the last reference, its destructor
    // calls leave(), which takes connectionsMutex itself and would deadlock inside the block.
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(connectionsMutex);
        for (const auto& [raw, weak] : open)
            if (auto c = weak.lock()) all.push_back(std::move(c));
    }
    for (auto& c : all) asio::post(c->executor(), [c] { c->stopIfWaiting(); });
}

HttpServer::HttpServer(Handler handler, std::ostream* log, HttpLimits limits)
    : impl_(std::make_unique<Impl>(std::move(handler), log, limits)) {}

// The service is captured by reference and must outlive the server.
HttpServer::HttpServer(Service& service, std::ostream* log, HttpLimits limits)
    : HttpServer([&service](const Request& r, Reply reply) { service.handle(r, std::move(reply)); }, log,
                 limitsFor(service, limits)) {}

// stop() only posts the work and does not wait for it, so run() must have returned before the
// server is destroyed.
HttpServer::~HttpServer() { stop(); }

// Raises limits, never lowers them, so that the longest query the service accepts fits. A maxQuery
// of 100 KiB makes maxLine at least 108 KiB and maxHead at least 124 KiB.
HttpLimits HttpServer::limitsFor(const Service& service, HttpLimits limits) {
    limits.maxLine = std::max(limits.maxLine, service.options().maxQuery + 8 * 1024);
    limits.maxHead = std::max(limits.maxHead, limits.maxLine + 16 * 1024);
    return limits;
}

int HttpServer::bind(const std::string& host, int port) {
    const std::string address = host + ":" + std::to_string(port);
    if (port < 0 || port > 65535) throw std::runtime_error(address + ": not a port");
    beast::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || found.empty()) throw std::runtime_error(address + ": cannot listen there: " + ec.message());
    // Only the first address the name resolves to is listened on.
    const tcp::endpoint endpoint = found.begin()->endpoint();
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port linger. Each step runs only
    // if the one before succeeded, so ec keeps the first error.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(impl_->limits.backlog, ec);
    if (ec) {
        beast::error_code ignored;
        // Closed again so that run() does not take a half-prepared acceptor for a listening one,
        // and bind() can be tried anew.
        acceptor.close(ignored);
        throw std::runtime_error(address + ": cannot listen there: " + ec.message());
    }
    // Asked of the socket, because with port 0 the system picks the port.
    return acceptor.local_endpoint().port();
}

void HttpServer::run() {
    if (!impl_->acceptor.is_open() || impl_->stopping) return;
    // Started before the loop runs: io.run() returns at once when it has no work.
    impl_->accept();
    unsigned threads = impl_->limits.threads;
    // hardware_concurrency() may return 0 when it cannot tell, which becomes 1; 16 cores give 8.
    // The calling thread is one of them, so one fewer is started below.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> more;
    for (unsigned i = 1; i < threads; ++i) more.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& t : more) t.join();
}

void HttpServer::stop() {
    // The exchange lets only the first call through. The flag takes effect at once for requests
    // under way, while the closing is posted to run on a loop thread.
    if (impl_->stopping.exchange(true)) return;
    asio::post(impl_->io, [impl = impl_.get()] { impl->stopAll(); });
}

}  // namespace parlevo::server
