// The game in the tray as the player meets it: the window hidden, a notification server on a bus of
// the test's own, the story going on by the game's simulated clock and answered from the buttons of
// its notifications.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "GameHost.h"
#include "NotificationServer.h"
#include "PrivateBus.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "platform/DateTime.h"
#include "services/DBusNotifications.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testing::NotificationServer;

// The game keeps its texts in UTF-8 std::string and the bus side uses QString; fromStdString
// decodes UTF-8, so Cyrillic names and answers compare equal.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Each test gets a bus with two connections, one for the notification server and one for the game,
// so what the game sends really crosses D-Bus. Nothing of the game runs until a test calls
// start(), which leaves room to change the server's capabilities first.
class TrayPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.error().empty()) << bus.error();
        serverConnection = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(server.serve(*serverConnection));
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("game")));
        server.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    }
    // The host goes first, while the connection it speaks over and its data directory still exist.
    void TearDown() override { host.reset(); }

    // The program starts with its window in the tray.
    void start(const std::filesystem::path& assets, platform::DateTime at, bool tray = true, bool events = false) {
        HostOptions o;
        o.events = events;
        o.assets = assets;
        o.data = data.path();
        o.simulatedStartTicks = at.ticks();
        QDBusConnection* game = client.get();
        // The factory gives the game the test's own connection. The raw pointer stays valid
        // because client is not touched after SetUp and outlives the host.
        o.notifications = [game](const platform::Clock& clock) {
            return std::make_unique<DBusNotifications>(clock, QStringLiteral("/opt/parlevo/icon.png"), *game);
        };
        // Assigning the new host directly would construct it before the old one is destroyed, and
        // for a moment two games would share CsGlobals and the data directory.
        host.reset();
        host = std::make_unique<GameHost>(o);
        host->start();
        if (tray) host->background();
    }
    // Plays on in steps of the game's clock, letting the bus carry what the game and the server say,
    // until `done`; false when it did not within maxSeconds of the game's time.
    bool playUntil(const std::function<bool()>& done, double maxSeconds) {
        // Both ends count: 600 seconds make 121 rounds, 4 * 3600 make 2881. A round waits at most
        // 20 ms of real time, so the longer limit can cost about a minute when `done` never holds.
        for (double t = 0; t <= maxSeconds; t += 5) {
            QCoreApplication::processEvents();
            // qWaitFor calls `done` again and again while it handles events and returns as soon as
            // it holds. A predicate with side effects therefore runs them on each call.
            if (QTest::qWaitFor(done, 20)) return true;
            host->advance(5);
        }
        return false;
    }
    // The open notification of that partner that carries answers.
    std::optional<NotificationServer::Received> asking(const QString& summary) const {
        // A notification without answers, such as a plain line from the partner, counts as none.
        // The result shows the moment of the call, so the tests ask afresh instead of keeping it.
        const auto n = server.openWith(summary);
        if (n && !n->answers().isEmpty()) return n;
        return std::nullopt;
    }
    // The player's own lines are stored with "$p$" in front, so looking for "$p$Нет" does not
    // match the same word said by the partner.
    static bool stored(int32_t dialog, const std::string& text) {
        const auto& list = CsGlobals::allMessage[dialog];
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    // Compares neighbours only, as a line may rightly return later in the talk: a, b, a passes and
    // a, a, b fails. Starting at 1 lets an empty list and a single line pass.
    static bool noneTwice(int32_t dialog) {
        const auto& list = CsGlobals::allMessage[dialog];
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i] == list[i - 1]) return false;
        return true;
    }

    // Members are destroyed in reverse order, so the bus, declared first, outlasts the server,
    // both connections and the host.
    testing::PrivateBus bus;
    NotificationServer server;
    std::unique_ptr<QDBusConnection> serverConnection;
    std::unique_ptr<QDBusConnection> client;
    // One directory for the whole test: a second start() finds there what the first host saved.
    testing::TempDir data;
    std::unique_ptr<GameHost> host;
};

TEST_F(TrayPlay, TheBundledStoryInTheTrayIsAnsweredFromANotificationAndShowsNothingTwiceOnTheReturn) {
    ::testing::internal::CaptureStdout();
    start(testing::sourceDir() / "assets", platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0), true, true);
    std::optional<NotificationServer::Received> first;
    ASSERT_TRUE(playUntil(
        [&] {
            // There is no break, so when several open notifications carry answers the last of them
            // is kept.
            for (const auto& n : server.open())
                if (!n.answers().isEmpty()) first = n;
            return first.has_value();
        },
        4 * 3600));
    EXPECT_TRUE(host->desktopNotifications() != nullptr);
    // The partner's name, avatar and latest line; every notification in its dialog's place.
    int32_t dialog = -1;
    // The summary holds the partner's name; its mId is the key into allMessage. When no name
    // matches, -1 stays and the assertion below stops the test before the lookup.
    for (const auto& npc : CsGlobals::names)
        if (q(npc.mName) == first->summary) dialog = npc.mId;
    ASSERT_GE(dialog, 0) << first->summary.toStdString();
    EXPECT_EQ(first->body, q(driver::mainComposition::notificationBody(CsGlobals::allMessage[dialog].back(), false)));
    const QString image = first->hints.value(QStringLiteral("image-path")).toString();
    EXPECT_TRUE(std::filesystem::exists(image.toStdString())) << image.toStdString();
    // A replaced notification keeps its id, so any number of lines from this partner must collapse
    // to a single element in the set.
    std::set<uint> ids;
    for (const auto& r : server.received)
        if (r.summary == first->summary) ids.insert(r.id);
    EXPECT_EQ(ids.size(), 1u) << "one notification for the dialog, replaced as lines arrived";
    // -1 means that no dialog is open: the lines came in without the player entering one.
    EXPECT_EQ(CsGlobals::currentDialog, -1);

    const QString answer = first->answers().front();
    ASSERT_TRUE(server.press(*first, answer));
    // The press travels over the bus, so the stored answer is waited for, up to 3 seconds of real
    // time. The game's clock is not moved meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(dialog, "$p$" + answer.toStdString()); }, 3000));
    // --events tells of it as of a tap.
    const std::string events = ::testing::internal::GetCapturedStdout();
    // On a failure the last 2000 characters of the output are printed, or all of it when it is
    // shorter.
    EXPECT_NE(events.find("\"event\":\"answer\",\"dialog\":" + std::to_string(dialog) + ",\"text\":\"" +
                          answer.toStdString() + "\""),
              std::string::npos)
        << events.substr(events.size() > 2000 ? events.size() - 2000 : 0);
    // The story goes on: the next partner's lines arrive, each with its dialog's notification.
    const size_t before = server.received.size();
    // Older notifications may still be open, so the count of received ones has to grow as well;
    // otherwise the wait could end on what was there before.
    ASSERT_TRUE(playUntil([&] { return server.received.size() > before && !server.open().empty(); }, 4 * 3600));
    const auto next = server.open().back();
    int32_t nextDialog = -1;
    for (const auto& npc : CsGlobals::names)
        if (q(npc.mName) == next.summary) nextDialog = npc.mId;
    ASSERT_GE(nextDialog, 0) << next.summary.toStdString();
    EXPECT_EQ(next.body, q(driver::mainComposition::notificationBody(CsGlobals::allMessage[nextDialog].back(), false)));

    // A click on it brings the window back with that dialog open, and nothing is delivered again.
    const auto delivered = CsGlobals::allMessage;
    int activated = 0;
    QObject::connect(host->desktopNotifications(), &DBusNotifications::activated, [&] { ++activated; });
    // "default" is the action key for a click on the notification itself, not on one of its
    // buttons.
    ASSERT_TRUE(server.press(next, QStringLiteral("default")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, 3000));
    // The signal alone is not taken as the window's return: the test gives the focus itself and
    // then looks at which dialog is open.
    host->focus();
    EXPECT_EQ(CsGlobals::currentDialog, nextDialog);
    EXPECT_EQ(CsGlobals::allMessage, delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open().empty(); }, 3000)) << "the notifications are taken down";
    host->advance(2);
    // Two more seconds of the game have passed, so lists may have grown. Each old list must still
    // be the beginning of the new one; a dialog that is not in the copy is new and has nothing to
    // compare.
    for (const auto& [origin, list] : CsGlobals::allMessage) {
        SCOPED_TRACE(origin);
        EXPECT_TRUE(noneTwice(origin));
        if (!delivered.contains(origin)) continue;
        const auto& was = delivered.at(origin);
        // The three-iterator std::equal below reads was.size() elements from list, so a shorter
        // list has to stop the test here.
        ASSERT_GE(list.size(), was.size());
        EXPECT_TRUE(std::equal(was.begin(), was.end(), list.begin()));
    }
}

TEST_F(TrayPlay, ALockedAnswerFromANotificationIsRefusedWithItsReasonAndTheAnswersAreSaved) {
    start(testing::fixture("story"), platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0));
    const QString alice = QStringLiteral("Алиса");
    ASSERT_TRUE(playUntil([&] { return asking(alice).has_value(); }, 600));
    ASSERT_TRUE(server.press(*asking(alice), QStringLiteral("Нет")));
    // The first question also carries answers, so the second is recognised by one of its own
    // buttons.
    ASSERT_TRUE(playUntil([&] { return asking(alice) && asking(alice)->answers().contains(QStringLiteral("В терминал")); },
                          7200));
    const size_t before = server.received.size();
    ASSERT_TRUE(server.press(*asking(alice), QStringLiteral("В терминал")));
    // Two notifications must come after the press, the reason and the repeated question: with 7
    // received before, the wait ends at 9 at the earliest.
    ASSERT_TRUE(playUntil([&] { return asking(alice) && server.received.size() > before + 1; }, 600));

    // The reason in a notification of its own, then the question again with its answers.
    const std::vector<NotificationServer::Received> after(server.received.begin() + static_cast<std::ptrdiff_t>(before),
                                                          server.received.end());
    const auto reason = std::find_if(after.begin(), after.end(), [](const auto& r) {
        return r.body == QStringLiteral("У вас нет документа под печать, получите его в Терминале.");
    });
    ASSERT_NE(reason, after.end());
    // 0 asks the server for a new notification, so the reason does not overwrite the one that
    // belongs to the dialog.
    EXPECT_EQ(reason->replaces, 0u);
    EXPECT_TRUE(reason->answers().isEmpty());
    EXPECT_EQ(reason->summary, alice);
    EXPECT_NE(asking(alice)->id, reason->id);
    EXPECT_EQ(asking(alice)->answers(), (QStringList{QStringLiteral("Включи уведомления"), QStringLiteral("В терминал")}));

    // Both answers are in the saved game at once, without a pause or a quit.
    host.reset();
    start(testing::fixture("story"), platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0), false);
    EXPECT_TRUE(stored(1, "$p$Нет"));
    EXPECT_TRUE(stored(1, "$p$В терминал"));
}

TEST_F(TrayPlay, WithoutTheActionsCapabilityTheNotificationOnlyOpensTheDialog) {
    server.capabilities = {QStringLiteral("body")};
    start(testing::fixture("story"), platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0));
    const QString alice = QStringLiteral("Алиса");
    // asking() would stay empty here, as no answers are sent without the capability, so the wait
    // goes by the text of the question.
    ASSERT_TRUE(playUntil(
        [&] { return server.openWith(alice) && server.openWith(alice)->body == QStringLiteral("Ответишь?"); }, 600));
    const auto n = *server.openWith(alice);
    // Actions come as a flat list of key and label in turn; these two strings are one action.
    EXPECT_EQ(n.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Открыть")}));
    EXPECT_EQ(n.body, QStringLiteral("Ответишь?"));
    int activated = 0;
    QObject::connect(host->desktopNotifications(), &DBusNotifications::activated, [&] { ++activated; });
    ASSERT_TRUE(server.press(n, QStringLiteral("default")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, 3000));
    host->focus();
    // Dialog 1 is Алиса's in this story.
    EXPECT_EQ(CsGlobals::currentDialog, 1);
}

TEST_F(TrayPlay, InTheQuietHoursTheNotificationsAreStillUpdated) {
    start(testing::fixture("story"), platform::DateTime::fromLocal(2024, 3, 15, 23, 30, 0));
    ASSERT_TRUE(CsGlobals::quietHours) << "on by default";
    ASSERT_TRUE(CsGlobals::inQuietHours(platform::DateTime::fromLocal(2024, 3, 15, 23, 30, 0)));
    const QString alice = QStringLiteral("Алиса");
    // At most about ten minutes pass from 23:30, so the wait does not cross midnight.
    ASSERT_TRUE(playUntil([&] { return asking(alice).has_value(); }, 600));
    EXPECT_EQ(asking(alice)->body, QStringLiteral("Ответишь?"));
    // A missing hint reads as false and fails too. The loop has something to check, since the
    // question has already arrived.
    for (const auto& r : server.received) EXPECT_TRUE(r.hints.value(QStringLiteral("suppress-sound")).toBool());
}

TEST_F(TrayPlay, WithTheWindowHiddenAnswersFromNotificationsAloneReachAnEnding) {
    start(testing::fixture("story"), platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0));
    int pressed = 0;
    // The predicate plays as well as checks: each call presses at most one answer and returns
    // false until the story has ended.
    ASSERT_TRUE(playUntil(
        [&] {
            if (CsGlobals::endGame) return true;
            for (const auto& n : server.open()) {
                if (n.answers().isEmpty()) continue;
                // The bottom answer moves this story on.
                if (server.press(n, n.answers().back())) ++pressed;
                // One press is enough for a call; the next call takes a fresh list, as the answer
                // may have replaced or closed notifications.
                break;
            }
            return false;
        },
        6 * 3600));
    // Without this the test would also pass on a story that ended with no answer at all.
    EXPECT_GE(pressed, 1);
    EXPECT_TRUE(stored(6, "Конец истории"));
    for (const auto& r : server.received)
        EXPECT_NE(r.summary, QStringLiteral("Parlevo")) << "no notices of a pause: " << r.body.toStdString();
}

}  // namespace
}  // namespace parlevo::app
