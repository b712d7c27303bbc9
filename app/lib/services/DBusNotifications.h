#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus. The calls are
// asynchronous; a notification planned for later is shown at its time while the process lives.
// Without a bus or a notification service the game plays on; that is logged once. A click on one of
// the game's notifications (its default action) is reported by activated().
//
// A dialog's message notification takes the place of the one it had (replaces_id); while one is on
// its way the newest content waits, so nothing is shown twice. Where the server announces the
// `actions` capability, the offered answers are its buttons (at most MaxButtons; beyond that the
// first ones and "Открыть"), and a press is handed to the game through onAnswer. Only the signals of
// the name's owner about our own notifications count.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Services.h"

namespace parlevo::app {

class DBusNotifications final : public QObject, public platform::Notifications {
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.Notifications";
    static constexpr const char* Path = "/org/freedesktop/Notifications";
    static constexpr const char* Interface = "org.freedesktop.Notifications";

    // iconPath: the absolute path of the application icon shown with every notification. Without a
    // bus nothing is shown until useBus() gives one.
    DBusNotifications(const platform::Clock& clock, QString iconPath, QDBusConnection bus = QDBusConnection(QString()),
                      QObject* parent = nullptr);
    // The bus to show notifications on from now on; once only.
    void useBus(QDBusConnection bus);
    // How long a call waits for the notification service.
    static constexpr int CallTimeout = 10000;  // ms
    ~DBusNotifications() override;

    // The buttons a notification carries at most: what the common desktops show.
    static constexpr size_t MaxButtons = 3;

    void registerChannel(const platform::NotificationChannel& channel) override;
    int send(const platform::Notification& notification, const std::string& channelId) override;
    void cancelAll() override;
    void showMessage(const platform::MessageNotification& notification) override;
    void closeMessage(int32_t dialog) override;

    const std::optional<platform::NotificationChannel>& channel() const { return channel_; }
    // Planned and not yet shown.
    size_t pending() const { return planned_.size(); }
    // Shown (the server answered with an identifier) and not closed since.
    size_t shown() const { return shown_.size(); }

    // Message notifications on screen (the server answered and has not closed them).
    size_t messagesShown() const { return messageIds_.size(); }

signals:
    // The player clicked one of the notifications shown and not closed since.
    void activated();
    // An answer was handed to the game through onAnswer.
    void answered();

private slots:
    void onActionInvoked(uint serverId, const QString& action);
    void onNotificationClosed(uint serverId, uint reason);
    void onOwnerChanged();

private:
    struct Planned {
        platform::Notification notification;
        std::unique_ptr<QTimer> timer;
    };
    void arm(int id);
    void show(const platform::Notification& notification);
    void close(uint32_t serverId);
    void unavailable(const QString& why);
    // What the server can do, asked once per owner of the name; `then` runs when it is known.
    void withCapabilities(std::function<void()> then);
    void notify(const platform::MessageNotification& notification, uint32_t replaces);
    void forgetMessage(uint32_t serverId);

    // A dialog's own notification: the server's id of what is shown, and the newest content while a
    // call is on its way.
    struct Slot {
        uint32_t serverId = 0;
        bool inFlight = false;
        bool closeWhenShown = false;
        std::optional<platform::MessageNotification> waiting;
    };
    struct Shown {
        int32_t dialog = 0;
        // Behind the actions "answer-0", "answer-1", ...
        std::vector<std::string> answers;
    };

    const platform::Clock& clock_;
    QString iconPath_;
    QDBusConnection bus_;
    std::optional<platform::NotificationChannel> channel_;
    int nextId_ = 1;
    std::map<int, Planned> planned_;
    std::vector<uint32_t> shown_;
    std::map<int32_t, Slot> slots_;
    std::map<uint32_t, Shown> messageIds_;
    std::optional<bool> actions_;
    bool askingCapabilities_ = false;
    std::vector<std::function<void()>> awaitingCapabilities_;
    // Bumped by cancelAll: an answer to a call made before it closes its notification at once.
    uint64_t generation_ = 0;
    bool loggedUnavailable_ = false;
};

}  // namespace parlevo::app
