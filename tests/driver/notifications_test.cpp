/*
 * Checks what pausing, resuming and starting do to planned notifications and to dialogue in
 * progress, against a simulated clock, scheduler and notification service. A pause plans notices
 * into mc's schedule and, when allowed, hands them to the service; gaining focus cancels them and
 * either catches up on lines already announced or lets the dialogue carry on. The tests share the
 * game object and the static CsGlobals store, so loops over cases reset state before each pause.
 * Moving only the wall clock stands for time spent suspended, while advance() also lets scheduled
 * work run.
 */
#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "chat/opacityChange.h"
#include "platform/Log.h"

namespace parlevo::driver {
namespace {

// Expected a day (86400 seconds) after the pause in each case of the first test, even when nothing
// else is pending.
constexpr const char* Reminder = "Вас давно не было в Parlevo, напомните друзьям о себе!";

class NotificationsTest : public DriverTest {
protected:
    // Fire times become seconds from the current simulated time, so expectations can be plain
    // offsets such as 60 or 86400. The doubles are compared exactly, which holds only while the
    // clock has not moved between the pause and this call.
    std::vector<std::pair<std::string, double>> planned() const {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& e : game->mc.schedule) out.emplace_back(e.Text, e.FireTime.secondsSince(now()));
        return out;
    }
    platform::SimulatedNotifications& service() { return game->tp.notifications; }
};

TEST_F(NotificationsTest, PauseAnnouncesTheMostPressingThingAndAlwaysAReminder) {
    using Plan = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* name;
        size_t undelivered;
        int32_t delay;
        bool choice;
        Plan expected;
    };
    // At most one urgent notice is planned ahead of the reminder. Undelivered lines win over the
    // 600-second delay and the open choice. With none, a positive delay sets the fire time: 600
    // announces a new message, while 10800 gets the wording for a waiting reply. With no delay
    // either, an open choice falls back to 10800 seconds.
    const Case cases[] = {
        {"three undelivered", 3, 600, true, {{"Новых сообщений: 3", 60}, {Reminder, 86400}}},
        {"a reply due soon", 0, 600, true, {{"У вас есть новое сообщение", 600}, {Reminder, 86400}}},
        {"a delay of three hours", 0, 10800, true, {{"Кто-то ждет вашего ответа", 10800}, {Reminder, 86400}}},
        {"a waiting choice", 0, 0, true, {{"Кто-то ждет вашего ответа", 10800}, {Reminder, 86400}}},
        {"nothing pending", 0, 0, false, {{Reminder, 86400}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied along with the store, since the exact comparisons below would
        // fail on notices left by the preceding case.
        freshStore();
        game->mc.schedule.clear();
        service().sent.clear();
        if (c.undelivered > 0) {
            auto ev = event(1, 0, Strings(c.undelivered, "строка"), std::vector<float>(c.undelivered, 1.0f));
            CsGlobals::AddToStates(ev);
        }
        // The zero entry under key 0 sits beside the tested delay and must not be taken for a
        // reply due now: the second case still expects 600.
        CsGlobals::delays = {{0, 0}, {1, c.delay}};
        if (c.choice) CsGlobals::allCurrentChoices[1] = {{0, {{"Да", 3}}}};

        mc().onPause(true);
        EXPECT_EQ(planned(), c.expected);
        // A size mismatch has to stop the test here, because the loop indexes sent by the expected
        // count.
        ASSERT_EQ(service().sent.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto& sent = service().sent[i];
            EXPECT_EQ(sent.channelId, "default_channel");
            EXPECT_EQ(sent.notification.title, "Parlevo");
            EXPECT_EQ(sent.notification.text, c.expected[i].first);
            EXPECT_EQ(sent.notification.smallIcon, "app_icon_small");
            EXPECT_EQ(sent.notification.largeIcon, "app_icon_large");
        }
    }
}

TEST_F(NotificationsTest, NothingIsSentWithNotificationsOffOrAfterTheEnd) {
    for (const bool endGame : {false, true}) {
        SCOPED_TRACE(endGame ? "after the end" : "notifications off");
        freshStore();
        game->mc.schedule.clear();
        // Each pass blocks sending for one reason only: the first turns notifications off with the
        // game still running, the second leaves them on and ends the game.
        CsGlobals::pushNotification = endGame;
        CsGlobals::endGame = endGame;
        CsGlobals::allCurrentChoices[1] = {{0, {{"Да", 3}}}};
        const int cancels = service().cancelCount;
        mc().onPause(true);
        // Planning goes ahead regardless: the waiting choice and the reminder are in the schedule,
        // and only the hand-over to the service is held back.
        EXPECT_EQ(planned().size(), 2u);
        EXPECT_TRUE(service().sent.empty());
        EXPECT_EQ(service().cancelCount, cancels + 1);
    }
}

TEST_F(NotificationsTest, PauseStopsEveryTaskAndTypingAndTakesDownTheFullScreenView) {
    existingDialog(1, now());
    // Five seconds of typing keep this line undelivered when the pause comes, and thread 1 keeps
    // it apart from the picture on thread 0.
    mc().eventHandler(event(1, 1, {"Печатаю"}, {5.0f}));
    auto picture = event(-1, 0, {}, {});
    picture.ImagePath = "fullscreens\\city.png, fullscreen, zoom";
    mc().eventHandler(picture);
    ASSERT_NE(game->canvas.overlay, nullptr);
    EXPECT_GT(game->tp.scheduler.count(&mc()), 0u);

    mc().onPause(true);
    EXPECT_EQ(game->tp.scheduler.count(&mc()), 0u);
    std::string text;
    EXPECT_FALSE(mc().isTyping(1, text));
    EXPECT_EQ(game->canvas.overlay, nullptr);
    // The state outlives the view, so the return still has a path from which to show the picture.
    EXPECT_EQ(CsGlobals::states[0].ImagePath, picture.ImagePath);
    // Nothing moves while paused: the interrupted line is still to come.
    advance(30);
    // The one message is the line existingDialog put there; 30 seconds would have been ample for
    // the 5-second line had its task survived.
    EXPECT_EQ(messages(1).size(), 1u);

    // The return shows the picture again and the interrupted line goes on.
    mc().onFocus(true);
    ASSERT_NE(game->canvas.overlay, nullptr);
    // The extension and the options after the commas are dropped from the picture name.
    EXPECT_EQ(game->canvas.overlay->picture, "fullscreens\\city");
    advance(5);
    EXPECT_EQ(messages(1).back(), "Печатаю");
}

TEST_F(NotificationsTest, ReturnAfterShownNewMessagesNoticeDeliversThemAtOnceWithItsTime) {
    struct Case {
        const char* name;
        double awaySeconds;
        bool atOnce;
    };
    // The notice fires 60 seconds after the pause, so 120 seconds away passes it and 30 does not.
    for (const Case c : {Case{"notice shown", 120, true}, Case{"notice still ahead", 30, false}}) {
        SCOPED_TRACE(c.name);
        freshStore();
        game->mc.schedule.clear();
        game->tp.audio.sounds.clear();
        game->tp.vibration.count = 0;
        existingDialog(1, now().addSeconds(-3600));
        CsGlobals::soundNotification = true;
        mc().eventHandler(event(1, 0, {"Раз", "Два", "Три"}, {3.0f, 3.0f, 3.0f}, {{"Да", 3}}));
        mc().onPause(true);
        // Fixed before the clock moves, as the caught-up lines must carry this time rather than
        // the time of the return.
        const DateTime fire = now().addSeconds(60);
        ASSERT_EQ(mc().schedule.front().Text, "Новых сообщений: 3");

        game->tp.clock.advance(c.awaySeconds);  // the game is suspended: only the wall clock moves
        mc().onFocus(true);
        if (c.atOnce) {
            EXPECT_EQ(messages(1), (Strings{"Раньше", "Раз", "Два", "Три"}));
            const auto& times = CsGlobals::allTime[1];
            // The first time belongs to the older seeded message; the three new lines share the
            // notice's time instead of being spaced 3 seconds apart.
            EXPECT_EQ(std::vector<DateTime>(times.begin() + 1, times.end()), std::vector<DateTime>(3, fire));
            // Sound was switched on above, so the empty list shows that catching up is silent.
            EXPECT_TRUE(game->tp.audio.sounds.empty());
            EXPECT_EQ(game->tp.vibration.count, 0);
            EXPECT_TRUE(CsGlobals::allCurrentChoices.contains(1));
            EXPECT_TRUE(CsGlobals::states.empty());
            EXPECT_TRUE(CsGlobals::processedThreads.empty());
            // Longer than the three lines' 9 seconds of typing, so a task left over from before
            // the pause would show up as a duplicate.
            advance(20);
            EXPECT_EQ(messages(1).size(), 4u);
        } else {
            // Nothing was announced yet: the dialogue simply goes on.
            EXPECT_EQ(messages(1).size(), 1u);
            // The 30 seconds away do not count towards typing: the first line appears once its own
            // 3 seconds have run after the return.
            advance(3);
            EXPECT_EQ(messages(1).back(), "Раз");
            advance(20);
            EXPECT_EQ(messages(1).size(), 4u);
        }
        EXPECT_TRUE(mc().schedule.empty());
    }
}

TEST_F(NotificationsTest, CatchUpLeavesAnotherThreadsEventQueuedInItsPlace) {
    // The queue needs a context: play the fixture story up to its first choice.
    CsGlobals::TwoWeeksPast = true;
    mc().start();
    ASSERT_NE(mc().EventQueue(), nullptr);
    // A reference, so the clear and the later checks act on the live queue.
    auto& queue = mc().EventQueue()->Queue();
    queue.clear();
    // Thread 0 waits after its last delivery; thread 2 has a due event of two lines.
    auto waiting = event(1, 0, {}, {});
    waiting.TimeForAnswer = 300;
    CsGlobals::AddToStates(waiting);
    CsGlobals::processedThreads = {0};
    auto other = event(9, 2, {"DEVO — раз", "VaruR0e — два"}, {1.0f, 1.0f});
    other.PublishTime = now().addSeconds(-10);
    mc().EventQueue()->addEventState(other);
    // A notice 5 seconds in the past sets up the catch-up in startQuest. Thread 2's event was due
    // 10 seconds ago, before that notice, so its due time alone would not hold it back; what keeps
    // it queued is that it belongs to another thread.
    mc().schedule = {{"Parlevo", "У вас есть новое сообщение", "app_icon_small", "app_icon_large",
                      now().addSeconds(-5)}};

    mc().startQuest();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Th, 2);
    EXPECT_EQ(queue[0].Messages, other.Messages);
    // With no entry for dialogue 9, not even the first of the two lines went out.
    EXPECT_FALSE(CsGlobals::allMessage.contains(9));
}

// The id must match the channelId that onPause sends with, or the notices would name a channel
// that was not registered.
TEST_F(NotificationsTest, ChannelIsRegisteredWithItsFixedDescription) {
    mc().RegisterForNotif();
    ASSERT_TRUE(service().channel.has_value());
    EXPECT_EQ(service().channel->id, "default_channel");
    EXPECT_EQ(service().channel->name, "Default Channel");
    EXPECT_EQ(service().channel->description, "For Generic notifications");
    EXPECT_EQ(service().channel->importance, 3);
}

// Losing focus leaves the counter alone; regaining it cancels exactly once.
TEST_F(NotificationsTest, ReturningCancelsPlannedNotifications) {
    platform::LogCapture log;
    const int cancels = service().cancelCount;
    mc().onFocus(false);
    EXPECT_EQ(service().cancelCount, cancels);
    mc().onFocus(true);
    EXPECT_EQ(service().cancelCount, cancels + 1);
    EXPECT_TRUE(log.contains("OPEN AGAIN"));
}

}  // namespace
}  // namespace parlevo::driver
