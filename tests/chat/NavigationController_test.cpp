/*
 * Checks the ways out of a conversation, the settings and the achievements: a swipe to the right
 * or the back key. The state to follow is CsGlobals::currentDialog, which holds the character's
 * number in a conversation, -1 on the list, -2 in the settings and -3 in the achievements. Leaving
 * a conversation happens in two parts: currentDialog changes at once, while trimming the bubbles
 * waits until the slide has ended. Tests that look at the second part have to let frames pass.
 */
#include "chat/NavigationController.h"

#include <gtest/gtest.h>

#include <string>

#include "ChatTest.h"
#include "chat/ButtonOnPanelListOfDialogs.h"
#include "driver/mainComposition.h"
#include "statistic/WorkWithAchievements.h"

namespace parlevo::chat {
namespace {

class NavigationTest : public ChatTest {
protected:
    // A drag from (100, 800) by a share of the screen width and dy pixels.
    void swipe(float share, float dy, float width = 1080) {
        nav.touchBegan(100, 800);
        nav.touchEnded(100 + share * width, 800 + dy);
    }
    // Lets the conversation slide away and the delayed part of leaving run.
    void slideAway() {
        // Fifteen frames of 1/60 second make the quarter of a second that the slide takes.
        for (int i = 0; i < 15; ++i) p.frameLoop.frame(1.0 / 60);
    }

    ButtonOnPanelListOfDialogs panel{canvas};
    NavigationController nav{canvas, 1080};
};

TEST_F(NavigationTest, ThresholdsAreSetAtStartAndFollowTheWidth) {
    EXPECT_FLOAT_EQ(nav.maxSwipeDistY, 170);
    // 0.4 of the width: 432 pixels on a screen of 1080, and 172.8 after the change to 432.
    EXPECT_FLOAT_EQ(nav.minSwipeDistX, 432);
    EXPECT_EQ(canvas.navigation, &nav);
    EXPECT_EQ(canvas.panelButtons, &panel);
    nav.setScreenWidth(432);
    EXPECT_FLOAT_EQ(nav.minSwipeDistX, 172.8f);
}

TEST_F(NavigationTest, OnlyALongFlatSwipeToTheRightLeavesTheConversation) {
    struct Case {
        float share;
        float dy;
        bool back;
    };
    // Both limits are exclusive. A rise of 169 pixels passes and 170 does not, and a share of 0.4
    // is exactly the 432 pixels that are still too short. The vertical limit holds in both
    // directions, while a move to the left never counts, however long.
    for (const Case& c : {Case{0.45f, 100, true}, Case{0.45f, -100, true}, Case{0.9f, 169, true},
                          Case{0.45f, 200, false}, Case{0.45f, 170, false}, Case{0.35f, 100, false},
                          Case{0.4f, 0, false}, Case{-0.45f, 100, false}, Case{-0.9f, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.share) + " / " + std::to_string(c.dy));
        store(3, "Привет", now);
        dialogue.load(3);
        swipe(c.share, c.dy);
        EXPECT_EQ(CsGlobals::currentDialog, c.back ? -1 : 3);
        // Finishes the delayed part of leaving before the next case opens the conversation again.
        slideAway();
    }
}

TEST_F(NavigationTest, TheSwipeThresholdFollowsAResizedWindow) {
    dialogue.load(3);
    swipe(0.45f, 0, 432);  // 194 pixels: too short on a 1080-pixel screen
    EXPECT_EQ(CsGlobals::currentDialog, 3);
    nav.setScreenWidth(432);
    // The same 194 pixels now exceed the new threshold of 172.8.
    swipe(0.45f, 0, 432);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
}

TEST_F(NavigationTest, DraggingTheTypingSpeedSliderAcrossTheScreenIsNoSwipe) {
    panel.openSettings();
    CsGlobals::speedTyping = 0.5f;
    nav.touchBegan(100, 1000);
    // The changed speed between the two touches is what tells the slider from a swipe. The drag
    // itself is 540 pixels long and level, enough to close the settings.
    CsGlobals::speedTyping = 0.8f;  // the slider follows the finger
    nav.touchEnded(100 + 0.5f * 1080, 1000);
    EXPECT_TRUE(panel.settingsShown);
    EXPECT_EQ(CsGlobals::currentDialog, -2);
    EXPECT_FLOAT_EQ(CsGlobals::speedTyping, 0.8f);

    swipe(0.5f, 0);  // the same drag elsewhere on the screen does close them
    EXPECT_FALSE(panel.settingsShown);
    EXPECT_TRUE(panel.mainShown);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
}

TEST_F(NavigationTest, TheBackKeyClosesTheSettingsAndTheAchievementsAndDoesNothingOnTheList) {
    driver::mainComposition driver(canvas);
    // Two unread messages give the panel's marker a reason to show, which makes the refresh on
    // opening visible.
    CsGlobals::unreadMessage[3] = 2;

    panel.openSettings();
    EXPECT_FALSE(panel.mainShown);
    EXPECT_TRUE(driver.panelMarker->shown);  // the markers were refreshed on opening
    nav.backKey();
    EXPECT_FALSE(panel.settingsShown);
    EXPECT_TRUE(panel.mainShown);
    EXPECT_EQ(CsGlobals::currentDialog, -1);

    statistic::WorkWithAchievements achievements(canvas);
    panel.openAchievements();
    // Set by hand so that the check after the back key has a running animation to see stopped.
    achievements.flag = true;  // a gauge runs
    EXPECT_EQ(CsGlobals::currentDialog, -3);
    EXPECT_TRUE(panel.achievementsShown);
    driver.starOpacity = 50;
    nav.backKey();
    EXPECT_FALSE(panel.achievementsShown);
    EXPECT_TRUE(panel.mainShown);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    EXPECT_FALSE(achievements.animating());  // the gauges stopped
    EXPECT_DOUBLE_EQ(driver.starOpacity, 0);  // the new-achievement indicator is reset

    // On the list: nothing at all.
    const auto panelBefore = panel.changed.announcements();
    const auto dialogueBefore = dialogue.changed.announcements();
    nav.backKey();
    slideAway();
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    EXPECT_EQ(panel.changed.announcements(), panelBefore);
    EXPECT_EQ(dialogue.changed.announcements(), dialogueBefore);
    // No delayed leaving may be queued either, as it would still act on the dialogue some frames
    // later.
    EXPECT_EQ(p.scheduler.count(&dialogue), 0u);
}

TEST_F(NavigationTest, TheSettingsScreensOwnClosingIsUsedWhenItIsThere) {
    int closed = 0;
    // The callback stands in for the panel's direct closing, so it has to close the panel itself.
    // The second back key comes on the list and must not call it again.
    nav.closeSettings = [this, &closed] {
        ++closed;
        panel.closeSettings();
    };
    panel.openSettings();
    nav.backKey();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(panel.settingsShown);
    nav.backKey();
    EXPECT_EQ(closed, 1);
}

TEST_F(NavigationTest, AfterLeavingAConversationOf80BubblesItsViewHolds50UntilTheNextLoad) {
    dialogue.load(3);
    for (int i = 0; i < 80; ++i) arrive(3, "сообщение " + std::to_string(i), now);
    ASSERT_EQ(messageBubbles(), 80u);
    ASSERT_EQ(bubbles.content.size(), 81u);  // and the date label
    const auto listBefore = list.changed.announcements();

    swipe(0.5f, 20);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    EXPECT_EQ(bubbles.content.size(), 81u);  // still sliding away
    slideAway();
    EXPECT_EQ(bubbles.content.size(), 50u);
    EXPECT_GT(list.changed.announcements(), listBefore);
    // Letting more time pass shows that the trimming is done once and does not shorten the view
    // further.
    slideAway();
    EXPECT_EQ(bubbles.content.size(), 50u);

    dialogue.load(3);
    // Loading starts from the stored messages, not from the 50 entries left over, so the view
    // holds messages 55 to 79.
    EXPECT_EQ(bubbles.content.size(), 25u);  // the last page, same day as the message before it: no label
    EXPECT_EQ(bubbles.content.back().text, "сообщение 79");
}

}  // namespace
}  // namespace parlevo::chat
