/*
 * Runs DBusNotifications against a recording notification server on a private bus, and once with
 * no bus at all, and checks what goes out and what is accepted back. Calls travel from the
 * notifications object through the client connection into server.received; signals come back from
 * the server's connection, or a stranger's, and show up in shown(), counters and callbacks.
 * Nothing arrives until the event loop runs, so tests wait with qWaitFor for what must happen. For
 * what must not happen they first pass a fence, serverHeardAll or roundTrip, so that silence means
 * refusal and not delay. The later tests cover one replaceable notification per dialog, with
 * answer buttons.
 */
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
#include "NotificationServer.h"
#include "PrivateBus.h"
#include "platform/Log.h"

namespace {

using parlevo::app::DBusNotifications;
using namespace parlevo::platform;
using parlevo::testing::PrivateBus;

using RecordingServer = parlevo::testing::NotificationServer;

// Hears a signal of the test's own, sent after whatever is to be checked: the bus delivers one
// sender's messages in order, so when it is heard, everything sent before it has been handled.
class Probe : public QObject {
    Q_OBJECT
public:
    // Never reset: roundTrip compares it with the value from before its own signal, so earlier
    // probes do no harm.
    int heard = 0;
public slots:
    // Connected by its text through SLOT(hear()), so renaming it or giving it parameters breaks
    // the connection at run time, not at compile time.
    void hear() { ++heard; }
};

// The order of the members matters here: they are destroyed in reverse, so the notifications
// object goes before the clock, the connections and the bus it works with.
class DBusNotificationsTest : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so the tests may use the pointers
    // without checking them.
    void SetUp() override {
        if (!bus.error().empty()) FAIL() << bus.error();
        // QDBusConnection has no default constructor, so the connections are held by pointer and
        // made once the bus is known to run.
        serverConnection = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(serverConnection->isConnected());
        // The server takes its place on the bus before the notifications object exists, so the
        // tests start with a service already there.
        ASSERT_TRUE(server.serve(*serverConnection));
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
        notifications = std::make_unique<DBusNotifications>(clock, icon, *client);
        // The tests pass this same channel identifier to send.
        notifications->registerChannel({"default_channel", "Default Channel", "For Generic notifications", 3});
        // The empty service name accepts the probe from any sender; roundTrip needs that, since it
        // is used with the server's connection and with a stranger's.
        ASSERT_TRUE(client->connect(QString(), QStringLiteral("/probe"), QStringLiteral("org.parlevo.Probe"), QStringLiteral("Heard"),
                                    &probe, SLOT(hear())));
    }

    // Everything the game sent the server so far has reached it: the server answers a question
    // asked after it (twice, for whatever the game sent on hearing the answers before).
    bool serverHeardAll() {
        for (int i = 0; i < 2; ++i) {
            // The question must go out on the game's own connection: order holds between one
            // sender and one receiver, so an answer to a question from another connection would
            // prove nothing about the game's calls.
            QDBusPendingCall call = client->asyncCall(QDBusMessage::createMethodCall(
                QString::fromLatin1(DBusNotifications::Service), QString::fromLatin1(DBusNotifications::Path),
                QString::fromLatin1(DBusNotifications::Interface), QStringLiteral("GetCapabilities")));
            // An error reply finishes the call as well; what counts is that the answer came, not
            // what it says.
            if (!QTest::qWaitFor([&] { return call.isFinished(); }, 3000)) return false;
        }
        return true;
    }

    // Everything `from` sent so far has reached the game: a probe signal sent after it is heard.
    bool roundTrip(QDBusConnection& from) {
        // Taken before the signal is sent, so the wait below ends on this probe or a later one,
        // not on one already counted.
        const int before = probe.heard;
        if (!from.send(QDBusMessage::createSignal(QStringLiteral("/probe"), QStringLiteral("org.parlevo.Probe"), QStringLiteral("Heard"))))
            return false;
        return QTest::qWaitFor([&] { return probe.heard > before; }, 3000);
    }

    // A negative offset gives a notification that is already due, a positive one a planned one:
    // at(-5, ...) is shown at once, at(0.6, ...) stays pending for 600 ms.
    Notification at(double secondsFromNow, const std::string& text) const {
        return {"Parlevo", text, "app_icon_small", "app_icon_large", clock.now().addSeconds(secondsFromNow)};
    }
    // In order of arrival, so one comparison checks which notifications came, in what order, and
    // that there were no others.
    std::vector<QString> bodies() const {
        std::vector<QString> out;
        for (const auto& r : server.received) out.push_back(r.body);
        return out;
    }

    // Declared first and so destroyed last: the connections below live on this bus.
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
    // Zero asks the server for a new notification; another value would name the one to replace.
    EXPECT_EQ(r.replaces, 0u);
    EXPECT_EQ(r.icon, icon);
    EXPECT_EQ(r.summary, QStringLiteral("Parlevo"));
    EXPECT_EQ(r.body, QStringLiteral("Новых сообщений: 3"));
    // A click on the notification is its default action.
    EXPECT_EQ(r.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть")}));
    EXPECT_TRUE(r.hints.isEmpty());
    // By the notification protocol, -1 leaves it to the server how long the notification stays.
    EXPECT_EQ(r.expire, -1);
    // The server records the call before its reply with the identifier is back at the game, so
    // shown() can lag behind server.received and needs a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 1; }, 1000));
}

TEST_F(DBusNotificationsTest, APlannedNotificationIsShownOnlyAtItsTime) {
    // Read from the same clock that stamps atMs, so the two can be subtracted. The notification is
    // planned 600 ms ahead and must arrive at least 590 ms after this reading, which leaves 10 ms
    // of tolerance.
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
    // Waiting for shown() and not for server.received makes sure the game already holds this
    // identifier, so it is the plain case of closing, unlike the one in flight below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 1; }, 3000));
    notifications->send(at(0.4, "planned"), "default_channel");
    // Still under way when cancelAll comes: its identifier arrives later and is closed then.
    notifications->send(at(-1, "in flight"), "default_channel");
    // No event loop runs between the send above and this call, so the reply with the identifier
    // cannot have been handled yet.
    notifications->cancelAll();
    EXPECT_EQ(notifications->pending(), 0u);

    // Two closes: "shown" by its known identifier, "in flight" once its identifier arrives.
    // "planned" never reached the server, so it has nothing to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 2; }, 3000));
    std::vector<uint> closed = server.closed;
    std::sort(closed.begin(), closed.end());
    // The closes are sorted because their order is not part of the check; the expected pair is in
    // order of arrival, so this counts on the server handing out rising identifiers.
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
    // Path and interface are the genuine ones whoever sends this, so the sender is all that tells
    // a stranger's signal from the server's.
    QDBusMessage m = QDBusMessage::createSignal(QString::fromLatin1(DBusNotifications::Path),
                                                QString::fromLatin1(DBusNotifications::Interface),
                                                QString::fromLatin1(name));
    // The type of the second argument becomes part of the signal's signature: a string action for
    // ActionInvoked, an unsigned reason for NotificationClosed, hence 2u and not 2 at the call.
    m << id << second;
    return m;
}

TEST_F(DBusNotificationsTest, AClickOnOneOfOurNotificationsIsReportedOnlyFromTheServer) {
    int activated = 0;
    QObject::connect(notifications.get(), &DBusNotifications::activated, [&] { ++activated; });
    notifications->send(at(-1, "ours"), "default_channel");
    // The game must know the identifier before the signals start, or they would be ignored merely
    // for being early.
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
    // The order matters: expected is the running total of activations, not the count for one case,
    // so the three that must be ignored come before the one that counts.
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
    // The close has to be handled before the late click is sent, so that the click meets a
    // notification the game has already forgotten.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->shown() == 0; }, 3000));
    ASSERT_TRUE(serverConnection->send(serverSignal("ActionInvoked", ours, QStringLiteral("default"))));
    ASSERT_TRUE(roundTrip(*serverConnection));
    EXPECT_EQ(activated, 1);
}

TEST_F(DBusNotificationsTest, WithoutANotificationServiceTheGameGoesOnAndLogsOnce) {
    ASSERT_TRUE(serverConnection->unregisterService(QString::fromLatin1(DBusNotifications::Service)));
    // Capturing starts after the fixture is set up, so the single line counted below comes from
    // the sends.
    LogCapture log;
    notifications->send(at(-1, "one"), "default_channel");
    notifications->send(at(-1, "two"), "default_channel");
    // Planned rather than due, so the failure is also met on the timer's path; pending() falls to
    // 0 once it has been tried.
    notifications->send(at(0.1, "three"), "default_channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->pending() == 0 && !log.lines().empty(); }, 3000));
    // The bus's answers to all three calls come before its answer to a later call of ours.
    client->interface()->isServiceRegistered(QStringLiteral("org.parlevo.Nobody"));
    // The blocking call above can return while the answers to the sends still wait as events;
    // these two lines deliver them, so a second log line would be there to be counted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("notifications")) << log.lines().front();
    EXPECT_TRUE(server.received.empty());
    notifications->cancelAll();
}

TEST(DBusNotificationsNoBus, WithoutASessionBusTheGameGoesOnAndLogsOnce) {
    SystemClock clock;
    // No socket exists at this address, so the result is a connection object that is not
    // connected, as where no session bus runs.
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/parlevo-bus"),
                                                            QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    LogCapture log;
    {
        // Lives in an inner block so that it is gone before its connection is dropped and before
        // the log is counted.
        DBusNotifications n(clock, QStringLiteral("/icon.png"), nowhere);
        n.registerChannel({"default_channel", "Default Channel", "For Generic notifications", 3});
        // The numbers 1 and 2 come from the game's side, as no server is there to give any.
        EXPECT_EQ(n.send({"Parlevo", "one", "", "", clock.now()}, "default_channel"), 1);
        EXPECT_EQ(n.send({"Parlevo", "two", "", "", clock.now()}, "default_channel"), 2);
        n.send({"Parlevo", "later", "", "", clock.now().addSeconds(0.05)}, "default_channel");
        // The later one was tried too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return n.pending() == 0; }, 3000));
        n.cancelAll();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    // Three sends, a cancelAll and the destructor together may leave just one line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("no session bus"));
}

}  // namespace

namespace {

// Dialog 1's notification as the game asks for it.
MessageNotification message(const std::string& body, std::vector<std::string> answers = {}, int32_t dialog = 1) {
    MessageNotification n;
    n.dialog = dialog;
    // Each dialog number used here, 1 and 2, gets its own summary, which is what of() tells the
    // dialogs apart by.
    n.summary = dialog == 1 ? "Алиса" : "Борис";
    n.body = body;
    n.image = "/opt/parlevo/photos/Алиса.png";
    n.answers = std::move(answers);
    return n;
}

class MessageNotificationsTest : public DBusNotificationsTest {
protected:
    // Returns copies, so the result stays as it was while server.received goes on growing.
    std::vector<RecordingServer::Received> of(const QString& summary) const {
        std::vector<RecordingServer::Received> out;
        for (const auto& r : server.received)
            if (r.summary == summary) out.push_back(r);
        return out;
    }
};

TEST_F(MessageNotificationsTest, ADialogsNotificationIsReplacedAsLinesArriveAndNeverRepeated) {
    notifications->showMessage(message("Привет!"));
    // Still on its way when the next lines come: only the newest follows, in its place.
    notifications->showMessage(message("Как дела?"));
    // No event loop has run since the first call, so its identifier is still unknown and there is
    // nothing to replace yet. "Как дела?" gives way to this line and is never sent.
    notifications->showMessage(message("Ответишь?"));
    notifications->showMessage(message("Другой диалог", {}, 2));
    // Four messages make three calls: "Привет!", "Ответишь?" and the other dialog's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 3; }, 3000));
    // The wait above ends at the third call; this fence gives a surplus fourth the time to arrive
    // before the count is checked again.
    ASSERT_TRUE(serverHeardAll());
    ASSERT_EQ(server.received.size(), 3u);

    const auto alice = of(QStringLiteral("Алиса"));
    ASSERT_EQ(alice.size(), 2u);
    EXPECT_EQ(alice[0].replaces, 0u);
    EXPECT_EQ(alice[0].body, QStringLiteral("Привет!"));
    // The second call had to wait for the first one's reply, as that is where this identifier
    // comes from.
    EXPECT_EQ(alice[1].replaces, alice[0].id);
    EXPECT_EQ(alice[1].body, QStringLiteral("Ответишь?"));
    EXPECT_EQ(of(QStringLiteral("Борис")).front().replaces, 0u);

    const auto& r = alice[0];
    EXPECT_EQ(r.app, QStringLiteral("Parlevo"));
    EXPECT_EQ(r.icon, icon);
    EXPECT_EQ(r.expire, -1);
    // Message notifications carry hints, whereas those sent through a channel have none.
    EXPECT_EQ(r.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.parlevo.Parlevo"));
    EXPECT_EQ(r.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    EXPECT_EQ(r.hints.value(QStringLiteral("image-path")).toString(), QStringLiteral("/opt/parlevo/photos/Алиса.png"));
    EXPECT_TRUE(r.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_EQ(r.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть")}));

    // Later lines go on replacing it; the two dialogs keep one notification each.
    notifications->showMessage(message("Ну?"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 4; }, 3000));
    EXPECT_EQ(server.received.back().replaces, alice[0].id);
    // Four calls, but two open notifications, as a replacement takes the place of the one it
    // names.
    EXPECT_EQ(server.open().size(), 2u);
    EXPECT_EQ(notifications->messagesShown(), 2u);

    // Taken down on the return; what was on its way then is closed when it arrives.
    notifications->showMessage(message("Опоздала", {}, 2));
    // Comes while "Опоздала" is still on its way, so taking down what is shown now is not enough:
    // the late arrival has to be closed too.
    notifications->cancelAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open().empty(); }, 3000));
    EXPECT_EQ(notifications->messagesShown(), 0u);
}

TEST(MessageNotifications, OfferedAnswersAreButtonsOnlyWhereTheServerShowsActions) {
    struct Case {
        const char* what;
        QStringList capabilities;
        std::vector<std::string> answers;
        QStringList actions;
    };
    const QString d = QStringLiteral("default"), open = QStringLiteral("Открыть");
    // Actions are a flat list of key and label in turn, with the default click first and the
    // answers keyed by position from 0. Three more buttons fit: three answers fill them, while
    // four give "answer-0", "answer-1" and an "open" button in place of the rest. Without the
    // "actions" capability, or without answers, the default pair stands alone.
    const Case cases[] = {
        {"two answers", {"body", "actions"}, {"Нет", "Да"}, {d, open, "answer-0", "Нет", "answer-1", "Да"}},
        {"as many as fit", {"actions"}, {"a", "b", "c"}, {d, open, "answer-0", "a", "answer-1", "b", "answer-2", "c"}},
        {"more than fit", {"actions"}, {"a", "b", "c", "d"}, {d, open, "answer-0", "a", "answer-1", "b", "open", open}},
        {"no actions capability", {"body"}, {"Нет", "Да"}, {d, open}},
        {"no choice", {"actions"}, {}, {d, open}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus for each case, so no capabilities learned from an earlier server carry over.
        PrivateBus bus;
        ASSERT_TRUE(bus.error().empty()) << bus.error();
        RecordingServer server;
        // Set before the server is reachable, so whenever the game asks, it gets this case's list.
        server.capabilities = c.capabilities;
        QDBusConnection serverConnection = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(server.serve(serverConnection));
        QDBusConnection client = bus.connect(QStringLiteral("client"));
        SystemClock clock;
        DBusNotifications notifications(clock, QStringLiteral("/icon.png"), client);
        notifications.showMessage(message("Ответишь?", c.answers));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 3000));
        // The first call must already have the right buttons, so the capabilities have to be known
        // before it goes out.
        EXPECT_EQ(server.received.front().actions, c.actions);
    }
}

TEST_F(MessageNotificationsTest, APressedAnswerGoesToTheGameOnceAndOnlyFromTheServer) {
    // Set before the first message, whose buttons depend on it.
    server.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    std::vector<std::pair<int32_t, std::string>> answers;
    std::vector<int32_t> opened;
    int activated = 0, answered = 0;
    notifications->onAnswer = [&](int32_t dialog, const std::string& a) { answers.emplace_back(dialog, a); };
    notifications->onOpen = [&](int32_t dialog) { opened.push_back(dialog); };
    QObject::connect(notifications.get(), &DBusNotifications::activated, [&] { ++activated; });
    QObject::connect(notifications.get(), &DBusNotifications::answered, [&] { ++answered; });
    notifications->showMessage(message("Ответишь?", {"Нет", "Да"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->messagesShown() == 1; }, 3000));
    // A copy, since more notifications arrive later and this one is still needed for the repeated
    // press.
    const auto shown = server.received.front();
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));

    struct Case {
        const char* what;
        QDBusConnection* from;
        uint id;
        const char* action;
    };
    // The notification carries two answers, so "answer-0" and "answer-1" are its valid keys:
    // "answer-2" is the first one past the end and "answer-x" has no number at all.
    const Case ignored[] = {
        {"a stranger pressing an answer", &stranger, shown.id, "answer-1"},
        {"another program's notification", serverConnection.get(), shown.id + 50, "answer-0"},
        {"an answer the notification does not carry", serverConnection.get(), shown.id, "answer-2"},
        {"a made-up action", serverConnection.get(), shown.id, "answer-x"},
    };
    for (const Case& c : ignored) {
        ASSERT_TRUE(c.from->send(serverSignal("ActionInvoked", c.id, QString::fromLatin1(c.action)))) << c.what;
        ASSERT_TRUE(roundTrip(*c.from)) << c.what;
        EXPECT_TRUE(answers.empty()) << c.what;
    }

    ASSERT_TRUE(server.press(shown, QStringLiteral("Да")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 3000));
    // The game gets the dialog and the answer's text, not its position or the notification's
    // identifier.
    EXPECT_EQ(answers, (std::vector<std::pair<int32_t, std::string>>{{1, "Да"}}));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(activated, 0) << "an answer does not bring the window back";
    // A late repeat of the press finds nothing.
    ASSERT_TRUE(serverConnection->send(serverSignal("ActionInvoked", shown.id, QStringLiteral("answer-1"))));
    // The count would read 1 even if the repeat were still on its way, so it is checked after the
    // fence.
    ASSERT_TRUE(roundTrip(*serverConnection));
    EXPECT_EQ(answers.size(), 1u);

    // What comes next is a new notification; a click on it opens its dialog.
    notifications->showMessage(message("Хорошо"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 2; }, 3000));
    // The answered notification is finished with, so the dialog's next line starts a new one
    // instead of replacing it.
    EXPECT_EQ(server.received.back().replaces, 0u);
    ASSERT_TRUE(server.press(server.received.back(), QStringLiteral("default")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, 3000));
    EXPECT_EQ(opened, std::vector<int32_t>{1});
}

TEST_F(MessageNotificationsTest, ANewServerIsAskedAgainAndKnowsNothingOfTheLastOnesNotifications) {
    server.capabilities = {QStringLiteral("actions")};
    notifications->showMessage(message("Ответишь?", {"Нет", "Да"}));
    // Until the game has the identifier there is nothing for the change of servers to make it
    // forget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->messagesShown() == 1; }, 3000));
    EXPECT_EQ(server.received.front().answers().size(), 2);

    // The desktop's notification daemon is replaced by one without buttons.
    ASSERT_TRUE(serverConnection->unregisterService(QString::fromLatin1(DBusNotifications::Service)));
    RecordingServer next;
    next.capabilities = {QStringLiteral("body")};
    QDBusConnection nextConnection = bus.connect(QStringLiteral("next server"));
    ASSERT_TRUE(next.serve(nextConnection));
    // Identifiers belong to the server that gave them, so the count must fall to 0 without any
    // close signal being sent here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->messagesShown() == 0; }, 3000));

    // Between the two daemons a message has nobody to go to; once the new one is there, it gets the next.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Runs again on each poll and repeats the message until one gets through; the check on
            // next.received stops the repeats after that.
            if (next.received.empty()) notifications->showMessage(message("Ну?", {"Нет", "Да"}));
            return !next.received.empty();
        },
        3000));
    // The old identifier would mean nothing to this server, or name some other notification.
    EXPECT_EQ(next.received.front().replaces, 0u);
    // The same two answers were buttons on the old server; their absence shows that the
    // capabilities were asked for again.
    EXPECT_TRUE(next.received.front().answers().isEmpty());
    // The first server object still exists, but nothing more went to it after it gave up the
    // service name.
    EXPECT_EQ(server.received.size(), 1u);
}

}  // namespace

#include "DBusNotifications_test.moc"
