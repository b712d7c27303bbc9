#include "services/DBusNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DBusNotifications::DBusNotifications(const platform::Clock& clock, QString iconPath, QDBusConnection bus,
                                     QObject* parent)
    : QObject(parent), clock_(clock), iconPath_(std::move(iconPath)), bus_(QString()) {
    useBus(std::move(bus));
}

void DBusNotifications::useBus(QDBusConnection bus) {
    if (bus_.isConnected() || !bus.isConnected()) return;
    bus_ = std::move(bus);
    loggedUnavailable_ = false;
    // Only the signals of the service that owns the name count, and only for our own notifications.
    bus_.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                 QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                 QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::registerChannel(const platform::NotificationChannel& channel) { channel_ = channel; }

int DBusNotifications::send(const platform::Notification& notification, const std::string& channelId) {
    if (!channel_ || channel_->id != channelId)
        Log::debug("Notification sent on the unregistered channel \"" + channelId + "\"");
    const int id = nextId_++;
    if (notification.fireTime.secondsSince(clock_.now()) <= 0) {
        show(notification);
        return id;
    }
    Planned& p = planned_[id];
    p.notification = notification;
    p.timer = std::make_unique<QTimer>();
    p.timer->setSingleShot(true);
    connect(p.timer.get(), &QTimer::timeout, this, [this, id] { arm(id); });
    arm(id);
    return id;
}

// Shows the planned notification when its time has come, else sleeps until then. A timer that fired
// early (or a wall clock that was set back) only makes it sleep again.
void DBusNotifications::arm(int id) {
    const auto it = planned_.find(id);
    if (it == planned_.end()) return;
    const double left = it->second.notification.fireTime.secondsSince(clock_.now());
    if (left <= 0) {
        const platform::Notification n = std::move(it->second.notification);
        planned_.erase(it);
        show(n);
        return;
    }
    const double ms = std::min(std::ceil(left * 1000), static_cast<double>(INT_MAX));
    it->second.timer->setTimerType(ms > 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    it->second.timer->start(static_cast<int>(ms));
}

void DBusNotifications::show(const platform::Notification& notification) {
    if (!bus_.isConnected()) {
        unavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    // The default action is a click on the notification itself; servers show no button for it.
    call << QStringLiteral("Parlevo") << 0u << iconPath_ << qs(notification.title) << qs(notification.text)
         << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeout), this);
    const uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            unavailable(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            return;
        }
        const uint32_t serverId = reply.value();
        if (generation != generation_)
            close(serverId);  // cancelled while the call was under way
        else
            shown_.push_back(serverId);
    });
}

void DBusNotifications::close(uint32_t serverId) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface),
                                                       QStringLiteral("CloseNotification"));
    call << serverId;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A notification the player already dismissed may be unknown to the server by now.
        if (w->isError()) Log::debug("Closing a notification failed: " + w->error().message().toStdString());
    });
}

void DBusNotifications::onActionInvoked(uint serverId, const QString& action) {
    if (action != QLatin1String("default")) return;
    if (std::find(shown_.begin(), shown_.end(), serverId) == shown_.end()) return;
    emit activated();
}

void DBusNotifications::onNotificationClosed(uint serverId, uint /*reason*/) {
    // Closed by the player or the server: nothing left to close on the next opening.
    shown_.erase(std::remove(shown_.begin(), shown_.end(), serverId), shown_.end());
}

void DBusNotifications::cancelAll() {
    ++generation_;
    planned_.clear();
    for (const uint32_t id : std::exchange(shown_, {})) close(id);
}

void DBusNotifications::unavailable(const QString& why) {
    if (loggedUnavailable_) return;
    loggedUnavailable_ = true;
    Log::warning("Desktop notifications are not shown (" + why.toStdString() + "); the game goes on without them");
}

}  // namespace parlevo::app
