#pragma once
// The layout in pixels, from the screen's size, the system bars over it and the player's font factor.
// Everything here is a pure function; products are taken in 32-bit floating point and "int" drops
// the fraction, so the sizes match those the stored progress carries.
#include <cstdint>
#include <string_view>

#include "settings/PlatformSettings.h"

namespace parlevo::settings {

// The fixed parts of the four screens. P is the header height, S the status bar.
struct FixedParts {
    // Every screen: the bars and the header.
    int32_t topBarHeight = 0;     // S
    int32_t bottomBarHeight = 0;  // the navigation bar
    int32_t barWidth = 0;         // W
    int32_t headerHeight = 0;     // P

    // Dialog list header.
    struct ListHeader {
        int32_t achievementsButton = 0;    // P - 25 square, as the new-achievement indicator
        int32_t newAchievementIndicator = 0;
        int32_t titleWidth = 0;            // P + 35
        int32_t titleHeight = 0;           // P - 95
        int32_t titleFont = 0;
        int32_t settingsButton = 0;        // P - 45 square
    } listHeader;

    // A back button with its arrow, unread badge and label.
    struct BackButton {
        int32_t height = 0;
        int32_t width = 0;       // P + 25
        int32_t arrow = 0;       // P - 50 square
        float badge = 0;         // (P - 50) x 0.65 square
        int32_t badgeFont = 0;
        int32_t labelWidth = 0;  // P + 100
        int32_t labelFont = 0;
        int32_t spacing = 0;     // 10 below P 141, else 15; 20 above H 2500
    };

    // Settings and achievements headers.
    struct BackHeader {
        BackButton back;  // P high
        int32_t titleFont = 0;
        int32_t infoButton = 0;  // settings only: P - 45 square
    } backHeader;

    // Conversation header.
    struct ConversationHeader {
        BackButton back;  // P - 25 high
        float titleBlockWidth = 0;  // W - 1.75 P: the partner's name and status
        int32_t titleBlockHeight = 0;  // P - 50
        int32_t nameFont = 0;
        int32_t statusFont = 0;  // text size - 3
        int32_t avatar = 0;      // P - 15 square
    } conversationHeader;

    // The conversation's message list.
    struct MessageList {
        int32_t marginHorizontal = 0;  // m: 20 above P 139, else 10
        int32_t marginVertical = 0;    // m + 5
        int32_t spacing = 0;           // m
    } messageList;
};
FixedParts fixedParts(const PlatformSettings& ps, int32_t width, int32_t height);

// Template sizes, with the font factor k. D = int(k x text size), T = int(k x time size), E = text
// size x 1.5 x k with its fraction, R = int(D x 4.25), G = int(D x 1.85).
struct TemplateSizes {
    int32_t D = 0;
    int32_t T = 0;
    float E = 0;
    int32_t R = 0;
    int32_t G = 0;

    struct DialogRow {
        int32_t nameFont = 0;     // D + 2
        int32_t timeFont = 0;     // D
        int32_t previewFont = 0;  // D
        int32_t textSpacing = 0;  // 8
        int32_t height = 0;       // R + 40
        int32_t avatarHolderWidth = 0;  // R + 15
        int32_t avatar = 0;       // R square
        int32_t headerLineHeight = 0;   // G: name and time
        int32_t previewLineHeight = 0;  // R - G + 38
    } dialogInList;

    // Text, sent and link bubbles.
    struct TextBubble {
        int32_t textFont = 0;
        int32_t timeFont = 0;
        float timeLineHeight = 0;
    } textMessages;

    struct NewsBubble {
        int32_t previewFont = 0;
        int32_t readMoreFont = 0;
        int32_t timeFont = 0;
        float timeLineHeight = 0;
    } newsMessages;

    int32_t dateLabelFont = 0;
    int32_t answerFont = 0;

    struct GroupBubble {
        int32_t textFont = 0;
        int32_t timeFont = 0;
        float timeLineHeight = 0;
        int32_t avatar = 0;  // 100 above P 140, else 65; holder and picture
    } groupTextMessages;
    int32_t groupImageAvatar = 0;

    // The picture viewer's header.
    struct PictureViewer {
        int32_t topBarHeight = 0;  // S
        int32_t headerHeight = 0;  // P
        int32_t headerWidth = 0;   // W
        int32_t backButtonHeight = 0;  // P - 50
        int32_t backButtonWidth = 0;   // P + 100
        int32_t arrow = 0;             // P - 50 square
        int32_t labelWidth = 0;        // P + 100
        int32_t labelHeight = 0;       // P - 50
        int32_t labelFont = 0;
        int32_t labelX = 0;  // 85 above H 2500, else 0 (where the template puts it)
    } imageFullScreen;

    struct VoiceBubble {
        int32_t playControl = 0;  // int(P x 0.7) square
        int32_t playIcon = 0;     // int(P x 0.5) square
        int32_t bubbleWidth = 0;  // 16 D
        int32_t textFont = 0;
        int32_t durationFont = 0;  // D - 5
        int32_t timeFont = 0;
        float timeLineHeight = 0;
    } voiceMessages;

    struct GroupVoiceBubble {
        int32_t textFont = 0;
        int32_t playerTextFont = 0;
        int32_t durationFont = 0;  // D - 5
        int32_t timeFont = 0;
        float timeLineHeight = 0;
    } voiceGroupMessage;

    struct SwitchRow {
        int32_t labelFont = 0;
        int32_t height = 0;      // P - 25, row and its child
        int32_t labelWidth = 0;  // W - 250
        // Above H 2500 the switch is 155 x 70 with a 65 knob drawn by largeKnobPicture; otherwise
        // the template's own sizes (0 here).
        bool large = false;
        int32_t switchWidth = 0;
        int32_t switchHeight = 0;
        int32_t knob = 0;
    } switchers;
    static constexpr std::string_view LargeKnobPicture = "icons/whiteCircle80x80";

    struct NoAchievementsPanel {
        int32_t textFont = 0;
    } errorNotAchive;

    struct NoConnectionPanel {
        int32_t textFont = 0;
        int32_t secondTextFont = 0;  // T
        int32_t buttonHeight = 0;    // 2 D
        float buttonWidth = 0;       // 8.5 D
        int32_t buttonFont = 0;
    } errorNotConnection;

    struct AchievementRow {
        int32_t height = 0;      // R + 1
        int32_t bodyHeight = 0;  // R
        int32_t gauge = 0;       // R - 15 square, with its fill
        float gaugeTextHolder = 0;  // R - 15 - r k
        int32_t gaugeFont = 0;      // D - 3
        int32_t titleFont = 0;      // D, shrinking to D - 10
        int32_t titleMinFont = 0;
        int32_t descriptionFont = 0;     // D - 5, shrinking to D - 10
        int32_t descriptionMinFont = 0;
    } achives;
};
TemplateSizes templateSizes(const PlatformSettings& ps, float fontFactor, int32_t width, int32_t height);

// The settings list, items numbered from 0 at the top. A = 50 below P 141, else 75.
struct SettingsListLayout {
    int32_t A = 0;
    int32_t plainRowHeight = 0;            // items 0, 7 and 9: P - 25
    int32_t plainRowBackgroundHeight = 0;  // P - 26

    struct HintRow {
        int32_t height = 0;            // P
        int32_t backgroundHeight = 0;  // P - 1
        int32_t icon = 0;              // int(P x 0.7) square
        int32_t textFont = 0;          // int(k x text size x 0.85)
        int32_t textWidth = 0;         // W - int(P x 0.7) - 110
    } hint;

    struct CaptionRow {
        int32_t height = 0;  // P - 25
        int32_t font = 0;    // int(k x text size)
    } caption;

    struct SliderRow {
        int32_t width = 0;  // W - 100
        // Above H 2500 the handle is 67 wide and runs the slider's height, and the slider is given
        // (65, 65); otherwise the template's sizes (0 here).
        bool large = false;
        int32_t handleWidth = 0;
        int32_t handleHeight = 0;
        int32_t sliderWidth = 0;
        int32_t sliderHeight = 0;
    } slider;

    // A selector row: caption, left arrow, value, right arrow; x positions are the elements'
    // left edges from the row's left edge.
    struct Selector {
        int32_t height = 0;            // P - 25
        int32_t backgroundHeight = 0;  // P - 26
        float captionWidth = 0;        // font selector only: W - 2A - P - 100
        float valueWidth = 0;          // 1.65 P for the mode, P for the font
        int32_t arrow = 0;             // A square
        float leftArrowX = 0;
        float valueX = 0;
        float rightArrowX = 0;
        int32_t font = 0;              // caption and value: int(k x text size)
    } modeSelector, fontSelector;

    struct Filler {
        int32_t width = 0;   // W
        int32_t height = 0;  // down to the screen's bottom; 100 when that leaves no room
    } filler;

    struct ButtonRow {
        int32_t width = 0;   // W
        int32_t height = 0;  // P - 25
        int32_t font = 0;    // int(k x text size)
    } buttonRow;
};
SettingsListLayout settingsListLayout(const PlatformSettings& ps, float fontFactor, int32_t width, int32_t height);

// The filler's height: H + 150 - S - picture-bar height - 11 P - (P - 25) / 3, or 100 when that
// is 0 or less.
int32_t fillerHeight(const PlatformSettings& ps, int32_t height);

}  // namespace parlevo::settings

namespace parlevo::settings {

// How a window of a given size in physical pixels is divided. A narrow window is the phone: one
// screen at a time, full width, and so is any portrait window. A landscape one from DesktopWidth QML
// units on is a desktop messenger: the dialog
// list on the left, the open conversation (or the settings, or the achievements) on the right, the
// bubbles and rows in a column of at most ReadingWidth units, and the sizes and fonts those of a
// window no taller than MetricsHeight units, so a large window does not blow them up.
struct PaneLayout {
    static constexpr double DesktopWidth = 800;
    static constexpr double ReadingWidth = 680;
    static constexpr double MetricsHeight = 800;
    bool wide = false;
    int32_t listWidth = 0;     // the dialog list's pane; the whole window when narrow
    int32_t paneX = 0;         // where the right-hand pane starts; 0 when narrow
    int32_t paneWidth = 0;     // the right-hand pane; the whole window when narrow
    int32_t readingWidth = 0;  // the column the bubbles and settings rows are laid out in
    int32_t metricsHeight = 0; // the height the sizes and fonts are computed from
};
PaneLayout paneLayout(int32_t width, int32_t height, double devicePixelRatio);

}  // namespace parlevo::settings
