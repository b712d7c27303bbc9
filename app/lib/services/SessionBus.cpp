#include "services/SessionBus.h"

#include <QMetaObject>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;
using Clock = std::chrono::steady_clock;

namespace {

// Where Qt's users of the session bus are sent once it did not answer: connecting fails at once.
constexpr const char* NoBus = "unix:path=/dev/null/no-session-bus";

// The address libdbus would use: the variable, else the user's bus in the runtime folder.
std::string sessionAddress() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        const std::string path = std::string(run) + "/bus";
        if (::access(path.c_str(), F_OK) == 0) return "unix:path=" + path;
    }
    return {};
}

// A value of a bus address, with its %XX escapes undone.
std::string unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string hex(v.substr(i + 1, 2));
            char* end = nullptr;
            const long c = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(c));
                i += 2;
                continue;
            }
        }
        out.push_back(v[i]);
    }
    return out;
}

std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t at = s.find(by, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// The bus's own first call, Hello, as a little-endian message without a body.
std::string helloMessage() {
    std::string m;
    const auto pad = [&m](size_t to) {
        while (m.size() % to != 0) m.push_back('\0');
    };
    const auto u32 = [&](uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    m += "l\x01";  // little-endian, a method call
    m.push_back('\0');  // no flags
    m.push_back('\x01');  // protocol version
    u32(0);  // body length
    u32(1);  // serial
    u32(0);  // length of the header fields, set below
    const size_t fieldsStart = m.size();
    const auto field = [&](char code, char type, std::string_view value) {
        pad(8);
        m.push_back(code);
        m.push_back('\x01');  // a signature of one type
        m.push_back(type);
        m.push_back('\0');
        u32(static_cast<uint32_t>(value.size()));
        m += value;
        m.push_back('\0');
    };
    field('\x01', 'o', "/org/freedesktop/DBus");
    field('\x06', 's', "org.freedesktop.DBus");
    field('\x02', 's', "org.freedesktop.DBus");
    field('\x03', 's', "Hello");
    const auto length = static_cast<uint32_t>(m.size() - fieldsStart);
    for (int i = 0; i < 4; ++i) m[12 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    pad(8);
    return m;
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits until `fd` is ready for `events`; false on the deadline or the stop.
bool waitFor(int fd, short events, Clock::time_point end, int stopFd) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(p, stopFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (stopFd >= 0 && p[1].revents != 0) return false;
        if (p[0].revents != 0) return true;
    }
}

bool sendAll(int fd, std::string_view data, Clock::time_point end, int stopFd) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, end, stopFd)) continue;
        return false;
    }
    return true;
}

// Reads until `enough` says so; false when the bus closes, fails or keeps silent.
template <class Enough>
bool receive(int fd, std::string& got, Clock::time_point end, int stopFd, Enough enough) {
    while (!enough(got)) {
        if (!waitFor(fd, POLLIN, end, stopFd)) return false;
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        got.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

enum class Reply { Unreachable, Answered, Silent };

// libdbus takes the first address it can connect to, and waits on it whatever follows.
Reply unixBusAnswers(const std::string& path, bool abstract, Clock::time_point end, int stopFd) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof where.sun_path) return Reply::Unreachable;
    std::memcpy(where.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return Reply::Unreachable;
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        // A full backlog: the bus takes no one now.
        if (errno == EAGAIN) return Reply::Silent;
        if (errno != EINPROGRESS) return Reply::Unreachable;
        if (!waitFor(s.get(), POLLOUT, end, stopFd)) return Reply::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Reply::Unreachable;
    }
    std::string uid;
    for (const char c : std::to_string(::getuid())) {
        static constexpr char digits[] = "0123456789abcdef";
        uid.push_back(digits[(static_cast<unsigned char>(c) >> 4) & 0xf]);
        uid.push_back(digits[static_cast<unsigned char>(c) & 0xf]);
    }
    if (!sendAll(s.get(), std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", end, stopFd)) return Reply::Silent;
    std::string line;
    if (!receive(s.get(), line, end, stopFd, [](const std::string& g) { return g.find("\r\n") != std::string::npos; }))
        return Reply::Silent;
    // A bus that refuses this way of signing in has answered all the same: libdbus tries others.
    if (!line.starts_with("OK ")) return Reply::Answered;
    if (!sendAll(s.get(), "BEGIN\r\n" + helloMessage(), end, stopFd)) return Reply::Silent;
    std::string reply;
    // The fixed part of a message header: the bus has answered the call.
    return receive(s.get(), reply, end, stopFd, [](const std::string& g) { return g.size() >= 16; }) ? Reply::Answered
                                                                                                     : Reply::Silent;
}

}  // namespace

std::optional<bool> SessionBus::answers(const std::string& address, std::chrono::milliseconds deadline, int stopFd) {
    const auto end = Clock::now() + deadline;
    for (const std::string_view entry : split(address, ';')) {
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        // What libdbus would make of it is not known here.
        if (entry.substr(0, colon) != "unix") return std::nullopt;
        std::optional<std::pair<std::string, bool>> socket;
        for (const std::string_view pair : split(entry.substr(colon + 1), ',')) {
            if (pair.starts_with("path=")) socket.emplace(unescape(pair.substr(5)), false);
            if (pair.starts_with("abstract=")) socket.emplace(unescape(pair.substr(9)), true);
        }
        if (!socket) return std::nullopt;
        const Reply reply = unixBusAnswers(socket->first, socket->second, end, stopFd);
        if (reply != Reply::Unreachable) return reply == Reply::Answered;
    }
    // No bus anywhere: libdbus fails at once too.
    return false;
}

struct SessionBus::Probe {
    std::thread thread;
    int stopFd = -1;
    std::mutex mutex;
    SessionBus* owner = nullptr;  // cleared when the owner goes
    bool done = false;
    bool connecting = false;  // inside Qt's connection, which the probe cannot stop
    bool silent = false;      // the bus was reached and did not answer
    QDBusConnection connection{QString()};
};

SessionBus::SessionBus(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), probe_(std::make_shared<Probe>()), connection_(QString()) {
    probe_->owner = this;
    probe_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    probe_->thread = std::thread([probe = probe_, deadline, address = sessionAddress()] {
        const std::optional<bool> answered =
            address.empty() ? std::nullopt : answers(address, deadline, probe->stopFd);
        const bool silent = answered.has_value() && !*answered;
        QDBusConnection connection{QString()};
        if (!silent) {
            {
                const std::lock_guard<std::mutex> lock(probe->mutex);
                if (!probe->owner) return;
                probe->connecting = true;
            }
            connection = QDBusConnection::sessionBus();
        }
        const std::lock_guard<std::mutex> lock(probe->mutex);
        probe->done = true;
        probe->connecting = false;
        probe->silent = silent;
        probe->connection = connection;
        if (probe->owner) QMetaObject::invokeMethod(probe->owner, &SessionBus::deliver, Qt::QueuedConnection);
    });
}

SessionBus::~SessionBus() {
    bool detach = false;
    {
        const std::lock_guard<std::mutex> lock(probe_->mutex);
        probe_->owner = nullptr;
        detach = probe_->connecting;
    }
    if (probe_->stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(probe_->stopFd, &one, sizeof one);
    }
    if (!probe_->thread.joinable()) return;
    // Qt's connection to a bus that answered the probe ends by Qt's own time-out; nobody waits for it.
    if (detach)
        probe_->thread.detach();
    else
        probe_->thread.join();
    // The thread may still read the descriptor while it is detached: it is closed with the probe.
    if (!detach && probe_->stopFd >= 0) ::close(probe_->stopFd);
}

void SessionBus::waitUntilKnown() {
    if (known_) return;
    if (probe_->thread.joinable()) probe_->thread.join();
    deliver();
}

void SessionBus::deliver() {
    if (known_) return;
    bool silent = false;
    {
        const std::lock_guard<std::mutex> lock(probe_->mutex);
        if (!probe_->done) return;
        connection_ = probe_->connection;
        silent = probe_->silent;
    }
    known_ = true;
    if (silent) {
        Log::warning("The session bus cannot be reached or does not answer: no desktop notifications, no tray icon "
                     "over the bus, and a second start on this data folder does not bring this window back");
        qputenv("DBUS_SESSION_BUS_ADDRESS", NoBus);
    } else if (!connection_.isConnected()) {
        Log::info("There is no session bus: no desktop notifications");
    }
    emit ready(connection_.isConnected());
}

}  // namespace parlevo::app
