#include "LongLineServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace parlevo::server {
namespace {

// The library answers 414 itself above 8 192 bytes; lines up to this size go to it untouched.
constexpr size_t LibraryLineLimit = 8000;
// The stand-in target a long line is handed on with.
constexpr std::string_view StandIn = "/long-request-line";

int toMilliseconds(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

bool waitFor(socket_t sock, short events, int milliseconds) {
    pollfd p{sock, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, milliseconds);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// The socket as the library reads it, with each request line read here first. Between requests the
// stream is at a line start; a line over the library's limit is replaced by "METHOD /stand-in
// VERSION", its target kept aside. The headers pass through as they are; a request that announces a
// body makes the rest of the connection pass through untouched, since only GET and HEAD are served.
class LineStream final : public httplib::Stream {
public:
    LineStream(socket_t sock, size_t maxLine, int readMs, int writeMs)
        : sock_(sock), maxLine_(maxLine), readMs_(readMs), writeMs_(writeMs) {}

    bool is_readable() const override { return pos_ < out_.size() || !raw_.empty() || waitFor(sock_, POLLIN, readMs_); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeMs_); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ >= out_.size() && !produce()) return -1;
        const size_t n = std::min(size, out_.size() - pos_);
        std::memcpy(ptr, out_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
    }
    socket_t socket() const override { return sock_; }

    // Bytes of a next request already read (a client that sends requests back to back).
    bool hasBuffered() const { return pos_ < out_.size() || !raw_.empty(); }

    // The long target of the request being handled, if its line was long.
    const std::optional<LongLineServer::LongTarget>& longTarget() const { return long_; }

private:
    enum class State { LineStart, Headers, Through };

    // Reads more from the socket into raw_; false at the end or on a time-out.
    bool fill() {
        if (!waitFor(sock_, POLLIN, readMs_)) return false;
        char buf[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            raw_.append(buf, static_cast<size_t>(n));
            return true;
        }
    }

    // Makes the next bytes for the library in out_; false when there are none.
    bool produce() {
        out_.clear();
        pos_ = 0;
        if (raw_.empty() && !fill()) return false;
        switch (state_) {
        case State::LineStart: return requestLine();
        case State::Headers: return headerLine();
        case State::Through:
            out_.swap(raw_);
            return true;
        }
        return false;
    }

    bool requestLine() {
        size_t end;
        while ((end = raw_.find('\n')) == std::string::npos) {
            if (raw_.size() > maxLine_) return skipTooLong();
            if (!fill()) return false;
        }
        std::string line = raw_.substr(0, end + 1);
        raw_.erase(0, end + 1);
        long_.reset();
        if (line.size() > maxLine_) {
            out_ = standIn(line);
            long_ = LongLineServer::LongTarget{{}, true};
        } else if (const size_t first = line.find(' '), last = line.rfind(' ');
                   first == std::string::npos || last <= first) {
            out_ = std::move(line);  // not a request line: the library refuses it
        } else if (const size_t q = line.find('?', first); line.size() > LibraryLineLimit || q < last) {
            // The target stays with us: a long one would be refused, and a query the library would
            // only take apart for nothing. The library gets the path alone, or a stand-in.
            long_ = LongLineServer::LongTarget{line.substr(first + 1, last - first - 1), false};
            out_ = line.size() > LibraryLineLimit ? standIn(line) : line.substr(0, q) + line.substr(last);
        } else {
            out_ = std::move(line);
        }
        state_ = State::Headers;
        return true;
    }

    // A line longer than we take: dropped up to its end, the request goes on as "too long".
    bool skipTooLong() {
        const std::string head = raw_.substr(0, std::min<size_t>(raw_.size(), 16));
        raw_.clear();
        for (;;) {
            if (!fill()) return false;
            const size_t end = raw_.find('\n');
            if (end != std::string::npos) {
                raw_.erase(0, end + 1);
                break;
            }
            raw_.clear();
        }
        const size_t space = head.find(' ');
        out_ = (space == std::string::npos ? std::string("GET") : head.substr(0, space)) + " " +
               std::string(StandIn) + " HTTP/1.1\r\n";
        long_ = LongLineServer::LongTarget{{}, true};
        state_ = State::Headers;
        return true;
    }

    static std::string standIn(const std::string& line) {
        const size_t first = line.find(' '), last = line.rfind(' ');
        const std::string method = first == std::string::npos ? "GET" : line.substr(0, first);
        const std::string version = (last != std::string::npos && last > first) ? line.substr(last + 1) : "HTTP/1.1\r\n";
        return method + " " + std::string(StandIn) + " " + version;
    }

    bool headerLine() {
        size_t end;
        while ((end = raw_.find('\n')) == std::string::npos) {
            // An overlong header line goes to the library as it is, which refuses it.
            if (raw_.size() > maxLine_) {
                out_.swap(raw_);
                state_ = State::Through;
                return true;
            }
            if (!fill()) return false;
        }
        out_ = raw_.substr(0, end + 1);
        raw_.erase(0, end + 1);
        if (out_ == "\r\n" || out_ == "\n") {
            state_ = bodyAnnounced_ ? State::Through : State::LineStart;
        } else {
            std::string lower = out_.substr(0, std::min<size_t>(out_.size(), 20));
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.starts_with("transfer-encoding:")) bodyAnnounced_ = true;
            if (lower.starts_with("content-length:")) {
                const size_t colon = out_.find(':');
                const size_t digit = out_.find_first_not_of(" \t", colon + 1);
                if (digit != std::string::npos && out_[digit] != '0') bodyAnnounced_ = true;
            }
        }
        return true;
    }

    socket_t sock_;
    size_t maxLine_;
    int readMs_, writeMs_;
    State state_ = State::LineStart;
    bool bodyAnnounced_ = false;
    std::string raw_;  // read from the socket, not yet handed on
    std::string out_;  // handed on, from pos_
    size_t pos_ = 0;
    std::optional<LongLineServer::LongTarget> long_;
};

thread_local const LineStream* currentStream = nullptr;

}  // namespace

std::optional<LongLineServer::LongTarget> LongLineServer::currentLongTarget() {
    return currentStream ? currentStream->longTarget() : std::nullopt;
}

void LongLineServer::widenBacklog(int backlog) {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, backlog);
}

bool LongLineServer::process_and_close_socket(socket_t sock) {
    LineStream stream(sock, maxLine_, toMilliseconds(read_timeout_sec_, read_timeout_usec_),
                      toMilliseconds(write_timeout_sec_, write_timeout_usec_));
    currentStream = &stream;
    bool ok = false;
    // Keep-alive: wait for the next request in short slices, so that a stopping server ends the
    // connection at once.
    const auto waitForRequest = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            if (stream.hasBuffered() || waitFor(sock, POLLIN, 50)) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
        }
        return false;
    };
    for (size_t left = keep_alive_max_count_; left > 0 && waitForRequest(); --left) {
        const bool closeAfter = left == 1 || svr_sock_ == INVALID_SOCKET;
        bool closed = false;
        ok = process_request(stream, closeAfter, closed, nullptr);
        if (!ok || closed) break;
    }
    currentStream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace parlevo::server
