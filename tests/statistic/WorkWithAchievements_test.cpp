/*
 * Drives the achievements screen through the dialog list's panel and checks which content it
 * shows, the order of its rows, the movement of its gauges and the new-achievement indicator. The
 * fixture ties screen, panel and composition to one canvas, with a fake server that just counts
 * requests. A test unlocks states, hands a share text to the manager, opens the panel and runs
 * frames by hand, so the gauges move in known steps. Unlocks and shares go in first, because the
 * opening or the update button picks the content. Expected frame counts follow from half a circle
 * per second, or 1/120 a frame at 60 Hz.
 */
#include "statistic/WorkWithAchievements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/ButtonOnPanelListOfDialogs.h"
#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "scene/Canvas.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"
#include "support/TestPlatform.h"

namespace parlevo::statistic {
namespace {

using driver::CsGlobals;
using Content = WorkWithAchievements::Content;

constexpr double Frame = 1.0 / 60;

// Counts the share downloads asked for; the test decides when one succeeds.
struct RecordingServer final : scene::ServerExchange {
    // Never answers by itself: a request leaves the shares as they were until a test calls
    // downloaded(), so the time between request and result can be checked too.
    void start(managerAchievements&) override { ++downloads; }
    void sendAchivToServer(managerAchievements&, statistic&) override {}
    void sendErrorToServer(const std::string&, const std::string&) override {}
    int downloads = 0;
};

// Keeps the row list's changes in order of arrival, so that a test can tell a rebuild (one more
// Reset) from rows that stayed (no further Reset).
struct Recorder final : chat::ListListener {
    void changed(const chat::ListChange& c) override { seen.push_back(c); }
    size_t resets() const {
        size_t n = 0;
        for (const auto& c : seen) n += c.kind == chat::ListChange::Kind::Reset;
        return n;
    }
    std::vector<chat::ListChange> seen;
};

// The fixture story's table has 37 ("Связь") and 101 ("Финал").
class AchievementsScreenTest : public ::testing::Test {
protected:
    // The globals are static and outlive a test, so they are reset first and the font coefficient
    // is set after that. The server is in place before mc.start(), so a request made during the
    // start reaches the counter. The recorder joins last and sees just what happens after the
    // start.
    AchievementsScreenTest() {
        CsGlobals::resetCsGlobals();
        CsGlobals::FontCoefficient = 1.0f;
        canvas.server = &server;
        mc.start();
        screen.changes.add(&recorder);
    }
    // Runs before the members are destroyed. The recorder is declared last and so dies before the
    // screen; it has to leave the listener list while both still exist.
    ~AchievementsScreenTest() override {
        screen.changes.remove(&recorder);
        canvas.server = nullptr;
        CsGlobals::resetCsGlobals();
    }

    statistic& stat() { return mc.Context()->Stat(); }
    managerAchievements& ma() { return *mc.getMA(); }
    // The story reaches a state; a second later the clock has moved on.
    void unlock(int32_t state) {
        // Marks the state in memory without saving. The clock step afterwards gives two unlocks in
        // a row different times, which the newest-first order of the rows depends on.
        stat().checkCurrentAchiev(state);
        tp.time.advance(1);
    }
    // A download of the shares succeeds with this text.
    void downloaded(const std::string& text) {
        // The third word of the text holds key:share pairs joined by "_", as in "a b 37:30_101:5".
        // The flag set next is what counts as having downloaded once; without it the screen would
        // still be at its no-connection state.
        ma().updateAchievments(text);
        ma().FirstDataLoad(true);
    }
    void frames(int n, double each = Frame) {
        for (int i = 0; i < n; ++i) tp.frameLoop.frame(each);
    }

    // Declaration order is construction order here: the canvas takes tp.services, the parts below
    // take the canvas, and the dialog also takes the bubbles. Moving a member above what it refers
    // to would hand it an object not yet built.
    testing::TestPlatform tp;
    RecordingServer server;
    scene::Canvas canvas{tp.services};
    chat::InitListOfDialog list{canvas};
    chat::InitDialogue bubbles{canvas};
    chat::Controller_Dialog dialog{canvas, bubbles};
    chat::ButtonOnPanelListOfDialogs panel{canvas};
    driver::mainComposition mc{canvas};
    WorkWithAchievements screen{canvas};
    Recorder recorder;
};

TEST_F(AchievementsScreenTest, WithoutUnlocksTheNoAchievementsPanelShowsEvenWithoutShares) {
    ASSERT_TRUE(mc.getAchievements().empty());
    ASSERT_FALSE(mc.isLoadAchive());
    EXPECT_EQ(canvas.achievements, &screen);
    panel.openAchievements();
    // -3 stands in currentDialog while the achievements are open; closing them puts -1 there, as
    // the next test checks.
    EXPECT_EQ(CsGlobals::currentDialog, -3);
    EXPECT_EQ(screen.content, Content::NoAchievements);
    EXPECT_TRUE(screen.rows.empty());
    EXPECT_FALSE(screen.animating());
    // 1080 x 1920: H / 6 = 320.
    EXPECT_EQ(screen.panelLayout(), (WorkWithAchievements::PanelLayout{1080, 1759, {270, 150}}));

    // Shares alone change nothing: with no unlock the content stays NoAchievements, so that check
    // wins over the one for a connection. The panel is closed and opened again to have the content
    // picked anew.
    downloaded("a b 37:50");
    panel.closeAchievements();
    panel.openAchievements();
    EXPECT_EQ(screen.content, Content::NoAchievements);
}

TEST_F(AchievementsScreenTest, OnlyAnOpeningWithSharesClearsTheNewAchievementIndicator) {
    unlock(37);
    mc.setStarNewAchievements();
    ASSERT_TRUE(mc.isNewAchievement);
    ASSERT_GT(mc.starOpacity, 0);

    // Never downloaded: the no-connection panel, and the indicator stays.
    panel.openAchievements();
    EXPECT_EQ(screen.content, Content::NoConnection);
    EXPECT_EQ(screen.panelLayout(), (WorkWithAchievements::PanelLayout{1080, 1759, {320, 110, 65, -480}}));
    EXPECT_EQ(mc.panelMarker->sprite, "icons/goldCircle");
    panel.closeAchievements();
    // Seeing the no-connection panel does not count as seeing the achievement, so the statistic's
    // mark, the composition's flag and the star all outlast this visit.
    EXPECT_TRUE(mc.isNewAchievements());
    EXPECT_TRUE(mc.isNewAchievement);
    EXPECT_GT(mc.starOpacity, 0);

    downloaded("a b 37:12.7");
    panel.openAchievements();
    EXPECT_EQ(screen.content, Content::Rows);
    // Showing the rows clears the mark and the marker's gold circle while the panel is still open.
    // The flag and the star's opacity are checked after closing.
    EXPECT_FALSE(mc.isNewAchievements());
    EXPECT_NE(mc.panelMarker->sprite, "icons/goldCircle");
    panel.closeAchievements();
    EXPECT_FALSE(mc.isNewAchievement);
    EXPECT_EQ(mc.starOpacity, 0);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
}

TEST_F(AchievementsScreenTest, RowsAreNewestFirstAndAShareNeverDownloadedIsNotKnownYet) {
    unlock(37);
    unlock(101);
    downloaded("a b 37:12.7");  // 101 is not mentioned
    panel.openAchievements();
    ASSERT_EQ(screen.rows.size(), 2u);
    const AchievementRow& latest = screen.rows[0];
    EXPECT_EQ(latest.key, 101);
    EXPECT_EQ(latest.title, "Финал");
    EXPECT_EQ(latest.description, "Дойти до конца");
    EXPECT_FALSE(latest.shareKnown);
    EXPECT_EQ(latest.agreement, WorkWithAchievements::UnknownShareSentence);
    EXPECT_EQ(latest.gaugeText, WorkWithAchievements::UnknownShareGauge);
    // An unknown share must not reach the player as a number, so the sentence may not contain -1
    // in place of a percentage.
    EXPECT_EQ(latest.agreement.find("-1"), std::string::npos);
    const AchievementRow& earlier = screen.rows[1];
    EXPECT_EQ(earlier.key, 37);
    EXPECT_EQ(earlier.title, "Связь");
    // The fraction is dropped, not rounded: 12.7 gives 12 in the sentence and the gauge text, and
    // 0.12 as the gauge's target.
    EXPECT_EQ(earlier.agreement, "С вами согласны 12% игроков.");
    EXPECT_EQ(earlier.gaugeText, "12%");
    EXPECT_DOUBLE_EQ(earlier.target, 0.12);

    // Three seconds, far more than the 15 frames that 12 percent needs, so a gauge still at 0 here
    // is one that does not move at all.
    frames(180);
    EXPECT_EQ(screen.rows[0].fill, 0) << "an unknown share leaves its gauge empty";
    EXPECT_DOUBLE_EQ(screen.rows[1].fill, 0.12);
    EXPECT_FALSE(screen.animating());
    // Nothing to replay on an unknown share.
    screen.tapGauge(0);
    EXPECT_FALSE(screen.animating());

    // A later download names it: the update button shows it at once, the share is known.
    downloaded("a b 101:40");
    // The panel stays open meanwhile. The fake server answers nothing, so what the click shows
    // comes from the text handed over one line earlier.
    screen.ClickButtonUpdateInAchive();
    ASSERT_EQ(screen.rows.size(), 2u);
    EXPECT_EQ(screen.rows[0].agreement, "С вами согласны 40% игроков.");
    EXPECT_TRUE(screen.rows[0].shareKnown);
}

TEST_F(AchievementsScreenTest, GaugesGrowByHalfACirclePerSecondWhateverTheFrameRate) {
    struct Case {
        const char* text;
        double frame;   // seconds per frame
        int before;     // frames after which the gauge is still growing
        int full;       // frames after which it has reached its share
        double target;
    };
    const Case cases[] = {
        {"a b 37:100", Frame, 119, 120, 1.0},          // 100 percent takes two seconds
        {"a b 37:50", Frame, 59, 60, 0.5},             // half takes one
        {"a b 37:100", 1.0 / 144, 287, 288, 1.0},      // a 144 Hz display: still two seconds
        {"a b 37:100", 1.0 / 20, 39, 40, 1.0},         // 20 frames a second: three steps each
    };
    unlock(37);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " frame " + std::to_string(c.frame));
        // The unlock is the same in each case, so the one row has to take its target from the
        // latest text, for example 0.5 after a case that ended at 1.0.
        downloaded(c.text);
        panel.openAchievements();
        ASSERT_EQ(screen.rows.size(), 1u);
        EXPECT_EQ(screen.rows[0].fill, 0);
        EXPECT_TRUE(screen.flag);
        // One frame short of the end, so the two checks pin the duration to a single frame: at 144
        // Hz, 287 frames give about 0.997 and the 288th gives 1.0.
        frames(c.before, c.frame);
        EXPECT_LT(screen.rows[0].fill, c.target);
        EXPECT_TRUE(screen.animating());
        frames(c.full - c.before, c.frame);
        // Compared exactly on purpose: the last step has to land on the share itself and not on a
        // sum of small steps close to it.
        EXPECT_EQ(screen.rows[0].fill, c.target);
        EXPECT_FALSE(screen.animating());
        panel.closeAchievements();
    }
    // A stalled frame catches up at once.
    panel.openAchievements();
    // Five seconds would be 2.5 circles; the growth is cut at the share, which is still 1.0 from
    // the last case.
    frames(1, 5.0);
    EXPECT_EQ(screen.rows[0].fill, 1.0);
    EXPECT_FALSE(screen.animating());
}

TEST_F(AchievementsScreenTest, ATapReplaysOnlyAFinishedGauge) {
    unlock(37);
    downloaded("a b 37:12");
    panel.openAchievements();
    // 5 / 120 is about 0.042, well inside the growth towards 0.12.
    frames(5);
    const double growing = screen.rows[0].fill;
    ASSERT_GT(growing, 0);
    ASSERT_LT(growing, 0.12);
    screen.tapGauge(0);
    EXPECT_FALSE(screen.rows[0].replay) << "a tap while the gauge grows is ignored";
    EXPECT_FALSE(screen.secondFlag);
    frames(10);  // 15 frames make 0.125, cut to the share
    ASSERT_EQ(screen.rows[0].fill, 0.12);
    ASSERT_FALSE(screen.animating());

    // Up to full at a circle per second (0.88 s, 53 frames), empty, then grow again (15 frames).
    screen.tapGauge(0);
    // secondFlag is set while a tapped gauge runs up to full, flag while gauges grow to their
    // share. The replay passes from the first to the second.
    EXPECT_TRUE(screen.secondFlag);
    // 0.12 + 52 / 60 is about 0.987, one frame before full.
    frames(52);
    EXPECT_GT(screen.rows[0].fill, 0.98);
    EXPECT_LT(screen.rows[0].fill, 1.0);
    screen.tapGauge(0);  // moving: ignored, nothing doubles
    // The 53rd frame reaches full and empties the gauge at once, so a fill of 1.0 is not seen
    // between frames.
    frames(1);
    EXPECT_EQ(screen.rows[0].fill, 0);
    EXPECT_FALSE(screen.rows[0].replay);
    EXPECT_FALSE(screen.secondFlag);
    EXPECT_TRUE(screen.flag);
    // 14 / 120 is about 0.117, still under the share; the next frame would make 0.125 and is cut
    // to 0.12.
    frames(14);
    EXPECT_LT(screen.rows[0].fill, 0.12);
    frames(1);
    EXPECT_EQ(screen.rows[0].fill, 0.12);
    EXPECT_FALSE(screen.animating());
    screen.tapGauge(7);  // no such row
    EXPECT_FALSE(screen.animating());
}

TEST_F(AchievementsScreenTest, AFullGaugeReplaysByEmptyingAndGrowingAgain) {
    unlock(37);
    downloaded("a b 37:100");
    panel.openAchievements();
    frames(120);
    ASSERT_EQ(screen.rows[0].fill, 1.0);
    screen.tapGauge(0);
    // The gauge is already full, so the run-up has nothing left to do and ends within one frame.
    // The growth then takes its usual 120 frames.
    frames(1);
    EXPECT_EQ(screen.rows[0].fill, 0);
    EXPECT_FALSE(screen.secondFlag);
    frames(120);
    EXPECT_EQ(screen.rows[0].fill, 1.0);
    EXPECT_FALSE(screen.animating()) << "no animation left running for nothing";
}

TEST_F(AchievementsScreenTest, OpeningsWithoutANewUnlockKeepTheRowsAndGrowThemAgain) {
    unlock(37);
    // 101 has a share but is not unlocked, so it gets no row.
    downloaded("a b 37:30_101:5");
    panel.openAchievements();
    ASSERT_EQ(screen.rows.size(), 1u);
    frames(20);
    const double partway = screen.rows[0].fill;
    ASSERT_GT(partway, 0);
    // Closing stops the gauges where they are.
    panel.closeAchievements();
    EXPECT_FALSE(screen.animating());
    // Enough frames to have finished the gauge, which stood at about 0.167 of 0.3, so an unchanged
    // fill shows that closing stopped it.
    frames(60);
    EXPECT_EQ(screen.rows[0].fill, partway);

    // The first opening has already been recorded, so the later checks compare against this count
    // and not against zero.
    const size_t resets = recorder.resets();
    panel.openAchievements();
    EXPECT_EQ(recorder.resets(), resets) << "the same rows stay";
    EXPECT_EQ(screen.rows[0].fill, 0);
    EXPECT_TRUE(screen.flag);
    frames(36);
    EXPECT_EQ(screen.rows[0].fill, 0.3);
    panel.closeAchievements();

    // Something new: the rows are rebuilt with it on top.
    unlock(101);
    panel.openAchievements();
    EXPECT_EQ(recorder.resets(), resets + 1);
    ASSERT_EQ(screen.rows.size(), 2u);
    EXPECT_EQ(screen.rows[0].key, 101);
    // The older row starts from empty as well, although it had reached 0.3 before the rebuild.
    EXPECT_EQ(screen.rows[1].fill, 0);
}

TEST_F(AchievementsScreenTest, TheUpdateButtonStartsADownloadAndShowsTheRowsOnceItSucceeded) {
    unlock(37);
    panel.openAchievements();
    ASSERT_EQ(screen.content, Content::NoConnection);
    // Measured as a difference, so requests made before the click do not matter.
    const int before = server.downloads;
    screen.ClickButtonUpdateInAchive();
    EXPECT_EQ(server.downloads, before + 1);
    EXPECT_EQ(screen.content, Content::NoConnection) << "the download is still on its way";
    EXPECT_TRUE(mc.isNewAchievements());

    downloaded("a b 37:64");
    screen.ClickButtonUpdateInAchive();
    // The click asks for another download even though shares are there, and shows the rows from
    // those it has without waiting for the answer.
    EXPECT_EQ(server.downloads, before + 2);
    EXPECT_EQ(screen.content, Content::Rows);
    ASSERT_EQ(screen.rows.size(), 1u);
    EXPECT_EQ(screen.rows[0].gaugeText, "64%");
    EXPECT_TRUE(screen.flag);
    EXPECT_FALSE(mc.isNewAchievements());
    EXPECT_NE(mc.panelMarker->sprite, "icons/goldCircle");
}

}  // namespace
}  // namespace parlevo::statistic
