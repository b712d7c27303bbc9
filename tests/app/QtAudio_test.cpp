#include "services/QtAudio.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "support/TestPlatform.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace {

using parlevo::app::QtAudio;
using parlevo::app::QtVoicePlayer;
using namespace parlevo::platform;
using parlevo::testing::fixture;
using parlevo::testing::sourceDir;

// What the backend reported so far has been handled.
void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(QtVoicePlayer, AClipShowsItsLengthBeforeItPlaysAndClearLetsGoOfIt) {
    const FolderResources resources(fixture(""));
    // The length read from the resources is the reference. The player must report it right after
    // play(), with no event loop turn in between for the backend to load the clip.
    const double stored = resources.clipLength("media/tone");
    ASSERT_GT(stored, 0);
    QtVoicePlayer player(resources);
    EXPECT_EQ(player.length(), 0);
    player.play("media\\tone");
    // clip() returns the name as it was passed in, backslash included; only the file lookup treats
    // the two separators alike.
    EXPECT_EQ(player.clip(), "media\\tone");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.length(), stored, 0.05);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    // stop() rewinds but keeps the clip and its length, unlike clear() below, which drops both.
    EXPECT_EQ(player.clip(), "media\\tone");
    EXPECT_NEAR(player.length(), stored, 0.05);
    player.clear();
    EXPECT_EQ(player.clip(), "");
    EXPECT_EQ(player.length(), 0);
    EXPECT_FALSE(player.isPlaying());
    player.resume();
    EXPECT_FALSE(player.isPlaying()) << "nothing to resume without a clip";
}

TEST(QtVoicePlayer, AnotherClipTakesThePlayerOver) {
    const FolderResources resources(sourceDir() / "assets");
    QtVoicePlayer player(resources);
    player.play("sounds\\varu_moon");
    player.play("sounds/devo_warning");
    EXPECT_EQ(player.clip(), "sounds/devo_warning");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.position(), 0.2);
    const double stored = resources.clipLength("sounds/devo_warning");
    ASSERT_GT(stored, 0);
    ASSERT_NE(stored, resources.clipLength("sounds/varu_moon"));
    EXPECT_NEAR(player.length(), stored, 0.05);
    // Whatever the backend learns meanwhile is about the new clip: once it knows the new clip's
    // length, the player still gives the stored one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.mediaPlayer().duration() > 0 || !player.errorString().isEmpty(); }, 4000));
    EXPECT_NEAR(player.length(), stored, 0.05);
    player.clear();
}

TEST(QtVoicePlayer, AMissingClipDoesNotPlayAndIsLogged) {
    const FolderResources resources(fixture(""));
    QtVoicePlayer player(resources);
    // Installed before play(), so that the message about the missing file is captured.
    LogCapture log;
    player.play("media/none");
    EXPECT_FALSE(player.isPlaying());
    // The name is kept even though nothing plays, while the length stays 0 and resume() has
    // nothing to start.
    EXPECT_EQ(player.clip(), "media/none");
    EXPECT_EQ(player.length(), 0);
    EXPECT_TRUE(log.contains("media/none"));
    player.resume();
    EXPECT_FALSE(player.isPlaying());
}

// Play, pause, resume, stop and the end of a clip on the real backend. A machine on which the backend
// cannot play at all (no audio sink) skips it and says why.
TEST(QtVoicePlayer, PlaysPausesResumesStopsAndEndsAtTheStart) {
    const FolderResources resources(fixture(""));
    QtVoicePlayer player(resources);
    player.play("media/tone");
    const bool advanced =
        QTest::qWaitFor([&] { return player.position() > 0.05 || !player.errorString().isEmpty(); }, 4000);
    if (!player.errorString().isEmpty()) GTEST_SKIP() << "the media backend cannot play: " << player.errorString().toStdString();
    if (!advanced) GTEST_SKIP() << "the media backend did not move the play position within 4 s (status "
                                << player.mediaPlayer().mediaStatus() << ")";
    ASSERT_TRUE(player.isPlaying());
    const double length = player.length();
    ASSERT_GT(length, 0.3) << "the fixture clip is long enough to pause in";

    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.position();
    EXPECT_GT(paused, 0);
    // Once the backend has paused, what it still reports keeps the position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.mediaPlayer().playbackState() == QMediaPlayer::PausedState; }, 2000));
    flush();
    EXPECT_NEAR(player.position(), paused, 0.03) << "a paused clip keeps its position";

    player.resume();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > paused + 0.05; }, 2000));

    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    // A position the backend reports late does not move a stopped clip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.mediaPlayer().playbackState() == QMediaPlayer::StoppedState; }, 2000));
    flush();
    EXPECT_EQ(player.position(), 0);

    // Played again from the start, to the end: back at 0, not playing, the clip kept.
    int changes = 0;
    QObject::connect(&player, &QtVoicePlayer::changed, [&] { ++changes; });
    player.play("media/tone");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.position(), 0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, static_cast<int>(length * 1000) + 3000));
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.clip(), "media/tone");
    EXPECT_GE(changes, 2);
    EXPECT_TRUE(player.errorString().isEmpty()) << player.errorString().toStdString();
}

TEST(QtAudio, TheMessageSoundLoadsAndPlays) {
    const FolderResources resources(sourceDir() / "assets");
    QtAudio audio(resources);
    audio.playSound("sounds\\message");
    // Looked up with a slash although it was played with a backslash: both spellings must find one
    // effect.
    const QSoundEffect* effect = audio.effect("sounds/message");
    ASSERT_NE(effect, nullptr);
    // The effect loads asynchronously, so the test waits for either outcome before deciding
    // whether to skip or to go on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Error; }, 4000));
    if (effect->status() == QSoundEffect::Error) GTEST_SKIP() << "no audio device to play a sound effect on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return effect->isPlaying(); }, 2000));
    // The same sound again reuses its effect.
    audio.playSound("sounds/message");
    EXPECT_EQ(audio.effect("sounds\\message"), effect);
}

TEST(QtAudio, AMissingSoundIsLoggedOnce) {
    const FolderResources resources(sourceDir() / "assets");
    QtAudio audio(resources);
    LogCapture log;
    audio.playSound("sounds/none");
    audio.playSound("sounds\\none");
    // The second request differs only in its separator, so it must count as the same missing
    // sound. A further line of any kind in the log would fail this as well.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(audio.effect("sounds/none"), nullptr);
}

}  // namespace
