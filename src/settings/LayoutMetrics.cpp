/*
 * Computes the sizes and positions of the screens' parts from the platform's settings, the factor
 * k and the window's width and height. Nothing is stored between calls, so everything has to be
 * computed again when one of these inputs changes. Most sizes are offsets from the top panel's
 * height, called P throughout, or multiples of the text font size. The thresholds on P and on
 * height are separate rules that do not all switch at the same value. The last function decides
 * whether the window is wide enough for a list and a pane side by side.
 */
#include "settings/LayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace parlevo::settings {
namespace {

// Converting first keeps the products in single precision. Computed in double, a product close to
// a whole number could land on its other side, and toInt would then give a size that differs by
// one.
float f(int32_t v) { return static_cast<float>(v); }
// Drops the fraction of a 32-bit product.
int32_t toInt(float v) { return static_cast<int32_t>(v); }

FixedParts::BackButton backButton(const PlatformSettings& ps, int32_t buttonHeight, int32_t screenHeight) {
    const int32_t P = ps.HeightTopPanel;
    FixedParts::BackButton b;
    b.height = buttonHeight;
    b.width = P + 25;
    b.arrow = P - 50;
    b.badge = f(P - 50) * 0.65f;
    b.badgeFont = ps.FontSizeText;
    b.labelWidth = P + 100;
    b.labelFont = ps.FontSizeText;
    // Height is tested first, so a screen over 2500 gets 20 whatever P is. Otherwise P = 140 gives
    // 10 and P = 141 gives 15.
    b.spacing = screenHeight > 2500 ? 20 : P < 141 ? 10 : 15;
    return b;
}

}  // namespace

// Nothing is clamped: the list title's height, P - 95, is positive only for a P above 95.
FixedParts fixedParts(const PlatformSettings& ps, int32_t width, int32_t height) {
    const int32_t P = ps.HeightTopPanel;
    FixedParts fp;
    fp.topBarHeight = ps.HeightStatusBar;
    fp.bottomBarHeight = ps.HeightBottomPanel;
    fp.barWidth = width;
    fp.headerHeight = P;

    fp.listHeader.achievementsButton = P - 25;
    fp.listHeader.newAchievementIndicator = P - 25;
    fp.listHeader.titleWidth = P + 35;
    fp.listHeader.titleHeight = P - 95;
    fp.listHeader.titleFont = ps.FontSizeNavigationBar;
    fp.listHeader.settingsButton = P - 45;

    fp.backHeader.back = backButton(ps, P, height);
    fp.backHeader.titleFont = ps.FontSizeNavigationBar;
    fp.backHeader.infoButton = P - 45;

    // This back button is 25 lower than the one of the other back headers; its remaining sizes are
    // the same.
    fp.conversationHeader.back = backButton(ps, P - 25, height);
    fp.conversationHeader.titleBlockWidth = f(width) - 1.75f * f(P);
    fp.conversationHeader.titleBlockHeight = P - 50;
    fp.conversationHeader.nameFont = ps.FontSizeNavigationBar;
    fp.conversationHeader.statusFont = ps.FontSizeText - 3;
    fp.conversationHeader.avatar = P - 15;

    // Switches one step earlier than the back button's spacing: P = 140 already gives 20 here but
    // still 10 there.
    const int32_t m = P > 139 ? 20 : 10;
    fp.messageList = {m, m + 5, m};
    return fp;
}

TemplateSizes templateSizes(const PlatformSettings& ps, float k, int32_t width, int32_t height) {
    const int32_t P = ps.HeightTopPanel;
    TemplateSizes t;
    // D and T are truncated first and most other sizes build on them. With font size 35 and k = 1,
    // D is 35, R is 148 (from 148.75) and G is 64 (from 64.75), while E keeps its fraction, 52.5.
    t.D = toInt(k * f(ps.FontSizeText));
    t.T = toInt(k * f(ps.FontSizeForTime));
    t.E = f(ps.FontSizeText) * 1.5f * k;
    t.R = toInt(f(t.D) * 4.25f);
    t.G = toInt(f(t.D) * 1.85f);
    const int32_t D = t.D, T = t.T, R = t.R, G = t.G;
    const float E = t.E;

    // Braced lists fill the members in the order of their declaration, so reordering the struct
    // would silently mix up these numbers.
    t.dialogInList = {D + 2, D, D, 8, R + 40, R + 15, R, G, R - G + 38};
    t.textMessages = {D, T, E};
    t.newsMessages = {D, D, T, E};
    t.dateLabelFont = D;
    t.answerFont = D;
    const int32_t groupAvatar = P > 140 ? 100 : 65;
    t.groupTextMessages = {D, T, E, groupAvatar};
    t.groupImageAvatar = groupAvatar;

    auto& v = t.imageFullScreen;
    v.topBarHeight = ps.HeightStatusBar;
    v.headerHeight = P;
    v.headerWidth = width;
    v.backButtonHeight = P - 50;
    v.backButtonWidth = P + 100;
    v.arrow = P - 50;
    v.labelWidth = P + 100;
    v.labelHeight = P - 50;
    v.labelFont = ps.FontSizeText;
    v.labelX = height > 2500 ? 85 : 0;

    t.voiceMessages = {toInt(f(P) * 0.7f), toInt(f(P) * 0.5f), 16 * D, D, D - 5, T, E};
    t.voiceGroupMessage = {D, D, D - 5, T, E};

    auto& s = t.switchers;
    s.labelFont = D;
    s.height = P - 25;
    s.labelWidth = width - 250;
    s.large = height > 2500;
    // At heights up to 2500 the three switch sizes are not set here; check `large` before using
    // them.
    if (s.large) {
        s.switchWidth = 155;
        s.switchHeight = 70;
        s.knob = 65;
    }

    t.errorNotAchive = {D};
    t.errorNotConnection = {D, T, 2 * D, 8.5f * f(D), D};

    // The gauge's text holder leaves a ring whose width follows the screen's shape and header.
    const float ratio = height > 0 ? f(width) / f(height) : 0.0f;
    // The shape decides before the header: 1080 by 1920 has ratio 0.5625 and gives 65 for any P. A
    // height of 0 counts as ratio 0, so P alone decides.
    const int32_t r = ratio > 0.55f ? 65 : P < 141 ? 40 : 75;
    auto& a = t.achives;
    a.height = R + 1;
    a.bodyHeight = R;
    a.gauge = R - 15;
    // The ring grows with k: R = 170, r = 75 and k = 1 leave 155 - 75 = 80 for the text.
    a.gaugeTextHolder = f(R - 15) - f(r) * k;
    a.gaugeFont = D - 3;
    a.titleFont = D;
    a.titleMinFont = D - 10;
    a.descriptionFont = D - 5;
    a.descriptionMinFont = D - 10;
    return t;
}

// What the other rows leave of the height. With P = 140, both status bar heights adding up to 80
// and height 1920, it is 1920 + 150 - 80 - 1540 - 38 = 412. Zero or less becomes 100, but a small
// positive rest stays as it is.
int32_t fillerHeight(const PlatformSettings& ps, int32_t height) {
    const int32_t P = ps.HeightTopPanel;
    const int32_t F = height + 150 - ps.HeightStatusBar - ps.HeightStatuBarImage - 11 * P - (P - 25) / 3;
    return F <= 0 ? 100 : F;
}

SettingsListLayout settingsListLayout(const PlatformSettings& ps, float k, int32_t width, int32_t height) {
    const int32_t P = ps.HeightTopPanel;
    const float W = f(width);
    SettingsListLayout l;
    const int32_t A = P < 141 ? 50 : 75;
    l.A = A;
    const int32_t font = toInt(k * f(ps.FontSizeText));
    l.plainRowHeight = P - 25;
    l.plainRowBackgroundHeight = P - 26;

    const int32_t icon = toInt(f(P) * 0.7f);
    l.hint = {P, P - 1, icon, toInt(k * f(ps.FontSizeText) * 0.85f), width - icon - 110};
    l.caption = {P - 25, font};

    l.slider.width = width - 100;
    l.slider.large = height > 2500;
    if (l.slider.large) {
        l.slider.handleWidth = 67;
        l.slider.handleHeight = 0;
        l.slider.sliderWidth = 65;
        l.slider.sliderHeight = 65;
    }

    auto& m = l.modeSelector;
    m.height = P - 25;
    m.backgroundHeight = P - 26;
    m.valueWidth = 1.65f * f(P);
    m.arrow = A;
    // Positions are counted back from the right edge: a margin of 40, an arrow, the value, an
    // arrow. With width 1080, P = 160 and A = 75 the left arrow is at 626, the value at 701 and
    // the right arrow at 965, each starting where the one before ends.
    m.leftArrowX = W - 1.65f * f(P) - f(2 * A) - 40;
    m.valueX = W - 1.65f * f(P) - f(A) - 40;
    m.rightArrowX = f(width - A - 40);
    m.font = font;

    auto& s = l.fontSelector;
    s.height = P - 25;
    s.backgroundHeight = P - 26;
    // Ends 60 before the left arrow, so a long caption does not run into it.
    s.captionWidth = f(width - 2 * A - P - 100);
    s.valueWidth = f(P);
    s.arrow = A;
    s.leftArrowX = f(width - 2 * A - P - 40);
    s.valueX = f(width - A - P - 40);
    s.rightArrowX = f(width - A - 40);
    s.font = font;

    l.filler = {width, fillerHeight(ps, height)};
    l.buttonRow = {width, P - 25, font};
    return l;
}

}  // namespace parlevo::settings

namespace parlevo::settings {

PaneLayout paneLayout(int32_t width, int32_t height, double devicePixelRatio) {
    // A ratio of zero or less, or not a number, counts as 1. This also keeps the bounds of the
    // clamp below in order.
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    PaneLayout p;
    // A portrait window is phone-shaped however many pixels it has.
    p.wide = width / dpr >= PaneLayout::DesktopWidth && width >= height;
    if (!p.wide) {
        p.listWidth = p.paneWidth = p.readingWidth = width;
        p.metricsHeight = height;
        return p;
    }
    const auto units = [dpr](double u) { return static_cast<int32_t>(std::lround(u * dpr)); };
    // About 30 percent of the width within limits that scale with the pixel ratio: at ratio 1, a
    // width of 1600 would give 480 and is held to 400.
    p.listWidth = std::clamp(static_cast<int32_t>(std::lround(width * 0.3)), units(300), units(400));
    p.paneX = p.listWidth;
    // Taken as the remainder and not rounded by itself, so list and pane together fill the width
    // exactly.
    p.paneWidth = width - p.listWidth;
    p.readingWidth = std::min(p.paneWidth, units(PaneLayout::ReadingWidth));
    p.metricsHeight = std::min(height, units(PaneLayout::MetricsHeight));
    return p;
}

}  // namespace parlevo::settings
