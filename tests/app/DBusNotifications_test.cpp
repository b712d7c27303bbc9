#include "services/DBusNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "PrivateBus.h"
#include "platform/Log.h"

namespace {

using parlevo::app::DBusNotifications;
using namespace parlevo::platform;
using parlevo::testing::PrivateBus;

// Records what a notification server is asked, like a desktop's notification daemon would get it.
class RecordingServer : public QObject {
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
    };
    QElapsedTimer clock;
    std::vector<Received> received;
    std::vector<uint> closed;

    RecordingServer() { clock.start(); }

public slots:
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int expire) {
        const uint id = static_cast<uint>(received.size()) + 100;
        received.push_back({app, replaces, icon, summary, body, actions, hints, expire, id, clock.elapsed()});
        return id;
    }
    Q_SCRIPTABLE void CloseNotification(uint id) { closed.push_back(id); }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }
};

// Hears a signal of the test's own, sent after whatever is to be checked: the bus delivers one
// sender's messages in order, so when it is heard, everything sent before it has been handled.
class Probe : public QObject {
    Q_OBJECT
public:
    int heard = 0;
public slots:
    void hear() { ++heard; }
};

class DBusNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.error().empty()) FAIL() << bus.error();
        serverConnection = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(serverConnection->isConnected());
        ASSERT_TRUE(serverConnection->registerObject(QString::fromLatin1(DBusNotifications::Path), &server,
                                                     QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(serverConnection->registerService(QString::fromLatin1(DBusNotifications::Service)));
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
        notifications = std::make_unique<DBusNotifications>(clock, icon, *client);
        notifications->registerChannel({"default_channel", "Default Channel", "For Generic notifications", 3});
        ASSERT_TRUE(client->connect(QString(), QStringLiteral("/probe"), QStringLiteral("org.parlevo.Probe"), QStringLiteral("Heard"),
                                    &probe, SLOT(hear())));
    }

    // Everything `from` sent so far has reached the game: a probe signal sent after it is heard.
    bool roundTrip(QDBusConnection& from) {
        const int before = probe.heard;
        if (!from.send(QDBusMessage::createSignal(QStringLiteral("/probe"), QStringLiteral("org.parlevo.Probe"), QStringLiteral("Heard"))))
            return false;
        return QTest::qWaitFor([&] { return probe.heard > before; }, 3000);
    }

    Notification at(double secondsFromNow, const std::string& text) const {
        return {"Parlevo", text, "app_icon_small", "app_icon_large", clock.now().addSeconds(secondsFromNow)};
    }
    std::vector<QString> bodies() const {
        std::vector<QString> out;
        for (const auto& r : server.received) out.push_back(r.body);
        return out;
    }

    PrivateBus bus;
    RecordingServer server;
    std::unique_ptr<QDBusConnection> serverConnection;
    std::unique_ptr<QDBusConnection> client;
    SystemClock clock;
    const QString icon = QStringLiteral("/opt/parlevo/app_icon_large.png");
    std::unique_ptr<DBusNotifications> notifications;
    Probe probe;
};

TEST_F(DBusNotificationsTest, ADueNotificationIsShownAtOnceWithTitleTextAndIcon) {
    notifications->send(at(-5, "Новых сообщений: 3"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 3000));
    const auto& r = server.received.front();
    EXPECT_EQ(r.app, QStringLiteral("Parlevo"));
    EXPECT_EQ(r.replaces, 0u);
    EXPECT_EQ(r.icon, icon);
    EXPECT_EQ(r.summary, QStringLiteral("Parlevo"));
    EXPECT_EQ(r.body, QStringLiteral("Новых сообщений: 3"));
    // A click on the notification is its default action.
    EXPECT_EQ(r.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть")}));
    EXPECT_TRUE(r.hints.isEmpty());
    EXPECT_EQ(r.expire, -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 1; }, 1000));
}

TEST_F(DBusNotificationsTest, APlannedNotificationIsShownOnlyAtItsTime) {
    const qint64 sentAt = server.clock.elapsed();
    notifications->send(at(0.6, "У вас есть новое сообщение"), "default_channel");
    EXPECT_EQ(notifications->pending(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 3000));
    // Not a moment before its time (the server notes when each call reaches it).
    EXPECT_GE(server.received.front().atMs - sentAt, 590);
    EXPECT_EQ(server.received.front().body, QStringLiteral("У вас есть новое сообщение"));
    EXPECT_EQ(notifications->pending(), 0u);
}

TEST_F(DBusNotificationsTest, CancelAllClosesWhatWasShownAndDropsWhatIsPlanned) {
    notifications->send(at(-1, "shown"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 1; }, 3000));
    notifications->send(at(0.4, "planned"), "default_channel");
    // Still under way when cancelAll comes: its identifier arrives later and is closed then.
    notifications->send(at(-1, "in flight"), "default_channel");
    notifications->cancelAll();
    EXPECT_EQ(notifications->pending(), 0u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 2; }, 3000));
    std::vector<uint> closed = server.closed;
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<uint>{server.received[0].id, server.received[1].id}));
    EXPECT_EQ(notifications->shown(), 0u);

    // Later notifications are shown as usual; one planned after the dropped one's time comes
    // alone, so the dropped one never came.
    notifications->send(at(0.6, "after"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 3; }, 3000));
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("shown"), QStringLiteral("in flight"), QStringLiteral("after")}));
    EXPECT_EQ(server.closed.size(), 2u);
}

// What the notification server (or a stranger on the bus) says about a notification.
QDBusMessage serverSignal(const char* name, uint id, const QVariant& second) {
    QDBusMessage m = QDBusMessage::createSignal(QString::fromLatin1(DBusNotifications::Path),
                                                QString::fromLatin1(DBusNotifications::Interface),
                                                QString::fromLatin1(name));
    m << id << second;
    return m;
}

TEST_F(DBusNotificationsTest, AClickOnOneOfOurNotificationsIsReportedOnlyFromTheServer) {
    int activated = 0;
    QObject::connect(notifications.get(), &DBusNotifications::activated, [&] { ++activated; });
    notifications->send(at(-1, "ours"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 1; }, 3000));
    const uint ours = server.received.front().id;
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    ASSERT_TRUE(stranger.isConnected());

    struct Case {
        const char* what;
        QDBusConnection* from;
        uint id;
        const char* action;
        int expected;
    };
    const Case cases[] = {
        {"another action of ours", serverConnection.get(), ours, "reply", 0},
        {"another program's notification", serverConnection.get(), ours + 50, "default", 0},
        {"a stranger claiming a click", &stranger, ours, "default", 0},
        {"the server's click on ours", serverConnection.get(), ours, "default", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.from->send(serverSignal("ActionInvoked", c.id, QString::fromLatin1(c.action)))) << c.what;
        // A signal that does not count leaves no trace: it was handled once a later one is heard.
        ASSERT_TRUE(roundTrip(*c.from)) << c.what;
        EXPECT_EQ(activated, c.expected) << c.what;
    }

    // Once the server closed it (the player dismissed it), a late click no longer counts.
    ASSERT_TRUE(serverConnection->send(serverSignal("NotificationClosed", ours, 2u)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 0; }, 3000));
    ASSERT_TRUE(serverConnection->send(serverSignal("ActionInvoked", ours, QStringLiteral("default"))));
    ASSERT_TRUE(roundTrip(*serverConnection));
    EXPECT_EQ(activated, 1);
}

TEST_F(DBusNotificationsTest, WithoutANotificationServiceTheGameGoesOnAndLogsOnce) {
    ASSERT_TRUE(serverConnection->unregisterService(QString::fromLatin1(DBusNotifications::Service)));
    LogCapture log;
    notifications->send(at(-1, "one"), "default_channel");
    notifications->send(at(-1, "two"), "default_channel");
    notifications->send(at(0.1, "three"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->pending() == 0 && !log.lines().empty(); }, 3000));
    // The bus's answers to all three calls come before its answer to a later call of ours.
    client->interface()->isServiceRegistered(QStringLiteral("org.parlevo.Nobody"));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("notifications")) << log.lines().front();
    EXPECT_TRUE(server.received.empty());
    notifications->cancelAll();
}

TEST(DBusNotificationsNoBus, WithoutASessionBusTheGameGoesOnAndLogsOnce) {
    SystemClock clock;
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/parlevo-bus"),
                                                            QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    LogCapture log;
    {
        DBusNotifications n(clock, QStringLiteral("/icon.png"), nowhere);
        n.registerChannel({"default_channel", "Default Channel", "For Generic notifications", 3});
        EXPECT_EQ(n.send({"Parlevo", "one", "", "", clock.now()}, "default_channel"), 1);
        EXPECT_EQ(n.send({"Parlevo", "two", "", "", clock.now()}, "default_channel"), 2);
        n.send({"Parlevo", "later", "", "", clock.now().addSeconds(0.05)}, "default_channel");
        // The later one was tried too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return n.pending() == 0; }, 3000));
        n.cancelAll();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("no session bus"));
}

}  // namespace

#include "DBusNotifications_test.moc"
