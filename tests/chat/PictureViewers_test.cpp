/*
 * Drives the full-screen picture viewers with touches and checks the numbers they lay out: sizes,
 * zoom factor, pan bounds, position and panel visibility. A viewer joins the stack through
 * ImageExpand, a tapped picture bubble or openPh, takes its touches as began, moved and ended
 * calls, and leaves through close. Expected values assume a screen of 1080 by 1920 with its centre
 * at (540, 960), unless a test sets screenHeight, which it does before opening the viewer. The pan
 * tests zoom first, since a drag at normal size moves nothing.
 */
#include "chat/PictureViewers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ChatTest.h"

namespace parlevo::chat {
namespace {

// Records what the stack announces.
struct Recorder : ListListener {
    void changed(const ListChange& c) override { seen.push_back(c); }
    std::vector<ListChange> seen;
};

class PictureViewersTest : public ChatTest {
protected:
    PictureViewersTest() {
        // The two heights differ so that a result tells which one a viewer took: a picture's panel
        // is 1920 - 40 = 1880 high, the header photo's element 1920 - 60 = 1860.
        CsGlobals::platformSettings.HeightStatuBarImage = 40;
        CsGlobals::platformSettings.HeightStatusBar = 60;
    }
    // One tap: a touch that begins and ends at the same place.
    static void tap(ImageFullScreen& v, float x, float y, int tapCount = 1) {
        v.touchBegan(x, y, tapCount);
        v.touchEnded(x, y);
    }
    // A one-finger drag by (dx, dy) from (x, y).
    static void drag(ImageFullScreen& v, float x, float y, float dx, float dy) {
        // The finger travels in two moves, so a pan that added each offset to the current
        // position, not to the one where it began, would end 1.5 times too far.
        v.touchBegan(x, y, 1);
        v.touchMoved(x + dx / 2, y + dy / 2);
        v.touchMoved(x + dx, y + dy);
        v.touchEnded(x + dx, y + dy);
    }
};

TEST_F(PictureViewersTest, APictureOpensAtFullWidthAndAtMostAsHighAsThePanel) {
    struct Case {
        std::string path;
        std::string name;
        float elementHeight;
    };
    for (const Case& c : {Case{"images\\wide", "wide", 540},          // 200 x 1080 / 400
                          Case{"images/receipt[s]", "receipt[s]", 1080},  // either separator
                          Case{"images\\tall", "tall", 1880}}) {       // 3240 would not fit: 1920 - 40
        SCOPED_TRACE(c.path);
        ImageFullScreen& v = viewers.ImageExpand(c.path);
        EXPECT_EQ(v.picture, c.path);
        EXPECT_EQ(v.pictureName, c.name);
        EXPECT_FLOAT_EQ(v.width, 1080);
        EXPECT_FLOAT_EQ(v.height, 1920);
        EXPECT_FLOAT_EQ(v.panelWidth, 1080);
        EXPECT_FLOAT_EQ(v.panelHeight, 1880);
        EXPECT_FLOAT_EQ(v.stripWidth, 1080);
        EXPECT_FLOAT_EQ(v.stripHeight, 40);
        EXPECT_FLOAT_EQ(v.elementWidth, 1080);
        EXPECT_FLOAT_EQ(v.elementHeight, c.elementHeight);
        EXPECT_FLOAT_EQ(v.view.height, c.elementHeight);
        // The centre is that of the whole screen, 1920 / 2 = 960, not of the 1880 high panel.
        EXPECT_EQ(v.view.position, (Point{540, 960}));
        EXPECT_FLOAT_EQ(v.view.scale, 1);
        // myZoom is true at normal size and turns false while the picture is zoomed.
        EXPECT_TRUE(v.view.myZoom);
        EXPECT_FALSE(v.view.panelIsVisible);
    }
}

TEST_F(PictureViewersTest, ViewersStackAndCloseOneByOne) {
    Recorder r;
    viewers.changes.add(&r);
    // The tapped bubble opens "images\wide": the $image$ mark, the extension and the ", image"
    // tail are not part of the viewer's path.
    store(3, "$image$images\\wide.png, image", now);
    bubbles.addContent(1, 3);
    bubbles.tapBubble(1);  // the picture bubble after its date label
    ImageFullScreen& second = viewers.ImageExpand("images\\tall");
    ASSERT_EQ(viewerPictures(), (std::vector<std::string>{"images\\wide", "images\\tall"}));
    EXPECT_EQ(viewers.top(), &second);
    EXPECT_EQ(canvas.viewers, &viewers);

    // The lower viewer goes first. The reference to the second must stay valid while its row moves
    // from 1 to 0, which is why the tap below announces row 0.
    viewers.viewers.front()->close();
    EXPECT_EQ(viewerPictures(), (std::vector<std::string>{"images\\tall"}));
    tap(second, 10, 10);
    second.close();
    EXPECT_EQ(viewers.top(), nullptr);
    using K = ListChange::Kind;
    // Each entry is kind, row and count. The Changed entry comes from the tap, which shows the
    // panel.
    EXPECT_EQ(r.seen, (std::vector<ListChange>{{K::Inserted, 0, 1},
                                               {K::Inserted, 1, 1},
                                               {K::Removed, 0, 1},
                                               {K::Changed, 0, 1},
                                               {K::Removed, 0, 1}}));
    // The stack holds a pointer to the local recorder, so it is taken out before the recorder goes
    // out of scope.
    viewers.changes.remove(&r);
}

TEST_F(PictureViewersTest, AMissingPictureLeavesTheViewerEmptyAndStill) {
    // With no picture the element is 0 high, and a zoom factor of screen height over element
    // height would be infinite. The double tap and the drag must therefore leave scale and
    // position alone.
    ImageFullScreen& v = viewers.ImageExpand("images\\missing");
    EXPECT_EQ(v.pictureName, "");
    EXPECT_EQ(v.pictureWidth, 0);
    EXPECT_FLOAT_EQ(v.elementHeight, 0);
    EXPECT_FLOAT_EQ(v.panelHeight, 1880);

    tap(v, 540, 960);
    tap(v, 540, 960, 2);
    drag(v, 540, 960, 300, 300);
    EXPECT_TRUE(std::isfinite(v.view.scale));
    EXPECT_FLOAT_EQ(v.view.scale, 1);
    EXPECT_EQ(v.view.position, (Point{540, 960}));
}

TEST_F(PictureViewersTest, ADoubleTapZoomsByTheElementsHeightAndSetsThePanBounds) {
    struct Case {
        std::string path;
        int32_t screenHeight;
        float factor;
        float minY, maxY;
        Point afterDrag;  // a drag by (100, 50) from the centre
    };
    // Vertical play is half of what sticks out of the screen on either side of the centre. The
    // receipt is 1080 * 2 = 2160 high, 240 more than 1920, so y runs from 960 - 120 to 960 + 120.
    // For the tall one, 3760 - 1920 = 1840 gives 920 each way. The height 1082 puts the half at
    // 541, just above the element's 540, to pin the edge between the two rules.
    const std::vector<Case> cases{
        // At least half the screen high: twice the size, movable both ways.
        {"images\\receipt[s]", 1920, 2, 840, 1080, {640, 1010}},
        {"images\\tall", 1920, 2, 40, 1880, {640, 1010}},
        // Exactly half: twice the size, but it fills the height, so the diagonal drag is refused.
        {"images\\wide", 1080, 2, 540, 540, {540, 540}},
        // Lower: zoomed to the screen's height, movable sideways only.
        {"images\\wide", 1920, 1920.0f / 540, 960, 960, {640, 960}},
        {"images\\wide", 1082, 1082.0f / 540, 541, 541, {640, 541}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " on " + std::to_string(c.screenHeight));
        viewers.screenHeight = c.screenHeight;
        ImageFullScreen& v = viewers.ImageExpand(c.path);
        const Point centre{540, static_cast<float>(c.screenHeight / 2)};
        EXPECT_FLOAT_EQ(v.view.factor, c.factor);

        tap(v, 300, 300, 2);
        EXPECT_FALSE(v.view.myZoom);
        EXPECT_FLOAT_EQ(v.view.scale, c.factor);
        // Sideways play is half of the added width: at factor 2 x runs from 0 to 1080, at 1920 /
        // 540 from -840 to 1920.
        EXPECT_FLOAT_EQ(v.view.minX, 540 - (c.factor - 1) * 540);
        EXPECT_FLOAT_EQ(v.view.maxX, 540 + (c.factor - 1) * 540);
        EXPECT_FLOAT_EQ(v.view.minY, c.minY);
        EXPECT_FLOAT_EQ(v.view.maxY, c.maxY);
        EXPECT_EQ(v.view.position, centre);

        drag(v, 500, 500, 100, 50);
        EXPECT_FLOAT_EQ(v.view.position.x, c.afterDrag.x);
        EXPECT_FLOAT_EQ(v.view.position.y, c.afterDrag.y);
        v.close();
    }
}

TEST_F(PictureViewersTest, AtNormalSizeADragMovesNothing) {
    ImageFullScreen& v = viewers.ImageExpand("images\\receipt[s]");
    drag(v, 500, 500, 100, 50);
    EXPECT_EQ(v.view.position, (Point{540, 960}));
    // The wide picture is the kind that moves sideways only once zoomed, so it gets a purely
    // horizontal drag.
    ImageFullScreen& w = viewers.ImageExpand("images\\wide");
    drag(w, 500, 500, 100, 0);
    EXPECT_EQ(w.view.position, (Point{540, 960}));
}

TEST_F(PictureViewersTest, APanStopsWhereItWouldLeaveTheBounds) {
    ImageFullScreen& v = viewers.ImageExpand("images\\receipt[s]");  // y between 840 and 1080 once zoomed
    tap(v, 540, 960, 2);
    // A move that would leave the bounds is refused whole, not clamped: the step to y 760 leaves y
    // at 860 instead of taking it to the limit 840. Refused moves do not shift the origin of the
    // pan either, so a later move inside the bounds lands where the finger says.
    v.touchBegan(500, 500, 1);
    v.touchMoved(450, 400);  // (490, 860): inside
    EXPECT_EQ(v.view.position, (Point{490, 860}));
    v.touchMoved(450, 300);  // y 760: outside, stays
    EXPECT_EQ(v.view.position, (Point{490, 860}));
    v.touchMoved(-100, 500);  // x -60: outside, stays
    EXPECT_EQ(v.view.position, (Point{490, 860}));
    v.touchMoved(1000, 600);  // (1040, 1060): inside again, measured from where the pan began
    EXPECT_EQ(v.view.position, (Point{1040, 1060}));
    v.touchEnded(1000, 600);

    ImageFullScreen& w = viewers.ImageExpand("images\\wide");  // x between -840 and 1920 once zoomed
    tap(w, 540, 960, 2);
    // The vertical part of the finger's way is ignored here, so x alone decides: 540 + 1400 = 1940
    // is past 1920, while 540 - 1300 = -760 is within -840.
    w.touchBegan(500, 500, 1);
    w.touchMoved(1900, 900);  // x 1940: outside
    EXPECT_EQ(w.view.position, (Point{540, 960}));
    w.touchMoved(-800, 100);  // x -760: inside; the height stays
    EXPECT_EQ(w.view.position, (Point{-760, 960}));
}

TEST_F(PictureViewersTest, ADoubleTapWhileZoomedRestoresTheSizeAndTheStartingPosition) {
    ImageFullScreen& v = viewers.ImageExpand("images\\tall");
    tap(v, 540, 960, 2);
    // Moves the picture off the centre first, else the return to the starting position would not
    // show.
    drag(v, 500, 500, -300, 400);
    ASSERT_EQ(v.view.position, (Point{240, 1360}));

    tap(v, 100, 100, 2);
    EXPECT_TRUE(v.view.myZoom);
    EXPECT_FLOAT_EQ(v.view.scale, 1);
    EXPECT_EQ(v.view.position, (Point{540, 960}));
    EXPECT_FLOAT_EQ(v.view.minX, 540);
    EXPECT_FLOAT_EQ(v.view.maxX, 540);
    EXPECT_FLOAT_EQ(v.view.minY, 960);
    EXPECT_FLOAT_EQ(v.view.maxY, 960);

    tap(v, 100, 100, 2);  // and in again, from the centre
    EXPECT_FLOAT_EQ(v.view.scale, 2);
    EXPECT_FLOAT_EQ(v.view.minY, 40);
}

TEST_F(PictureViewersTest, EveryEndOfATouchShowsOrHidesThePanel) {
    ImageFullScreen& v = viewers.ImageExpand("images\\wide");
    struct Heard final : ListListener {
        void changed(const ListChange& c) override { last = c; }
        // Starts with a value no viewer here would announce, so a missing announcement fails the
        // comparison.
        ListChange last{ListChange::Kind::Reset, 99, 99};
    } heard;
    viewers.changes.add(&heard);
    tap(v, 10, 10);
    viewers.changes.remove(&heard);
    EXPECT_TRUE(v.view.panelIsVisible);
    EXPECT_EQ(heard.last, (ListChange{ListChange::Kind::Changed, 0, 1}));
    tap(v, 10, 10);
    EXPECT_FALSE(v.view.panelIsVisible);

    // A double tap is two touches: the panel ends where it was.
    tap(v, 10, 10);
    tap(v, 10, 10, 2);
    EXPECT_FALSE(v.view.panelIsVisible);

    // A cancelled touch counts as ended; a touch lifted while another finger is down does not.
    v.touchBegan(10, 10, 1);
    v.touchCancelled();
    EXPECT_TRUE(v.view.panelIsVisible);
    v.touchBegan(10, 10, 1);
    // The third argument is the number of fingers: with 2 the panel is not switched, yet the drag
    // is over.
    v.touchEnded(10, 10, 2);
    EXPECT_TRUE(v.view.panelIsVisible);
    EXPECT_FALSE(v.view.drag);
}

TEST_F(PictureViewersTest, TheHeaderPhotoOpensThePartnersPictureUnderTheStatusBar) {
    // Dialogs 1 and 2005 get names here, so the null results for them below do not come from a
    // missing name.
    CsGlobals::names.push_back({"Рассказчик", 1});
    CsGlobals::names.push_back({"Помощник", 2005});
    CsGlobals::currentDialog = 4;
    ImageFullScreen* v = viewers.openPh();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->picture, "photos\\Борис");
    EXPECT_EQ(v->pictureName, "Борис");
    EXPECT_FLOAT_EQ(v->stripHeight, 60);
    EXPECT_FLOAT_EQ(v->elementHeight, 1860);

    for (const int32_t dialog : {1, 5, 2005, 77, -1}) {
        SCOPED_TRACE(dialog);
        CsGlobals::currentDialog = dialog;
        EXPECT_EQ(viewers.openPh(), nullptr);
    }
    // Still the one viewer from dialog 4: the refused calls put nothing on the stack.
    EXPECT_EQ(viewers.viewers.size(), 1u);
}

}  // namespace
}  // namespace parlevo::chat
