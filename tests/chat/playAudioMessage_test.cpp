/*
 * Plays two audio bubbles against one shared simulated player and checks the icon, fill and
 * remaining time they show. A tap goes in through clickOnAudioMessage, frames() then moves the
 * clock in steps of a sixtieth of a second, and the checks read both the bubble's fields and the
 * player's record of clips started. Positions follow from frame counts: 30 frames are half a
 * second. A bubble that was not tapped shows a change only after a frame, so the order of taps and
 * frames matters.
 */
#include "chat/playAudioMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatTest.h"

namespace parlevo::chat {
namespace {

constexpr double Frame = 1.0 / 60;

class playAudioMessageTest : public ChatTest {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) p.frameLoop.frame(Frame);
    }
    platform::SimulatedVoicePlayer& player = p.audio.player;
    playAudioMessage first{"sounds\\tone", 1.5};
    playAudioMessage second{"sounds\\tone2", 1.5};
};

TEST_F(playAudioMessageTest, AnUnplayedBubbleShowsPlayAFullFillAndTheWholeDuration) {
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");
    EXPECT_FLOAT_EQ(first.fill, 1);
    // 1.5 s is cut to whole seconds, not rounded up to 00:02.
    EXPECT_EQ(first.remaining, "00:01");
    frames(5);
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");
    EXPECT_TRUE(player.clip().empty());
}

TEST_F(playAudioMessageTest, PlayingFillsTheControlAndCountsDown) {
    first.clickOnAudioMessage();
    EXPECT_EQ(player.plays, (std::vector<std::string>{"sounds\\tone"}));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(first.icon, "icons\\pauseForAudioClassic");

    frames(36);  // 0.6 s of 1.5
    // 0.6 / 1.5 is 0.4, and the 0.9 s left are cut to 00:00.
    EXPECT_NEAR(first.fill, 0.4, 1e-3);
    EXPECT_EQ(first.remaining, "00:00");
    EXPECT_EQ(first.icon, "icons\\pauseForAudioClassic");
}

TEST_F(playAudioMessageTest, TappingASecondBubbleStopsTheFirstAndItsIconTurnsBackOnTheNextFrame) {
    first.clickOnAudioMessage();
    frames(30);
    const float firstFill = first.fill;

    second.clickOnAudioMessage();
    EXPECT_EQ(player.plays, (std::vector<std::string>{"sounds\\tone", "sounds\\tone2"}));
    EXPECT_EQ(player.clip(), "sounds\\tone2");
    EXPECT_DOUBLE_EQ(player.position(), 0);
    EXPECT_EQ(second.icon, "icons\\pauseForAudioClassic");
    EXPECT_EQ(first.icon, "icons\\pauseForAudioClassic");  // until the next frame

    frames(1);
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");
    EXPECT_FLOAT_EQ(first.fill, firstFill);  // the other bubble's progress is left as it was
    EXPECT_FALSE(first.playing());
    EXPECT_TRUE(second.playing());
    EXPECT_LT(second.fill, 0.1f);
}

TEST_F(playAudioMessageTest, AFinishedClipShowsAFullFillAndTheWholeDurationAndPlaysAgainFromTheStart) {
    first.clickOnAudioMessage();
    frames(60);
    ASSERT_EQ(first.remaining, "00:00");
    // Two seconds in all against a clip of 1.5, so the clip ends by itself during these frames.
    frames(60);  // past the end
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FLOAT_EQ(first.fill, 1);
    EXPECT_EQ(first.remaining, "00:01");
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");

    first.clickOnAudioMessage();
    // A finished clip is started anew and recorded again, where a paused one is resumed without a
    // new entry.
    EXPECT_EQ(player.plays.size(), 2u);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(playAudioMessageTest, ATapPausesAndTheNextResumesWhereItStopped) {
    first.clickOnAudioMessage();
    frames(30);
    first.clickOnAudioMessage();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");
    const double paused = player.position();
    EXPECT_NEAR(paused, 0.5, 1e-6);
    frames(30);
    EXPECT_DOUBLE_EQ(player.position(), paused);
    // 0.5 / 1.5: the pause keeps the progress.
    EXPECT_NEAR(first.fill, 1.0 / 3, 1e-3);
    EXPECT_EQ(first.icon, "icons\\playForAudioClassic");

    CsGlobals::mode = CsGlobals::Mode::Night;
    first.clickOnAudioMessage();
    EXPECT_EQ(player.plays.size(), 1u);  // resumed, not started again
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(first.icon, "icons\\pauseForAudioNight");
    frames(6);
    // 0.5 s before the pause and 6 / 60 after it; a restart would give 0.1.
    EXPECT_NEAR(player.position(), 0.6, 1e-6);
    EXPECT_EQ(second.icon, "icons\\playForAudioNight");  // the other bubble follows the mode too
}

}  // namespace
}  // namespace parlevo::chat
