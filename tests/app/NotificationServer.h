#pragma once
// A notification server that records what it is asked, as a desktop's notification daemon would get
// it, announces the capabilities a test gives it, and presses buttons the way a player would: the
// ActionInvoked signal from the name's owner, then NotificationClosed.
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace parlevo::testing {

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString app;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire;
        uint id;
        qint64 atMs;
        // The answer buttons: the labels of the actions other than "default" and "open".
        QStringList answers() const;
    };
    QElapsedTimer clock;
    std::vector<Received> received;
    std::vector<uint> closed;
    QStringList capabilities{QStringLiteral("body")};

    NotificationServer() { clock.start(); }

    // Owns the freedesktop name on the connection; false when that fails.
    bool serve(QDBusConnection& connection);
    // The latest notification for each id still open, in the order they were first shown.
    std::vector<Received> open() const;
    // The newest open notification whose summary is `summary`, if any.
    std::optional<Received> openWith(const QString& summary) const;
    // The player presses the button with that label on the notification (or clicks it: "default").
    // False when the notification has no such action.
    bool press(const Received& notification, const QString& labelOrDefault);

public slots:
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int expire);
    Q_SCRIPTABLE void CloseNotification(uint id) { closed.push_back(id); }
    Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities; }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }

private:
    QDBusConnection* connection_ = nullptr;
    uint nextId_ = 100;
};

}  // namespace parlevo::testing
