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
    // The screen the picture came up over stays open (the dialog list unless told otherwise).
    void expectReleased(int32_t screen = -1) {
        EXPECT_EQ(canvas.overlay, nullptr);
        EXPECT_FALSE(bubbles.overlay.shown);
        EXPECT_EQ(CsGlobals::processedThreads, (std::vector<int32_t>{2}));
        EXPECT_EQ(CsGlobals::states.at(0).ImagePath, "");
        EXPECT_EQ(CsGlobals::currentDialog, screen);
        EXPECT_FALSE(bubbles.overlay.systemBarsHidden);
    }
};

TEST_F(OverlayTest, ThePlainPictureStaysUnchangedForItsGrowthTimeAndHoldThenCloses) {
    store(3, "a", now);
    const auto listBefore = list.changed.announcements();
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
    EXPECT_EQ(list.changed.announcements(), listBefore);

    const int frames = 300 + framesUntilClosed(1000);
    // 167 frames of (unseen) growth, then 5 seconds: about 7.8 seconds.
    EXPECT_NEAR(frames * Frame, 167 * Frame + 5, 2 * Frame);
    expectReleased();
    EXPECT_GT(list.changed.announcements(), listBefore);  // the list underneath was rebuilt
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
    const auto dialogueBefore = dialogue.changed.announcements();
    int frames = 200;
    while (!o.flagChangeWindow && frames < 1000) {
        p.frameLoop.frame(Frame);
        ++frames;
    }
    EXPECT_NEAR(frames * Frame, 167 * Frame + 2, 2 * Frame);
    EXPECT_GT(dialogue.changed.announcements(), dialogueBefore);
    EXPECT_FALSE(o.systemBarsHidden);
    EXPECT_EQ(canvas.overlay, &o);

    const int fading = framesUntilClosed(1000);
    EXPECT_NEAR(fading, 100, 1);
    expectReleased(3);  // the picture ends on the conversation it came up over
}

// The timings hold at any display rate: growth and fading go by steps of 1/60 s of elapsed time.
TEST_F(OverlayTest, TimingsAreTheSameAtAnyFrameRate) {
    // A moment stays at -1 when it is not reached, so a missing one fails the comparison instead
    // of passing as 0.
    struct Moments {
        double fadedIn = -1;    // the zoomed picture first fully opaque
        double refreshed = -1;  // the hold over, the screen underneath refreshed
        double closed = -1;
    };
    const auto run = [this](double rate, bool zoom) {
        bubbles.fullScreen("fullscreens\\garden", 5, zoom);
        auto& o = bubbles.overlay;
        Moments m;
        double t = 0;
        // The limit is 20 seconds at 144 frames per second and longer at lower rates; the slowest
        // case needs about 9.4.
        for (int frame = 0; canvas.overlay && frame < 20 * 144; ++frame) {
            p.frameLoop.frame(1 / rate);
            t += 1 / rate;
            // The small tolerance allows for rounding in a sum of a hundred steps. A plain picture
            // is opaque from the start, so this moment is checked for zoomed ones alone.
            if (m.fadedIn < 0 && o.opacity >= 1 - 1e-4f) m.fadedIn = t;
            if (m.refreshed < 0 && o.flagChangeWindow) m.refreshed = t;
        }
        m.closed = canvas.overlay ? -1 : t;
        return m;
    };
    struct Case {
        double rate;
        bool zoom;
    };
    for (const Case c : {Case{60, false}, Case{144, false}, Case{20, false}, Case{60, true}, Case{144, true},
                         Case{20, true}, Case{30, true}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " fps, zoom " << c.zoom);
        const Moments m = run(c.rate, c.zoom);
        // Within one frame of the display (and one of the 1/60 s steps).
        const double slack = 1 / c.rate + Frame + 1e-9;
        if (c.zoom) {
            EXPECT_NEAR(m.fadedIn, 100 * Frame, slack);
            EXPECT_NEAR(m.refreshed, 167 * Frame + 5, slack);
            EXPECT_NEAR(m.closed, 167 * Frame + 5 + 100 * Frame, slack);
        } else {
            // Without a fade the refresh and the closing fall on the same moment.
            EXPECT_NEAR(m.refreshed, 167 * Frame + 5, slack);
            EXPECT_NEAR(m.closed, 167 * Frame + 5, slack);  // about 7.8 s
        }
        expectReleased();
        // Closing took thread 0 and the image path away; the next case needs both again.
        CsGlobals::processedThreads = {2, 0};
        CsGlobals::states.at(0).ImagePath = "fullscreens\\garden.png, fullscreen";
    }
}

TEST_F(OverlayTest, AStalledFrameCatchesUp) {
    bubbles.fullScreen("fullscreens\\house", 5, true);
    auto& o = bubbles.overlay;
    p.frameLoop.frame(Frame);  // one step
    p.frameLoop.frame(1.0);    // a second without frames: 60 steps at once
    // One step plus the 60 caught up make 61, so the opacity is 0.61.
    EXPECT_NEAR(o.opacity, 0.61f, 1e-4);
    EXPECT_NEAR(o.scaleX, 1 + 61 * opacityChange::ScaleStep, 1e-4);
    // Time short of a full step changes nothing yet but is kept, so two halves add up to step 62.
    p.frameLoop.frame(0.5 * Frame);  // half a step is carried over ...
    EXPECT_NEAR(o.opacity, 0.61f, 1e-4);
    p.frameLoop.frame(0.5 * Frame);  // ... and completed
    EXPECT_NEAR(o.opacity, 0.62f, 1e-4);
}

TEST_F(OverlayTest, ClosingRefreshesWhatThePlayerSeesAndLeavesItOpen) {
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
        const auto listBefore = list.changed.announcements();
        const auto dialogueBefore = dialogue.changed.announcements();
        bubbles.overlay.close.changeWindow();
        EXPECT_EQ(list.changed.announcements() > listBefore, c.listRebuilt);
        EXPECT_EQ(dialogue.changed.announcements() > dialogueBefore, c.dialogueReloaded);
        bubbles.overlay.close.destroyFullScreen();
        EXPECT_EQ(CsGlobals::currentDialog, c.current) << "the picture ends where it came up";
    }
}

TEST_F(OverlayTest, ANewPictureReplacesTheOneUp) {
    bubbles.fullScreen("fullscreens\\garden", 5, true);
    // Leaves the first picture partly faded in and grown, so that values carried over to the
    // second one would show.
    for (int i = 0; i < 10; ++i) p.frameLoop.frame(Frame);
    bubbles.fullScreen("fullscreens\\house", 5, false);
    EXPECT_EQ(bubbles.overlay.picture, "fullscreens\\house");
    // The first picture's scheduled work must be gone; two tasks at once would advance the new
    // picture twice per frame.
    EXPECT_EQ(p.scheduler.count(&bubbles.overlay), 1u);
    EXPECT_FLOAT_EQ(bubbles.overlay.opacity, 1);
    EXPECT_FLOAT_EQ(bubbles.overlay.currentScaleX, 1);
}

}  // namespace
}  // namespace parlevo::chat
