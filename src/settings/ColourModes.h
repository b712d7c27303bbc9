#pragma once
// The three colour modes as data: the colours and icons of the fixed parts of the four screens, and
// the look of every template the screens create, by template name ("ReceivedNight") or by stem and
// mode. The window reads these tables; it holds no colours of its own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/CsGlobals.h"

namespace parlevo::settings {

using Mode = driver::CsGlobals::Mode;

// Red, green, blue and opacity, each 0 to 255.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    bool operator==(const Rgba&) const = default;
};

// A picture resource drawn with a colour: the colour multiplies the picture's own colours and
// opacity, so a white icon takes the colour as it is.
struct TintedIcon {
    std::string_view icon;
    Rgba tint;

    bool operator==(const TintedIcon&) const = default;
};

// The frame every screen shares: bars above and below, header, the line under it, the content.
struct ScreenFrameColours {
    Rgba bars;        // both bars and the header background
    Rgba headerLine;  // the thin line under the header
    Rgba content;     // the content area
    Rgba camera;      // what the screens leave uncovered
};

// A header with a back button: conversation, achievements and settings.
struct BackHeaderColours {
    TintedIcon backArrow;
    Rgba backLabel;
    Rgba title;       // the title, or the partner's name in a conversation
    Rgba statusLine;  // "В сети", the last-seen line
    std::string_view badgeIconNewAchievements;
    std::string_view badgeIcon;
    Rgba badge;  // the badge picture's colour
    Rgba badgeCountNewAchievements;
    Rgba badgeCount;
    TintedIcon infoButton;  // settings only
};

// The dialog list's header.
struct ListHeaderColours {
    TintedIcon achievementsButton;
    TintedIcon settingsButton;
    Rgba title;
};

// The fixed rows of the settings list.
struct SettingsListColours {
    Rgba plainRowBackground;  // rows 0, 4, 7, 9
    Rgba plainRowLine;
    Rgba hintText;  // row 4
    Rgba captionBackground;  // row 5
    Rgba captionText;
    Rgba selectorBackground;  // rows 8 and 10
    Rgba selectorText;  // caption and value
    std::string_view selectorLeftArrow;
    std::string_view selectorRightArrow;
    Rgba selectorLine;
    std::string_view modeLabel;  // the mode selector's value: "Классика", "Ночь", "Обсидиан"
    Rgba filler;  // row 11
    Rgba buttonRowBackground;  // row 12
    Rgba buttonRowText;
};

struct ModeColours {
    ScreenFrameColours frame;
    BackHeaderColours header;
    ListHeaderColours listHeader;
    SettingsListColours settings;
};

// The tables of one mode; a value outside the three gives Classic's.
const ModeColours& modeColours(Mode mode);

// The badge on the back arrow: gold with a dark count while there are new achievements.
std::string_view badgeIcon(Mode mode, bool newAchievements);
Rgba badgeCountColour(Mode mode, bool newAchievements);

// The 22 template stems, in the order of the look tables.
inline constexpr std::array<std::string_view, 22> TemplateStems = {
    "DialogueInList", "DialogueInListWithoutLine", "UnreadDialogueInList", "UnreadDialogueWithLine",
    "VoiceMessage", "VoiceMessageGroup", "Received", "ReceivedLink", "MessageReceivedGroup", "Sent", "Date",
    "ImageMessage", "ImageMessageGroup", "LinkMessageGroup", "News", "answer", "achive", "ErrorNotConnect",
    "ErrorNotAchive", "switcher", "switcherOff", "slider"};

// How one template draws. Every template has every colour, so the window reads one shape; a
// colour a template has no use for holds its mode's ordinary value, and the lines it does not
// draw are transparent.
struct TemplateLook {
    std::string_view stem;
    Mode mode = Mode::Classic;
    // False for a name that is no template: the look is then the fallback of lookFor.
    bool known = true;

    Rgba background;     // bubble, row, label, button or panel fill
    Rgba text;           // the message, name, label, title or answer
    Rgba secondaryText;  // times, previews, durations, descriptions
    Rgba accent;         // unread marker, voice progress, gauge fill, switch colour, slider fill, panel button
    Rgba onAccent;       // what is drawn on the accent: the panel button's text, a switch's knob
    Rgba track;          // the unfilled part of a voice progress, gauge or slider
    Rgba separator;      // the line at a row's bottom; transparent where the template has none
    Rgba link;           // addresses and the read-more line of news cards
    Rgba highlight;      // the unread marker of a dialog row; transparent on read rows
    Rgba border;         // outline of a bubble, button or switch; transparent for none
    // Voice bubbles: the play control in its two states; empty elsewhere.
    std::string_view playIcon;
    std::string_view pauseIcon;

    bool operator==(const TemplateLook&) const = default;
};

// "Classic", "Night" or "Special"; other values are named "Classic".
std::string_view modeSuffix(Mode mode);

// A template name split into its stem and mode; none when the stem is not one of the 22 or the
// suffix is not a mode's name.
struct TemplateId {
    std::string_view stem;  // points into TemplateStems
    Mode mode = Mode::Classic;
};
std::optional<TemplateId> parseTemplateName(std::string_view name);

// The look of a stem in a mode; an unknown stem gives the fallback below.
const TemplateLook& lookFor(std::string_view stem, Mode mode);
// The look of a template as the models name it: "UnreadDialogueWithLineClassic". A name that is
// no template gets a received text bubble of the mode its suffix names (Classic when none does),
// marked known = false, so an item still draws readably and the fault is easy to spot.
const TemplateLook& lookFor(std::string_view templateName);

// The contrast of two opaque colours as legibility guidelines measure it: 1 (the same) to 21
// (black on white).
double contrastRatio(Rgba a, Rgba b);
// On a dark background, `colour` if it reads there at `minimum` contrast, otherwise the least tint of
// it towards white that does (a tint keeps the hue, so a name keeps its colour's character). On a
// light background the colour stays as it is.
Rgba legibleOn(Rgba colour, Rgba background, double minimum = 4.5);

}  // namespace parlevo::settings
