/*
 * Sends notifications to the desktop's notification service without blocking: a call goes out and
 * a watcher picks up the reply. Plain ones go through send(), which may hold them on a timer, and
 * then show(). Messages go through showMessage(), wait until the server's capabilities are known
 * and reach notify(), with one slot per dialog so that a newer message replaces the older.
 * generation_ ties replies to the state they were asked in: cancelAll() and onOwnerChanged() raise
 * it, and a reply from an earlier generation is not recorded.
 */
#include "services/DBusNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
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

// bus_ starts unconnected, so that useBus() does the whole setup, here or later when a working bus
// turns up.
DBusNotifications::DBusNotifications(const platform::Clock& clock, QString iconPath, QDBusConnection bus,
                                     QObject* parent)
    : QObject(parent), clock_(clock), iconPath_(std::move(iconPath)), bus_(QString()) {
    useBus(std::move(bus));
}

void DBusNotifications::useBus(QDBusConnection bus) {
    // A working connection is not swapped and a dead one not taken, so the signals below are
    // connected once for each bus adopted.
    if (bus_.isConnected() || !bus.isConnected()) return;
    bus_ = std::move(bus);
    // A failure on the new bus deserves a warning of its own.
    loggedUnavailable_ = false;
    // Only the signals of the service that owns the name count, and only for our own notifications.
    bus_.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                 QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                 QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    // Another server knows nothing of the notifications of the last one, and may do other things.
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(Service), bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusNotifications::onOwnerChanged);
}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::registerChannel(const platform::NotificationChannel& channel) { channel_ = channel; }

// A channel that does not match is only logged; the notification still goes out. The id returned
// is the game's own count, not the server's, which arrives later in the reply to show().
int DBusNotifications::send(const platform::Notification& notification, const std::string& channelId) {
    if (!channel_ || channel_->id != channelId)
        Log::debug("Notification sent on the unregistered channel \"" + channelId + "\"");
    const int id = nextId_++;
    // What is due or overdue goes out at once and never enters planned_.
    if (notification.fireTime.secondsSince(clock_.now()) <= 0) {
        show(notification);
        return id;
    }
    Planned& p = planned_[id];
    p.notification = notification;
    p.timer = std::make_unique<QTimer>();
    p.timer->setSingleShot(true);
    // The entry owns its timer, so erasing the entry also stops the timer. The callback carries
    // the id and lets arm() look the entry up again.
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
        // Moved out first, since erase destroys the entry it lives in.
        const platform::Notification n = std::move(it->second.notification);
        planned_.erase(it);
        show(n);
        return;
    }
    // Rounded up so as not to wake just short of the time: 1.2345 s becomes 1235 ms. The cap of
    // INT_MAX ms is about 24.8 days; a longer wait wakes then, and arm() sleeps for the rest.
    const double ms = std::min(std::ceil(left * 1000), static_cast<double>(INT_MAX));
    // A coarse timer may fire up to 5 percent early. arm() then sleeps for what is left, precisely
    // once that is 2000 ms or less.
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
    // Compared again in the reply. If cancelAll() ran in between, the server's id was not yet in
    // shown_ for it to close, so the reply has to do it.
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

// Sends the request and only logs a failure; taking the id out of shown_, messageIds_ and slots_
// is left to the callers.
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

// Tells the notifications apart by where the id is kept: messageIds_ for messages, shown_ for
// plain ones. The signal also arrives for other programs' notifications, so an id found in neither
// is ignored.
void DBusNotifications::onActionInvoked(uint serverId, const QString& action) {
    if (const auto it = messageIds_.find(serverId); it != messageIds_.end()) {
        // Copied, because the entry is erased below before the dialog is last used.
        const int32_t dialog = it->second.dialog;
        if (action == QLatin1String("default") || action == QLatin1String("open")) {
            // The game knows which dialog to open before the window comes back.
            if (onOpen) onOpen(dialog);
            emit activated();
            return;
        }
        bool ok = false;
        // Skips the 7 characters of the prefix, so answer-2 gives index 2. A key without a number
        // leaves ok false and is dropped, as is an index past the stored answers.
        const size_t index = action.startsWith(QLatin1String("answer-")) ? action.mid(7).toULong(&ok) : 0;
        if (!ok || index >= it->second.answers.size()) return;
        const std::string answer = it->second.answers[index];
        // One press, one answer: the server closes a notification whose action was invoked, and a
        // repeated signal finds nothing.
        close(serverId);
        forgetMessage(serverId);
        if (onAnswer) onAnswer(dialog, answer);
        emit answered();
        return;
    }
    if (action != QLatin1String("default")) return;
    if (std::find(shown_.begin(), shown_.end(), serverId) == shown_.end()) return;
    emit activated();
}

void DBusNotifications::onNotificationClosed(uint serverId, uint /*reason*/) {
    // Closed by the player or the server: nothing left to close on the next opening.
    shown_.erase(std::remove(shown_.begin(), shown_.end(), serverId), shown_.end());
    forgetMessage(serverId);
}

// Resets the slot's id to 0, so the dialog's next message opens a new notification instead of
// replacing one that is gone. The slot itself stays, as it may have a call in flight or a message
// waiting.
void DBusNotifications::forgetMessage(uint32_t serverId) {
    messageIds_.erase(serverId);
    for (auto& [dialog, slot] : slots_)
        if (slot.serverId == serverId) slot.serverId = 0;
}

// Forgets what was tied to the old server, its capabilities included, and closes nothing, as the
// old ids mean nothing to the next one. planned_ is kept, so timed notifications still go out.
void DBusNotifications::onOwnerChanged() {
    ++generation_;
    actions_.reset();
    askingCapabilities_ = false;
    awaitingCapabilities_.clear();
    shown_.clear();
    slots_.clear();
    messageIds_.clear();
}

void DBusNotifications::cancelAll() {
    // Calls under way cannot be recalled; the new generation makes their replies in show() and
    // notify() close what they brought up.
    ++generation_;
    // Destroys the timers too, so nothing planned fires later.
    planned_.clear();
    for (const uint32_t id : std::exchange(shown_, {})) close(id);
    for (const auto& [id, shown] : std::exchange(messageIds_, {})) close(id);
    slots_.clear();
    // What waited for the server's capabilities is cancelled too; the next message asks again.
    askingCapabilities_ = false;
    awaitingCapabilities_.clear();
}

// Runs the callback at once when the capabilities are known, else queues it behind a single
// GetCapabilities call. After an error actions_ stays unset, so the next message asks again.
void DBusNotifications::withCapabilities(std::function<void()> then) {
    if (actions_) {
        then();
        return;
    }
    awaitingCapabilities_.push_back(std::move(then));
    if (askingCapabilities_) return;
    askingCapabilities_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                             QString::fromLatin1(Interface),
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeout), this);
    const uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Cancelled or another server since: that one asks again.
        if (generation != generation_) return;
        askingCapabilities_ = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            unavailable(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            awaitingCapabilities_.clear();
            return;
        }
        // Set before the queue runs, because the queued notify() calls read it to decide on
        // buttons.
        actions_ = reply.value().contains(QStringLiteral("actions"));
        for (auto& f : std::exchange(awaitingCapabilities_, {})) f();
    });
}

void DBusNotifications::showMessage(const platform::MessageNotification& notification) {
    if (!bus_.isConnected()) {
        unavailable(QStringLiteral("no session bus"));
        return;
    }
    const uint64_t generation = generation_;
    withCapabilities([this, notification, generation] {
        if (generation != generation_) return;
        // A separate message has no slot; the 0 asks the server for a new notification that
        // replaces none.
        if (notification.separate) {
            notify(notification, 0);
            return;
        }
        Slot& slot = slots_[notification.dialog];
        // A new message overrides a closeMessage() that was still waiting for the reply.
        slot.closeWhenShown = false;
        // Until the reply comes, the id to replace is unknown. Only the newest message waits: with
        // A in flight, B and then C leave just C to be sent when A's reply arrives.
        if (slot.inFlight) {
            slot.waiting = notification;
            return;
        }
        notify(notification, slot.serverId);
    });
}

// Works on the dialog's slot alone; separate messages have none and are not touched.
void DBusNotifications::closeMessage(int32_t dialog) {
    const auto it = slots_.find(dialog);
    if (it == slots_.end()) return;
    Slot& slot = it->second;
    slot.waiting.reset();
    if (slot.inFlight) {
        // There is no server id to close yet, so the reply handler in notify() does it.
        slot.closeWhenShown = true;
        return;
    }
    // An id of 0 here means the notification was closed already, and only the slot is left to
    // drop.
    if (slot.serverId != 0) {
        close(slot.serverId);
        messageIds_.erase(slot.serverId);
    }
    slots_.erase(it);
}

void DBusNotifications::notify(const platform::MessageNotification& n, uint32_t replaces) {
    QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};
    std::vector<std::string> answers;
    // An actions_ that is not set counts as a server without buttons.
    if (actions_.value_or(false) && !n.answers.empty()) {
        // The answers that do not fit wait behind "Открыть", in the conversation.
        const size_t fit = n.answers.size() <= MaxButtons ? n.answers.size() : MaxButtons - 1;
        // When the answers do not all fit, one place goes to the extra button: were MaxButtons 3,
        // five answers would show two of them and Открыть.
        answers.assign(n.answers.begin(), n.answers.begin() + static_cast<std::ptrdiff_t>(fit));
        // The number in the key is the position in the stored answers, by which onActionInvoked()
        // finds the text again.
        for (size_t i = 0; i < fit; ++i) actions << QStringLiteral("answer-%1").arg(i) << qs(n.answers[i]);
        if (fit < n.answers.size()) actions << QStringLiteral("open") << QStringLiteral("Открыть");
    }
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral(PARLEVO_APP_ID)},
                      {QStringLiteral("category"), QStringLiteral("im.received")},
                      {QStringLiteral("suppress-sound"), n.silent}};
    if (!n.image.empty()) hints.insert(QStringLiteral("image-path"), qs(n.image));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    call << QStringLiteral("Parlevo") << replaces << iconPath_ << qs(n.summary) << qs(n.body) << actions << hints
         << -1;
    // From here until the reply, showMessage() parks newer messages in the slot and closeMessage()
    // only leaves a mark.
    if (!n.separate) slots_[n.dialog].inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeout), this);
    const uint64_t generation = generation_;
    const int32_t dialog = n.dialog;
    const bool separate = n.separate;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, dialog, separate, answers, replaces](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    unavailable(reply.error().name() + QStringLiteral(": ") + reply.error().message());
                    // A stale reply must leave the slot alone, as it may belong to a message of
                    // the new generation.
                    if (generation == generation_ && !separate) slots_.erase(dialog);
                    return;
                }
                const uint32_t serverId = reply.value();
                if (generation != generation_) {
                    close(serverId);  // cancelled while the call was under way
                    return;
                }
                if (separate) {
                    messageIds_[serverId] = Shown{dialog, {}};
                    return;
                }
                Slot& slot = slots_[dialog];
                slot.inFlight = false;
                // A server normally returns the id it was told to replace; with a different one
                // the old entry would linger.
                if (replaces != 0 && replaces != serverId) messageIds_.erase(replaces);
                // closeMessage() emptied the waiting message when it set this, and a later
                // showMessage() clears the mark, so no message is lost with the slot.
                if (slot.closeWhenShown) {
                    close(serverId);
                    messageIds_.erase(serverId);
                    slots_.erase(dialog);
                    return;
                }
                slot.serverId = serverId;
                // Under a reused id this overwrites the older message's answers, so a press is
                // matched with the buttons now on show.
                messageIds_[serverId] = Shown{dialog, answers};
                if (slot.waiting) {
                    const platform::MessageNotification next = std::move(*slot.waiting);
                    // Emptied before notify() puts the slot in flight again; otherwise the next
                    // reply would send the same message once more.
                    slot.waiting.reset();
                    notify(next, serverId);
                }
            });
}

// Warns once until useBus() adopts another bus; otherwise each failed notification would add a
// line to the log.
void DBusNotifications::unavailable(const QString& why) {
    if (loggedUnavailable_) return;
    loggedUnavailable_ = true;
    Log::warning("Desktop notifications are not shown (" + why.toStdString() + "); the game goes on without them");
}

}  // namespace parlevo::app
