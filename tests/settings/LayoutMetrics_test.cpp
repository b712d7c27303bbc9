/*
 * Pins the pixel arithmetic of the layout functions to worked numbers. platformMetrics turns a
 * screen height and two system bar heights into a PlatformSettings; that value, or one built by
 * withHeader, goes with the window size into fixedParts, templateSizes, settingsListLayout or
 * fillerHeight. templateSizes and settingsListLayout also take a font factor. paneLayout stands
 * apart and works from window size and pixel ratio. Only the store test touches shared state,
 * CsGlobals::platformSettings, and it resets that at its end; the other tests pass plain values,
 * so their order does not matter.
 */
#include "settings/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/CsGlobals.h"
#include "support/TestPlatform.h"

namespace parlevo::settings {
namespace {

// Builds metrics with a freely chosen header height. platformMetrics yields just five headers (87,
// 125, 162, 212, 225), so values around a threshold such as 140 can only be reached this way.
// Fields not set here keep their defaults.
PlatformSettings withHeader(int32_t P, int32_t text = 32, int32_t time = 22) {
    PlatformSettings ps;
    ps.HeightTopPanel = P;
    ps.FontSizeText = text;
    ps.FontSizeNavigationBar = 38;
    ps.FontSizeForTime = time;
    ps.HeightStatuBarImage = 40;
    return ps;
}

// Rows come in pairs that mark both ends of a step. An upper bound belongs to the lower step: 1000
// still gives 0.7, 1001 gives 1.0.
TEST(LayoutMetrics, HeaderAndFontsFollowTheScreenHeightInFiveSteps) {
    struct Case {
        int32_t height;
        float scale;
        PlatformSettings expected;  // text, title, time, status bar, header, navigation bar, picture bar
    };
    // Expected values are the 1.0 row times the scale with the fraction dropped, not rounded: 125
    // x 1.3 = 162.5 gives 162, and 22 x 1.3 = 28.6 gives 28.
    const Case cases[] = {
        {600, 0.7f, {22, 26, 15, 0, 87, 0, 28}},
        {1000, 0.7f, {22, 26, 15, 0, 87, 0, 28}},
        {1001, 1.0f, {32, 38, 22, 0, 125, 0, 40}},
        {1800, 1.0f, {32, 38, 22, 0, 125, 0, 40}},
        {1801, 1.3f, {41, 49, 28, 0, 162, 0, 52}},
        {2500, 1.3f, {41, 49, 28, 0, 162, 0, 52}},
        {2501, 1.7f, {54, 64, 37, 0, 212, 0, 68}},
        {2800, 1.7f, {54, 64, 37, 0, 212, 0, 68}},
        {2801, 1.8f, {57, 68, 39, 0, 225, 0, 72}},
        {4000, 1.8f, {57, 68, 39, 0, 225, 0, 72}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        // An exact comparison, so the function has to return the very float of the literal, not a
        // value computed close to it.
        EXPECT_EQ(heightScale(c.height), c.scale);
        const PlatformSettings ps = platformMetrics(c.height, 0, 0);
        EXPECT_EQ(ps.HeightTopPanel, c.expected.HeightTopPanel);
        EXPECT_EQ(ps.FontSizeText, c.expected.FontSizeText);
        EXPECT_EQ(ps.FontSizeNavigationBar, c.expected.FontSizeNavigationBar);
        EXPECT_EQ(ps.FontSizeForTime, c.expected.FontSizeForTime);
        EXPECT_EQ(ps.HeightStatuBarImage, c.expected.HeightStatuBarImage);
        // The field checks above name what differs; this one also covers the two system bars,
        // which must stay 0 when 0 is passed in.
        EXPECT_EQ(ps, c.expected);
    }
}

TEST(LayoutMetrics, TheSystemBarsPassThroughAndAbsentOnesAreZero) {
    const PlatformSettings phone = platformMetrics(2400, 96, 132);
    EXPECT_EQ(phone.HeightStatusBar, 96);
    EXPECT_EQ(phone.HeightBottomPanel, 132);
    const PlatformSettings desktop = platformMetrics(768, 0, 0);
    EXPECT_EQ(desktop.HeightBottomPanel, 0);
    const FixedParts fp = fixedParts(desktop, 432, 768);
    EXPECT_EQ(fp.bottomBarHeight, 0);
    EXPECT_EQ(fp.topBarHeight, 0);
    EXPECT_EQ(fp.barWidth, 432);
}

TEST(LayoutMetrics, TheStoreTakesItsMetricsFromTheDevicesScreen) {
    // Must exist before the first InitializePlatform call, because the metrics checked below
    // follow the screen held in platform.device.
    testing::TestPlatform platform;
    using driver::CsGlobals;
    CsGlobals::InitializePlatform();
    // The default screen is a 1080 x 1920 phone without bars.
    EXPECT_EQ(CsGlobals::platformSettings, (PlatformSettings{41, 49, 28, 0, 162, 0, 52}));
    platform.device.setScreen({432, 768, 0, 0});
    // Changing the device's screen is followed by a new call before the store is checked; each
    // call replaces the metrics of the previous screen.
    CsGlobals::InitializePlatform();
    EXPECT_EQ(CsGlobals::platformSettings, (PlatformSettings{22, 26, 15, 0, 87, 0, 28}));
    // The third number is the status bar and arrives unscaled as 96, while the height 3040 selects
    // the 1.8 step for the rest.
    platform.device.setScreen({1440, 3040, 96, 0});
    CsGlobals::InitializePlatform();
    EXPECT_EQ(CsGlobals::platformSettings, (PlatformSettings{57, 68, 39, 96, 225, 0, 72}));
    // The store is static and outlives this test, so it is emptied to keep a 3040 pixel phone's
    // metrics from reaching a later test in the same process.
    CsGlobals::platformSettings = {};
}

TEST(LayoutMetrics, TemplateSizesAtTheDefaultHeaderAndFontFactor) {
    const PlatformSettings ps = platformMetrics(1500, 0, 0);  // P 125
    // The height given here need not match the one behind the metrics. Fonts come from ps (text
    // 32, time 22), while 1080 and 1920 serve the parts that depend on the window's size or shape.
    const TemplateSizes t = templateSizes(ps, 1.0f, 1080, 1920);
    EXPECT_EQ(t.D, 32);
    EXPECT_EQ(t.T, 22);
    EXPECT_FLOAT_EQ(t.E, 48.0f);
    EXPECT_EQ(t.R, 136);
    EXPECT_EQ(t.G, 59);

    // The row is R plus 40 pixels: 136 + 40 = 176. The avatar fills R itself and its holder is 15
    // wider, 151.
    EXPECT_EQ(t.dialogInList.height, 176);
    EXPECT_EQ(t.dialogInList.avatar, 136);
    EXPECT_EQ(t.dialogInList.avatarHolderWidth, 151);
    EXPECT_EQ(t.dialogInList.nameFont, 34);
    EXPECT_EQ(t.dialogInList.timeFont, 32);
    EXPECT_EQ(t.dialogInList.previewFont, 32);
    EXPECT_EQ(t.dialogInList.textSpacing, 8);
    EXPECT_EQ(t.dialogInList.headerLineHeight, 59);
    EXPECT_EQ(t.dialogInList.previewLineHeight, 115);

    EXPECT_EQ(t.textMessages.textFont, 32);
    EXPECT_EQ(t.textMessages.timeFont, 22);
    EXPECT_FLOAT_EQ(t.textMessages.timeLineHeight, 48.0f);
    EXPECT_EQ(t.newsMessages.readMoreFont, 32);
    EXPECT_EQ(t.dateLabelFont, 32);
    EXPECT_EQ(t.answerFont, 32);
    EXPECT_EQ(t.groupTextMessages.avatar, 65);
    EXPECT_EQ(t.groupImageAvatar, 65);

    // The play control is 0.7 of the header with the fraction dropped, 87.5 to 87, so it follows
    // the header and not the font; the bubble is 16 times the text size, 16 x 32 = 512.
    EXPECT_EQ(t.voiceMessages.playControl, 87);
    EXPECT_EQ(t.voiceMessages.playIcon, 62);
    EXPECT_EQ(t.voiceMessages.bubbleWidth, 512);
    EXPECT_EQ(t.voiceMessages.durationFont, 27);
    EXPECT_EQ(t.voiceGroupMessage.durationFont, 27);

    EXPECT_EQ(t.imageFullScreen.headerHeight, 125);
    EXPECT_EQ(t.imageFullScreen.headerWidth, 1080);
    EXPECT_EQ(t.imageFullScreen.backButtonHeight, 75);
    EXPECT_EQ(t.imageFullScreen.backButtonWidth, 225);
    EXPECT_EQ(t.imageFullScreen.arrow, 75);
    EXPECT_EQ(t.imageFullScreen.labelX, 0);

    EXPECT_EQ(t.switchers.height, 100);
    EXPECT_EQ(t.switchers.labelWidth, 830);
    EXPECT_FALSE(t.switchers.large);

    EXPECT_EQ(t.errorNotConnection.secondTextFont, 22);
    EXPECT_EQ(t.errorNotConnection.buttonHeight, 64);
    EXPECT_FLOAT_EQ(t.errorNotConnection.buttonWidth, 272.0f);

    // These build on R = 136: the body is R, the row one pixel more, and the gauge R - 15 = 121.
    // The text holder is what the ring leaves, 121 - 65 = 56.
    EXPECT_EQ(t.achives.height, 137);
    EXPECT_EQ(t.achives.bodyHeight, 136);
    EXPECT_EQ(t.achives.gauge, 121);
    EXPECT_FLOAT_EQ(t.achives.gaugeTextHolder, 56.0f);  // 1080 / 1920 is wider than 0.55: r = 65
    EXPECT_EQ(t.achives.gaugeFont, 29);
    EXPECT_EQ(t.achives.titleMinFont, 22);
    EXPECT_EQ(t.achives.descriptionFont, 27);
}

// D and T are scaled and then cut to whole pixels: 41 x 0.85 = 34.85 gives 34. E keeps its
// fraction and is taken from the uncut product, 1.5 x 34.85 = 52.275; starting from 34 it would be
// 51.
TEST(LayoutMetrics, TheFontFactorScalesTextAndWhatGrowsWithIt) {
    struct Case {
        float k;
        int32_t D, T;
        float E;
        int32_t R, G;
    };
    // Text 41 and time 28: a 1920 pixel screen.
    const Case cases[] = {
        {0.85f, 34, 23, 52.275f, 144, 62},
        {1.0f, 41, 28, 61.5f, 174, 75},
        {1.15f, 47, 32, 70.725f, 199, 86},
    };
    const PlatformSettings ps = platformMetrics(1920, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.k));
        const TemplateSizes t = templateSizes(ps, c.k, 1080, 1920);
        EXPECT_EQ(t.D, c.D);
        EXPECT_EQ(t.T, c.T);
        EXPECT_FLOAT_EQ(t.E, c.E);
        EXPECT_EQ(t.R, c.R);
        EXPECT_EQ(t.G, c.G);
        EXPECT_EQ(t.dialogInList.height, c.R + 40);
        EXPECT_EQ(t.textMessages.textFont, c.D);
        EXPECT_EQ(t.voiceMessages.bubbleWidth, 16 * c.D);
        // The header-sized parts stay.
        EXPECT_EQ(t.voiceMessages.playControl, 113);
        EXPECT_EQ(t.groupTextMessages.avatar, 100);
    }
    // 0.85 of text 32 is 27.2: the fraction is dropped.
    EXPECT_EQ(templateSizes(platformMetrics(1500, 0, 0), 0.85f, 1080, 1500).D, 27);
}

// Two different comparisons meet at 140. The margin already changes at 140 itself, while avatar,
// arrows, back spacing and ring change only above it, so the middle row mixes new and old values.
TEST(LayoutMetrics, ThresholdsOnTheHeaderHeight) {
    struct Case {
        int32_t P;
        int32_t margin, groupAvatar, arrows, backSpacing;
        float gaugeRing;  // r, on a screen narrower than 0.55
    };
    const Case cases[] = {
        {139, 10, 65, 50, 10, 40},
        {140, 20, 65, 50, 10, 40},
        {141, 20, 100, 75, 15, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("header " + std::to_string(c.P));
        const PlatformSettings ps = withHeader(c.P);
        // A height of 2000 stays below the 2500 limit that overrides the back spacing, and 1000 /
        // 2000 = 0.5 keeps the gauge on its narrow-screen ring.
        const FixedParts fp = fixedParts(ps, 1000, 2000);
        EXPECT_EQ(fp.messageList.marginHorizontal, c.margin);
        EXPECT_EQ(fp.messageList.marginVertical, c.margin + 5);
        EXPECT_EQ(fp.messageList.spacing, c.margin);
        EXPECT_EQ(fp.backHeader.back.spacing, c.backSpacing);
        EXPECT_EQ(fp.conversationHeader.back.spacing, c.backSpacing);
        const TemplateSizes t = templateSizes(ps, 1.0f, 1000, 2000);
        EXPECT_EQ(t.groupTextMessages.avatar, c.groupAvatar);
        // With text 32, R is 136 in each row, so only the ring moves the result: 121 - 40 = 81 up
        // to header 140, then 121 - 75 = 46.
        EXPECT_FLOAT_EQ(t.achives.gaugeTextHolder, static_cast<float>(t.R - 15) - c.gaugeRing);
        EXPECT_EQ(settingsListLayout(ps, 1.0f, 1000, 2000).A, c.arrows);
    }
    // Above 2500 pixels the back button's spacing is 20 whatever the header.
    EXPECT_EQ(fixedParts(withHeader(125), 1440, 2501).backHeader.back.spacing, 20);
    // The gauge's ring narrows by the font factor.
    EXPECT_FLOAT_EQ(templateSizes(withHeader(125), 1.15f, 1000, 2000).achives.gaugeTextHolder,
                    static_cast<float>(templateSizes(withHeader(125), 1.15f, 1000, 2000).R - 15) - 40 * 1.15f);
}

// fixedParts takes no font factor, so header texts keep the sizes in ps whatever text size the
// user has chosen for the lists.
TEST(LayoutMetrics, FixedPartsOfTheScreens) {
    const PlatformSettings ps = platformMetrics(1500, 0, 0);  // P 125, text 32, titles 38
    const FixedParts fp = fixedParts(ps, 720, 1500);
    EXPECT_EQ(fp.headerHeight, 125);
    EXPECT_EQ(fp.listHeader.achievementsButton, 100);
    EXPECT_EQ(fp.listHeader.newAchievementIndicator, 100);
    EXPECT_EQ(fp.listHeader.titleWidth, 160);
    EXPECT_EQ(fp.listHeader.titleHeight, 30);
    EXPECT_EQ(fp.listHeader.titleFont, 38);
    EXPECT_EQ(fp.listHeader.settingsButton, 80);

    const auto& back = fp.backHeader.back;
    EXPECT_EQ(back.height, 125);
    EXPECT_EQ(back.width, 150);
    EXPECT_EQ(back.arrow, 75);
    EXPECT_FLOAT_EQ(back.badge, 48.75f);
    EXPECT_EQ(back.badgeFont, 32);
    EXPECT_EQ(back.labelWidth, 225);
    EXPECT_EQ(back.labelFont, 32);
    EXPECT_EQ(fp.backHeader.titleFont, 38);
    EXPECT_EQ(fp.backHeader.infoButton, 80);

    // The conversation header's back button is 25 pixels lower than the plain one, 125 - 25 = 100.
    // The title block takes the window width less 1.75 headers: 720 - 218.75 = 501.25.
    const auto& conv = fp.conversationHeader;
    EXPECT_EQ(conv.back.height, 100);
    EXPECT_EQ(conv.back.width, 150);
    EXPECT_FLOAT_EQ(conv.titleBlockWidth, 501.25f);
    EXPECT_EQ(conv.titleBlockHeight, 75);
    EXPECT_EQ(conv.nameFont, 38);
    EXPECT_EQ(conv.statusFont, 29);
    EXPECT_EQ(conv.avatar, 110);
}

// The large variants depend on the height argument, not on the metrics: the same ps gives large
// parts at 2501 and ordinary ones at 2500.
TEST(LayoutMetrics, LargeScreensGetTheirOwnSwitchSliderAndViewerLabel) {
    const PlatformSettings ps = platformMetrics(2501, 0, 0);
    const TemplateSizes t = templateSizes(ps, 1.0f, 1440, 2501);
    EXPECT_TRUE(t.switchers.large);
    EXPECT_EQ(t.switchers.switchWidth, 155);
    EXPECT_EQ(t.switchers.switchHeight, 70);
    EXPECT_EQ(t.switchers.knob, 65);
    EXPECT_EQ(TemplateSizes::LargeKnobPicture, "icons/whiteCircle80x80");
    EXPECT_EQ(t.imageFullScreen.labelX, 85);
    const SettingsListLayout l = settingsListLayout(ps, 1.0f, 1440, 2501);
    EXPECT_TRUE(l.slider.large);
    EXPECT_EQ(l.slider.handleWidth, 67);
    EXPECT_FALSE(templateSizes(ps, 1.0f, 1440, 2500).switchers.large);
    EXPECT_FALSE(settingsListLayout(ps, 1.0f, 1440, 2500).slider.large);
}

TEST(LayoutMetrics, SettingsListOnAPhone) {
    const PlatformSettings ps = platformMetrics(1920, 0, 0);  // P 162, text 41, picture bar 52
    const SettingsListLayout l = settingsListLayout(ps, 1.0f, 1080, 1920);
    EXPECT_EQ(l.A, 75);
    // A plain row is the header less 25, 162 - 25 = 137, and its background is one pixel lower,
    // which leaves a one pixel gap between rows. The hint row uses the full header, with 162 and
    // 161.
    EXPECT_EQ(l.plainRowHeight, 137);
    EXPECT_EQ(l.plainRowBackgroundHeight, 136);
    EXPECT_EQ(l.hint.height, 162);
    EXPECT_EQ(l.hint.backgroundHeight, 161);
    EXPECT_EQ(l.hint.icon, 113);
    EXPECT_EQ(l.hint.textFont, 34);
    EXPECT_EQ(l.hint.textWidth, 857);
    EXPECT_EQ(l.caption.height, 137);
    EXPECT_EQ(l.caption.font, 41);
    EXPECT_EQ(l.slider.width, 980);

    // Positions are worked out from the right: the right arrow is at 1080 - 40 - 75 = 965, the
    // value at 965 - 267.3 = 697.7 and the left arrow 75 before that, at 622.7.
    const auto& mode = l.modeSelector;
    EXPECT_FLOAT_EQ(mode.valueWidth, 267.3f);
    EXPECT_FLOAT_EQ(mode.leftArrowX, 622.7f);
    EXPECT_FLOAT_EQ(mode.valueX, 697.7f);
    EXPECT_FLOAT_EQ(mode.rightArrowX, 965.0f);
    // Same chain with a value one header wide: 965 - 162 = 803, then 728 for the left arrow. The
    // caption ends up 60 pixels narrower than that position, 668.
    const auto& font = l.fontSelector;
    EXPECT_FLOAT_EQ(font.captionWidth, 668.0f);
    EXPECT_FLOAT_EQ(font.valueWidth, 162.0f);
    EXPECT_FLOAT_EQ(font.leftArrowX, 728.0f);
    EXPECT_FLOAT_EQ(font.valueX, 803.0f);
    EXPECT_FLOAT_EQ(font.rightArrowX, 965.0f);
    // Arrow, value, arrow side by side, ending 40 pixels from the right edge.
    for (const auto* s : {&mode, &font}) {
        EXPECT_FLOAT_EQ(s->leftArrowX + static_cast<float>(s->arrow), s->valueX);
        // The sum of two rounded floats may miss the third by a few last digits, so this check
        // allows a fixed tolerance.
        EXPECT_NEAR(s->valueX + s->valueWidth, s->rightArrowX, 1e-3);
        EXPECT_FLOAT_EQ(s->rightArrowX + static_cast<float>(s->arrow), 1040.0f);
        EXPECT_EQ(s->height, 137);
        EXPECT_EQ(s->backgroundHeight, 136);
        EXPECT_EQ(s->font, 41);
    }
    EXPECT_EQ(l.filler.width, 1080);
    EXPECT_EQ(l.filler.height, 191);  // 1920 + 150 - 52 - 11 x 162 - 137 / 3
    EXPECT_EQ(l.buttonRow.width, 1080);
    EXPECT_EQ(l.buttonRow.height, 137);
    EXPECT_EQ(settingsListLayout(ps, 1.15f, 1080, 1920).buttonRow.font, 47);
}

// The replacement starts at zero, not below a hundred: a remainder of 1 is kept as 1, while 0 or a
// negative remainder becomes 100.
TEST(LayoutMetrics, TheFillerIsAHundredPixelsWhenNoRoomIsLeft) {
    struct Case {
        const char* name;
        PlatformSettings ps;
        int32_t height;
        int32_t filler;
    };
    // Here 1000 + 150 - 28 - 11 x 87 - 62 / 3 = 145 with integer division (62 / 3 is 20), less the
    // status bar S. S = 144 leaves 1, S = 145 leaves 0.
    const PlatformSettings low = platformMetrics(1000, 0, 0);  // P 87, picture bar 28: F = 145 - S
    auto withStatusBar = [low](int32_t s) {
        PlatformSettings ps = low;
        ps.HeightStatusBar = s;
        return ps;
    };
    PlatformSettings tiny = withHeader(11);
    // Removing the picture bar leaves just the header terms in the sum: 1150 - 121 + 4 = 1033.
    // Rounding the quotient down instead would give 1034.
    tiny.HeightStatuBarImage = 0;
    const Case cases[] = {
        {"one pixel left", withStatusBar(144), 1000, 1},
        {"nothing left", withStatusBar(145), 1000, 100},
        {"a tall status bar on a low screen", withStatusBar(300), 1000, 100},
        // (11 - 25) / 3 is -4, not -5: the division truncates towards zero.
        {"a header below 25", tiny, 1000, 1000 + 150 - 121 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked directly and through the settings list, so the list cannot drift away from
        // fillerHeight's rule.
        EXPECT_EQ(fillerHeight(c.ps, c.height), c.filler);
        EXPECT_EQ(settingsListLayout(c.ps, 1.0f, 720, c.height).filler.height, c.filler);
    }
}

// The phone-shaped (or any portrait) window keeps its one full-width screen; a landscape one from
// 800 units on gives the list a pane
// of 300 to 400 units and the reading column stops at 680, whatever the pixel ratio.
TEST(PaneLayout, ANarrowWindowIsOneScreenAndAWideOneSplitsWithAReadingColumn) {
    struct Case {
        const char* name;
        int32_t width, height;
        double ratio;
        PaneLayout want;
    };
    // Limits are in units, so they are multiplied by the ratio: 1598 pixels at ratio 2.0 are 799
    // units and stay narrow. A square window counts as landscape. The list takes 30 percent, held
    // to 300 to 400 units: 1280 gives 384, 800 gives 300 instead of 240, 1920 gives 400 instead of
    // 576.
    const Case cases[] = {
        {"the phone form", 432, 768, 1.0, {false, 432, 0, 432, 432, 768}},
        {"a tall phone form keeps its height", 432, 1200, 1.0, {false, 432, 0, 432, 432, 1200}},
        {"just under the desktop width", 799, 600, 1.0, {false, 799, 0, 799, 799, 600}},
        {"the desktop width", 800, 600, 1.0, {true, 300, 300, 500, 500, 600}},
        {"a laptop window", 1280, 800, 1.0, {true, 384, 384, 896, 680, 800}},
        {"maximised: the list and the metrics stop growing", 1920, 1080, 1.0, {true, 400, 400, 1520, 680, 800}},
        {"a double-density 800 units", 1600, 1000, 2.0, {true, 600, 600, 1000, 1000, 1000}},
        {"a double-density phone", 1598, 1000, 2.0, {false, 1598, 0, 1598, 1598, 1000}},
        {"a portrait phone screen", 1080, 1920, 1.0, {false, 1080, 0, 1080, 1080, 1920}},
        {"a square desktop window", 1000, 1000, 1.0, {true, 300, 300, 700, 680, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In a wide window the pane starts where the list ends and takes the rest: 1280 - 384 =
        // 896, of which 680 are for reading. metricsHeight is capped at 800 units there, so 1080
        // gives 800, but 1000 pixels at ratio 2.0 stay below the cap of 1600. Narrow windows keep
        // their full height.
        const PaneLayout p = paneLayout(c.width, c.height, c.ratio);
        EXPECT_EQ(p.wide, c.want.wide);
        EXPECT_EQ(p.listWidth, c.want.listWidth);
        EXPECT_EQ(p.paneX, c.want.paneX);
        EXPECT_EQ(p.paneWidth, c.want.paneWidth);
        EXPECT_EQ(p.readingWidth, c.want.readingWidth);
        EXPECT_EQ(p.metricsHeight, c.want.metricsHeight);
    }
}

}  // namespace
}  // namespace parlevo::settings
