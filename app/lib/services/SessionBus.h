#pragma once
// The session bus, reached off the main thread. Qt connects to the bus in a thread of its own that
// waits, with no time-out, for a bus that accepts and never answers; every caller of
// QDBusConnection::sessionBus() (the game's own, the tray's) then waits with it, and the program's
// exit waits for that thread. So a thread of ours first asks the bus to authenticate and to say
// hello, within a deadline; only a bus that answered is handed to Qt. One that did not is replaced,
// for this process, by an address that fails at once, so that Qt's own users give up as on a
// desktop without a bus. The window never waits for any of this.
#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace parlevo::app {

class SessionBus final : public QObject {
    Q_OBJECT
public:
    // Starts finding out at once; the answer comes in ready() on this object's thread.
    explicit SessionBus(std::chrono::milliseconds deadline = std::chrono::seconds(5), QObject* parent = nullptr);
    // Stops a probe still waiting for the bus; returns at once unless Qt is connecting to a bus
    // that has answered.
    ~SessionBus() override;
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Whether ready() came.
    bool known() const { return known_; }
    // The connected session bus once known and usable; a connection that is not connected else.
    QDBusConnection connection() const { return connection_; }
    // Waits for the answer without running the event loop (for a start that has no window to keep
    // alive) and delivers ready() before it returns; at most the deadline, or Qt's own time-out of
    // a bus call when the bus answered the probe.
    void waitUntilKnown();

    // Whether the bus at this address answers authentication and its first call within the deadline:
    // the first of its sockets that takes the connection decides, as in libdbus. None when an
    // address before it is of a kind the probe cannot reach (only unix:path and unix:abstract are
    // tried); `stopFd`, when readable, ends the wait early with false.
    static std::optional<bool> answers(const std::string& address, std::chrono::milliseconds deadline, int stopFd = -1);

signals:
    // The bus is known: connected when usable, else not.
    void ready(bool usable);

private:
    void deliver();

    struct Probe;
    std::shared_ptr<Probe> probe_;
    bool known_ = false;
    QDBusConnection connection_;
};

}  // namespace parlevo::app
