/*
 * Checks the simulated platform services from both ends: a test calls them through accessors such
 * as notifications() or audio(), then reads what the objects of its TestPlatform recorded. Time
 * moves when a test advances tp.clock or tp.time, so no test waits for real seconds. The last test
 * installs a Platform by hand instead, to see how an absent service is reported.
 */
#include "platform/Simulated.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Platform.h"
#include "support/TestPlatform.h"

namespace parlevo::platform {
namespace {

// Keeps the order of ns, so one comparison checks both which notifications were picked and in what
// sequence.
std::vector<std::string> texts(const std::vector<Notification>& ns) {
    std::vector<std::string> out;
    for (const auto& n : ns) out.push_back(n.text);
    return out;
}

TEST(SimulatedNotifications, RecordsChannelSendsAndCancelsAndTellsWhatWasShown) {
    testing::TestPlatform tp;
    const DateTime t0 = tp.clock.now();
    auto& n = notifications();
    n.registerChannel({"default_channel", "Default Channel", "For Generic notifications", 3});
    const int first = n.send({"Parlevo", "in a minute", "app_icon_small", "app_icon_large", t0.addSeconds(60)}, "default_channel");
    const int second = n.send({"Parlevo", "in an hour", "app_icon_small", "app_icon_large", t0.addSeconds(3600)}, "default_channel");
    EXPECT_NE(first, second);
    // At t0 + 600 the first notification, due at 60, has already fired, while the second, due at
    // 3600, still waits for cancelAll() to reach it.
    tp.clock.advance(600);
    n.cancelAll();
    n.send({"Parlevo", "tomorrow", "", "", t0.addSeconds(86'400)}, "default_channel");

    ASSERT_TRUE(tp.notifications.channel);
    EXPECT_EQ(tp.notifications.channel->id, "default_channel");
    EXPECT_EQ(tp.notifications.channel->importance, 3);
    EXPECT_EQ(tp.notifications.sent.size(), 3u);
    EXPECT_EQ(tp.notifications.cancelCount, 1);
    // Cancelling marks the record and leaves it in sent, which is why three entries remain above.
    EXPECT_EQ(tp.notifications.sent[1].cancelledAt, t0.addSeconds(600));
    // The one that fired before the cancel was seen; the cancelled hour never was.
    EXPECT_EQ(texts(tp.notifications.shownBy(t0.addSeconds(59))), std::vector<std::string>{});
    EXPECT_EQ(texts(tp.notifications.shownBy(t0.addSeconds(7200))), std::vector<std::string>{"in a minute"});
    // Due at exactly t0 + 86400, "tomorrow" already counts as shown: the bound is inclusive. The
    // outer parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(texts(tp.notifications.shownBy(t0.addSeconds(86'400))), (std::vector<std::string>{"in a minute", "tomorrow"}));
    EXPECT_EQ(texts(tp.notifications.pendingAt(t0.addSeconds(7200))), std::vector<std::string>{"tomorrow"});
}

TEST(SimulatedAlerts, PressingAnActionClosesTheAlertAndRunsIt) {
    testing::TestPlatform tp;
    int restarts = 0;
    alerts().show("Начать квест заново?", "Отменить это действие будет невозможно.",
                  {{"Заново", [&] { ++restarts; }}, {"Отменить", {}}});
    ASSERT_NE(tp.alerts.open(), nullptr);
    EXPECT_EQ(tp.alerts.open()->labels(), (std::vector<std::string>{"Заново", "Отменить"}));
    // An unknown label throws and leaves the alert open, so the press that follows still finds it.
    EXPECT_THROW(tp.alerts.press("ОК"), std::logic_error);
    tp.alerts.press("Заново");
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(tp.alerts.open(), nullptr);
    EXPECT_THROW(tp.alerts.press("Заново"), std::logic_error);

    // An action that shows another alert leaves that one in front.
    alerts().show("first", "", {{"next", [&] { alerts().show("second", "", {{"ОК", {}}}); }}});
    // The handler calls show() from inside press(), so closing "first" must not take "second" with
    // it.
    tp.alerts.press("next");
    ASSERT_NE(tp.alerts.open(), nullptr);
    EXPECT_EQ(tp.alerts.open()->title, "second");
    tp.alerts.press("ОК");
    EXPECT_EQ(tp.alerts.open(), nullptr);
    EXPECT_EQ(tp.alerts.shown.size(), 3u);
}

TEST(SimulatedAudio, VoicePlayerMovesWithTheFramesAndEndsBackAtTheStart) {
    testing::TestPlatform tp(testing::fixture("media"));
    VoicePlayer& voice = audio().voice();
    audio().playSound("sounds/message");
    EXPECT_EQ(tp.audio.sounds, std::vector<std::string>{"sounds/message"});

    voice.play("tone");
    EXPECT_EQ(voice.clip(), "tone");
    EXPECT_NEAR(voice.length(), 1.5, 1e-9);
    tp.time.advance(0.5);
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_NEAR(voice.position(), 0.5, 1e-9);
    voice.pause();
    tp.time.advance(10);
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_NEAR(voice.position(), 0.5, 1e-9);
    voice.resume();
    tp.time.advance(0.5);
    EXPECT_NEAR(voice.position(), 1.0, 1e-9);
    // 1.0 + 1 passes the end at 1.5: playing stops and the position returns to exactly 0, but the
    // clip keeps its name.
    tp.time.advance(1);
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(voice.position(), 0);
    EXPECT_EQ(voice.clip(), "tone");

    // A clip that is not found gives length 0 instead of an exception and is still listed in
    // plays.
    voice.play("missing");
    EXPECT_EQ(voice.length(), 0);
    voice.clear();
    EXPECT_EQ(voice.clip(), "");
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(tp.audio.player.plays, (std::vector<std::string>{"tone", "missing"}));
}

TEST(SimulatedAudio, PlayingVoiceKeepsTheSimulatedRunOnOrdinaryFrames) {
    testing::TestPlatform tp(testing::fixture("media"));
    audio().voice().play("tone");
    tp.time.advance(3600);
    // 1.5 s of playing at 60 frames per second, then one jump over the rest of the hour.
    EXPECT_NEAR(static_cast<double>(tp.time.frames()), 91, 1);
    EXPECT_EQ(tp.time.jumps(), 1u);
}

TEST(SimulatedServices, VibrationAndBrowserRecordTheirCalls) {
    testing::TestPlatform tp;
    vibration().vibrate();
    vibration().vibrate();
    browser().open("https://example.org/community");
    EXPECT_EQ(tp.vibration.count, 2);
    EXPECT_EQ(tp.browser.opened, std::vector<std::string>{"https://example.org/community"});
}

TEST(Platform, MissingOptionalServiceIsNamedWhileTheBasicFourStillWork) {
    // The services are declared ahead of p and scope, so they are destroyed after them and the
    // pointers in p stay valid throughout.
    SimulatedClock clock(DateTime::fromUnixSeconds(0));
    SeededRandom random(1);
    FolderResources resources(testing::fixture("media"));
    FixedDevice device("id", "/tmp");
    Platform p{&clock, &random, &resources, &device};
    ScopedPlatform scope(p);
    EXPECT_EQ(now(), DateTime::fromUnixSeconds(0));
    // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
    // service in quotes.
    try {
        http();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"http\""), std::string::npos) << e.what();
    }
    EXPECT_THROW(scheduler(), std::logic_error);
    EXPECT_THROW(notifications(), std::logic_error);
    EXPECT_THROW(browser(), std::logic_error);
}

}  // namespace
}  // namespace parlevo::platform
