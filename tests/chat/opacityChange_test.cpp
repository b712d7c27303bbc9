#include "chat/opacityChange.h"

#include <gtest/gtest.h>

#include "ChatTest.h"
#include "core/eventState.h"

namespace parlevo::chat {
namespace {

constexpr double Frame = 1.0 / 60;

class OverlayTest : public ChatTest {
protected:
    OverlayTest() {
        // The main story thread waits while its full-screen picture is up.
        core::eventState ev("", 0, 1);
        ev.ImagePath = "fullscreens\\garden.png, fullscreen";
        CsGlobals::states.emplace(0, ev);
        CsGlobals::processedThreads = {2, 0};
    }
    // Frames until the overlay is gone (or the limit).
    int framesUntilClosed(int limit) {
        int frames = 0;
        while (canvas.overlay && frames < limit) {
            p.frameLoop.frame(Frame);
            ++frames;
        }
        return frames;
    }
    void expectReleased() {
        EXPECT_EQ(canvas.overlay, nullptr);
        EXPECT_FALSE(bubbles.overlay.shown);
        EXPECT_EQ(CsGlobals::processedThreads, (std::vector<int32_t>{2}));
        EXPECT_EQ(CsGlobals::states.at(0).ImagePath, "");
        EXPECT_EQ(CsGlobals::currentDialog, -1);
        EXPECT_FALSE(bubbles.overlay.systemBarsHidden);
    }
};

TEST_F(OverlayTest, ThePlainPictureStaysUnchangedForItsGrowthTimeAndHoldThenCloses) {
    store(3, "a", now);
    const auto listBefore = list.revision;
    bubbles.fullScreen("fullscreens\\garden", 5, false);
    auto& o = bubbles.overlay;
    ASSERT_EQ(canvas.overlay, &o);
    EXPECT_TRUE(o.shown);
    EXPECT_EQ(o.picture, "fullscreens\\garden");
    EXPECT_EQ(o.width, 1080);
    EXPECT_EQ(o.height, 1920);
    EXPECT_TRUE(o.systemBarsHidden);
    EXPECT_FLOAT_EQ(o.opacity, 1);

    for (int i = 0; i < 300; ++i) p.frameLoop.frame(Frame);
    EXPECT_FLOAT_EQ(o.opacity, 1);
    EXPECT_FLOAT_EQ(o.scaleX, 1);
    EXPECT_EQ(list.revision, listBefore);

    const int frames = 300 + framesUntilClosed(1000);
    // 167 frames of (unseen) growth, then 5 seconds: about 7.8 seconds.
    EXPECT_NEAR(frames * Frame, 167 * Frame + 5, 2 * Frame);
    expectReleased();
    EXPECT_GT(list.revision, listBefore);  // the list underneath was rebuilt
    EXPECT_EQ(p.scheduler.count(&o), 0u);
}

TEST_F(OverlayTest, TheZoomedPictureFadesInGrowsHoldsAndFadesOutOverTheOpenDialog) {
    store(3, "a", now);
    dialogue.load(3);
    bubbles.fullScreen("fullscreens\\house", 2, true);
    auto& o = bubbles.overlay;
    EXPECT_FLOAT_EQ(o.opacity, 0);

    for (int i = 0; i < 100; ++i) p.frameLoop.frame(Frame);
    EXPECT_NEAR(o.opacity, 1, 1e-4);
    EXPECT_NEAR(o.scaleX, 1.9f, 1e-3);
    EXPECT_FLOAT_EQ(o.scaleX, o.scaleY);

    for (int i = 0; i < 100; ++i) p.frameLoop.frame(Frame);
    EXPECT_LT(o.scaleX, 2.5f);  // it stops growing just short of 2.5
    EXPECT_GT(o.scaleX, 2.49f);
    EXPECT_FLOAT_EQ(o.opacity, 1);

    // The hold ends 2 seconds after the growth: the dialog underneath is drawn again.
    const auto dialogueBefore = dialogue.revision;
    int frames = 200;
    while (!o.flagChangeWindow && frames < 1000) {
        p.frameLoop.frame(Frame);
        ++frames;
    }
    EXPECT_NEAR(frames * Frame, 167 * Frame + 2, 2 * Frame);
    EXPECT_GT(dialogue.revision, dialogueBefore);
    EXPECT_FALSE(o.systemBarsHidden);
    EXPECT_EQ(canvas.overlay, &o);

    const int fading = framesUntilClosed(1000);
    EXPECT_NEAR(fading, 100, 1);
    expectReleased();
}

TEST_F(OverlayTest, ClosingRefreshesWhatThePlayerSees) {
    struct Case {
        int32_t current;
        bool listRebuilt;
        bool dialogueReloaded;
    };
    store(3, "a", now);
    for (const Case& c :
         {Case{-3, false, false}, Case{-2, false, false}, Case{-1, true, false}, Case{3, false, true}}) {
        SCOPED_TRACE(c.current);
        CsGlobals::currentDialog = c.current;
        const auto listBefore = list.revision;
        const auto dialogueBefore = dialogue.revision;
        bubbles.overlay.close.changeWindow();
        EXPECT_EQ(list.revision > listBefore, c.listRebuilt);
        EXPECT_EQ(dialogue.revision > dialogueBefore, c.dialogueReloaded);
    }
}

TEST_F(OverlayTest, ANewPictureReplacesTheOneUp) {
    bubbles.fullScreen("fullscreens\\garden", 5, true);
    for (int i = 0; i < 10; ++i) p.frameLoop.frame(Frame);
    bubbles.fullScreen("fullscreens\\house", 5, false);
    EXPECT_EQ(bubbles.overlay.picture, "fullscreens\\house");
    EXPECT_EQ(p.scheduler.count(&bubbles.overlay), 1u);
    EXPECT_FLOAT_EQ(bubbles.overlay.opacity, 1);
    EXPECT_FLOAT_EQ(bubbles.overlay.currentScaleX, 1);
}

}  // namespace
}  // namespace parlevo::chat
