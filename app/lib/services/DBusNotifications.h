#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus. The calls are
// asynchronous; a notification planned for later is shown at its time while the process lives.
// Without a bus or a notification service the game plays on; that is logged once. A click on one of
// the game's notifications (its default action) is reported by activated().
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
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

    void registerChannel(const platform::NotificationChannel& channel) override;
    int send(const platform::Notification& notification, const std::string& channelId) override;
    void cancelAll() override;

    const std::optional<platform::NotificationChannel>& channel() const { return channel_; }
    // Planned and not yet shown.
    size_t pending() const { return planned_.size(); }
    // Shown (the server answered with an identifier) and not closed since.
    size_t shown() const { return shown_.size(); }

signals:
    // The player clicked one of the notifications shown and not closed since.
    void activated();

private slots:
    void onActionInvoked(uint serverId, const QString& action);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Planned {
        platform::Notification notification;
        std::unique_ptr<QTimer> timer;
    };
    void arm(int id);
    void show(const platform::Notification& notification);
    void close(uint32_t serverId);
    void unavailable(const QString& why);

    const platform::Clock& clock_;
    QString iconPath_;
    QDBusConnection bus_;
    std::optional<platform::NotificationChannel> channel_;
    int nextId_ = 1;
    std::map<int, Planned> planned_;
    std::vector<uint32_t> shown_;
    // Bumped by cancelAll: an answer to a call made before it closes its notification at once.
    uint64_t generation_ = 0;
    bool loggedUnavailable_ = false;
};

}  // namespace parlevo::app
