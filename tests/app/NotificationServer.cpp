/*
 * Answers notification calls over D-Bus and keeps a log of them. Notify appends to received,
 * CloseNotification and press append to closed, and nothing here is taken out of either; open()
 * works out from the two lists what is still on screen. serve() has to succeed before a client can
 * reach the object by its name, and press() sends its signals back over the connection given
 * there.
 */
#include "NotificationServer.h"

#include <QDBusMessage>

#include <algorithm>

namespace parlevo::testing {

namespace {
constexpr const char* Path = "/org/freedesktop/Notifications";
constexpr const char* Interface = "org.freedesktop.Notifications";

QDBusMessage signal(const char* name) {
    return QDBusMessage::createSignal(QString::fromLatin1(Path), QString::fromLatin1(Interface), QString::fromLatin1(name));
}
}  // namespace

// The actions are a flat list of key and label pairs, and a last key without a label is skipped.
// {"default", "", "yes", "Ja"} gives {"Ja"}.
QStringList NotificationServer::Received::answers() const {
    QStringList out;
    for (qsizetype i = 0; i + 1 < actions.size(); i += 2)
        if (actions[i] != QLatin1String("default") && actions[i] != QLatin1String("open")) out << actions[i + 1];
    return out;
}

bool NotificationServer::serve(QDBusConnection& connection) {
    // Held as a pointer, so the connection must outlive later presses.
    connection_ = &connection;
    // The object goes up before the name, so a client that sees the name appear finds something
    // behind it.
    return connection.registerObject(QString::fromLatin1(Path), this, QDBusConnection::ExportScriptableSlots) &&
           connection.registerService(QString::fromLatin1(Interface));
}

uint NotificationServer::Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                                const QString& body, const QStringList& actions, const QVariantMap& hints,
                                int expire) {
    // As notification daemons do: replacing an open notification keeps its id; anything else is new.
    const bool stillOpen = replaces != 0 && std::find(closed.begin(), closed.end(), replaces) == closed.end() &&
                           std::any_of(received.begin(), received.end(), [replaces](const Received& r) { return r.id == replaces; });
    // Ids start at 100: a notification replacing 100 stays 100 while that is open, but gets the
    // next new id once 100 has been closed.
    const uint id = stillOpen ? replaces : nextId_++;
    received.push_back({app, replaces, icon, summary, body, actions, hints, expire, id, clock.elapsed()});
    return id;
}

std::vector<NotificationServer::Received> NotificationServer::open() const {
    std::vector<Received> out;
    for (const Received& r : received) {
        if (std::find(closed.begin(), closed.end(), r.id) != closed.end()) continue;
        const auto same = std::find_if(out.begin(), out.end(), [&r](const Received& o) { return o.id == r.id; });
        // Received 100, 101, then 100 again gives the newer 100 first and 101 after it.
        if (same == out.end())
            out.push_back(r);
        else
            *same = r;
    }
    return out;
}

std::optional<NotificationServer::Received> NotificationServer::openWith(const QString& summary) const {
    std::optional<Received> found;
    for (const Received& r : open())
        if (r.summary == summary) found = r;
    return found;
}

bool NotificationServer::press(const Received& notification, const QString& labelOrDefault) {
    QString key;
    if (labelOrDefault == QLatin1String("default")) {
        key = labelOrDefault;
    } else {
        for (qsizetype i = 0; i + 1 < notification.actions.size(); i += 2)
            if (notification.actions[i + 1] == labelOrDefault && notification.actions[i] != QLatin1String("default"))
                key = notification.actions[i];
    }
    // An empty key means that no label matched; leaving here keeps closed untouched.
    if (key.isEmpty() || !notification.actions.contains(key) || !connection_) return false;
    QDBusMessage invoked = signal("ActionInvoked");
    invoked << notification.id << key;
    // A server takes down a notification whose button was pressed (reason 2: dismissed by the user).
    QDBusMessage gone = signal("NotificationClosed");
    gone << notification.id << 2u;
    // Noted before sending, so open() drops it even if a send fails.
    closed.push_back(notification.id);
    return connection_->send(invoked) && connection_->send(gone);
}

}  // namespace parlevo::testing
