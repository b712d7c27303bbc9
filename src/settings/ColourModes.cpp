/*
 * Gives the colours and icon names for a colour mode, and the look of a template by full name or
 * by stem and mode. Two constant tables hold the raw data: one is handed out directly, the other
 * is the palette from which each stem's look is composed. The composed looks are built once, on
 * the first lookup, and every later lookup returns a reference into them. Each per-mode array is
 * indexed through one function, so they all have to keep the same mode order. A separate group of
 * functions measures contrast and lightens a colour until it can be read on a dark background.
 */
#include "settings/ColourModes.h"

#include <algorithm>
#include <cmath>

namespace parlevo::settings {
namespace {

// Opacity has to be written out as 0, because a default Rgba is opaque black and would show as a
// black line or outline.
constexpr Rgba Transparent{0, 0, 0, 0};

// The position of a mode in every three-entry array here: Classic 0, Night 1, Special 2. A value
// outside the enumerators falls through to 0, so the result can index these arrays without a range
// check.
size_t modeIndex(Mode mode) {
    switch (mode) {
        case Mode::Night: return 1;
        case Mode::Special: return 2;
        case Mode::Classic: break;
    }
    return 0;
}

// The fixed parts of the screens, one entry per mode.
const std::array<ModeColours, 3> FixedColours = {{
    // Classic: light, with the teal accent.
    {{{46, 191, 165, 255}, {105, 105, 105, 255}, {255, 255, 255, 255}, {46, 191, 165, 255}},
     {{"icons/backArrow", {150, 150, 150, 75}}, {0, 0, 0, 125}, {50, 50, 50, 255}, {105, 105, 105, 255},
      "icons/goldCircle", "icons/redCircle", {255, 255, 255, 255}, {10, 10, 10, 255}, {255, 255, 255, 255},
      {"icons/infoIcon", {150, 150, 150, 75}}},
     {{"icons/achive", {150, 150, 150, 75}}, {"icons/settingsIcon", {150, 150, 150, 75}}, {50, 50, 50, 255}},
     {{255, 255, 255, 255}, {150, 150, 150, 150}, {50, 50, 50, 175}, {255, 255, 255, 255}, {50, 50, 50, 255},
      {255, 255, 255, 255}, {50, 50, 50, 255}, "icons/leftArrowClassic", "icons/rightArrowClassic",
      {150, 150, 150, 150}, "Классика", {255, 255, 255, 255}, {46, 191, 165, 255}, {50, 50, 50, 255}}},
    // Night: near-black.
    {{{10, 10, 10, 255}, {6, 9, 14, 255}, {28, 28, 28, 255}, {10, 10, 10, 255}},
     {{"icons/backArrowWhite", {98, 98, 98, 255}}, {98, 98, 98, 255}, {200, 200, 200, 255}, {105, 105, 105, 255},
      "icons/goldCircle", "icons/whiteCircle", {200, 200, 200, 255}, {10, 10, 10, 255}, {10, 10, 10, 255},
      {"icons/infoIconWhite", {98, 98, 98, 255}}},
     {{"icons/achiveWhite", {98, 98, 98, 255}}, {"icons/settingsIconWhite", {98, 98, 98, 255}}, {200, 200, 200, 255}},
     {{28, 28, 28, 255}, {6, 9, 14, 255}, {200, 200, 200, 175}, {56, 56, 56, 255}, {200, 200, 200, 255},
      {56, 56, 56, 255}, {200, 200, 200, 255}, "icons/leftArrowNight", "icons/rightArrowNight",
      {6, 9, 14, 255}, "Ночь", {28, 28, 28, 255}, {56, 56, 56, 255}, {200, 200, 200, 255}}},
    // Special: dark blue-grey.
    {{{32, 46, 49, 255}, {6, 9, 14, 255}, {26, 34, 37, 255}, {32, 46, 49, 255}},
     {{"icons/backArrowWhite", {98, 111, 117, 255}}, {98, 111, 117, 255}, {210, 210, 210, 255},
      {105, 105, 105, 255}, "icons/goldCircle", "icons/whiteCircle", {210, 210, 210, 255}, {10, 10, 10, 255},
      {32, 46, 49, 255}, {"icons/infoIconWhite", {98, 111, 117, 255}}},
     {{"icons/achiveWhite", {98, 111, 117, 255}}, {"icons/settingsIconWhite", {98, 111, 117, 255}},
      {210, 210, 210, 255}},
     {{26, 34, 37, 255}, {6, 9, 14, 255}, {210, 210, 210, 175}, {39, 55, 55, 255}, {210, 210, 210, 255},
      {39, 55, 55, 255}, {210, 210, 210, 255}, "icons/leftArrowNight", "icons/rightArrowNight",
      {6, 9, 14, 255}, "Обсидиан", {26, 34, 37, 255}, {39, 55, 55, 255}, {210, 210, 210, 255}}},
}};

// The colours a mode's templates are drawn from. Accent and onAccent are those of the mode's
// play-control pictures, so the voice bubbles match their icons.
struct Palette {
    Rgba content;          // the screen's content area, behind rows and bubbles
    Rgba text;
    Rgba secondaryText;
    Rgba received;         // received bubbles
    Rgba sent;             // the player's bubbles
    Rgba sentText;
    Rgba sentSecondary;
    Rgba unreadRow;        // dialog rows with unread messages
    Rgba unreadSecondary;  // their preview and time, stronger than on read rows
    Rgba line;             // separators between rows of one kind
    Rgba unreadLine;
    Rgba unreadMarker;     // dark enough to show on the unread row
    Rgba accent;
    Rgba onAccent;
    Rgba track;
    Rgba link;
    Rgba dateBackground;
    Rgba dateText;
    Rgba answerBackground;
    Rgba answerText;
    Rgba answerBorder;
    Rgba panelButton;      // the no-connection panel's button, as the settings' button row
    Rgba panelButtonText;
    Rgba switchOn;         // the switch control in the on state; Night and Special recolour to these
    Rgba switchOff;
    Rgba switchOffBorder;
    Rgba knobOn;
    Rgba knobOff;
    std::string_view playIcon;
    std::string_view pauseIcon;
};

// Entries stand in modeIndex order. A field left out of an entry would not fail to compile: it
// would become opaque black, or an empty view for an icon, so a new Palette field needs a value in
// all three modes.
const std::array<Palette, 3> Palettes = {{
    {
        .content = {255, 255, 255, 255},
        .text = {50, 50, 50, 255},
        .secondaryText = {117, 117, 117, 255},
        .received = {240, 240, 240, 255},
        .sent = {214, 242, 236, 255},
        .sentText = {50, 50, 50, 255},
        .sentSecondary = {90, 120, 114, 255},
        .unreadRow = {232, 247, 244, 255},
        .unreadSecondary = {70, 70, 70, 255},
        .line = {224, 224, 224, 255},
        .unreadLine = {198, 232, 225, 255},
        .unreadMarker = {16, 150, 130, 255},
        .accent = {46, 191, 165, 255},
        .onAccent = {255, 255, 255, 255},
        .track = {224, 224, 224, 255},
        .link = {0, 112, 99, 255},
        .dateBackground = {235, 235, 235, 255},
        .dateText = {105, 105, 105, 255},
        .answerBackground = {240, 250, 248, 255},
        .answerText = {50, 50, 50, 255},
        .answerBorder = {46, 191, 165, 255},
        .panelButton = {46, 191, 165, 255},
        .panelButtonText = {50, 50, 50, 255},
        .switchOn = {46, 191, 165, 255},
        .switchOff = {200, 200, 200, 255},
        .switchOffBorder = {200, 200, 200, 255},
        .knobOn = {255, 255, 255, 255},
        .knobOff = {255, 255, 255, 255},
        .playIcon = "icons/playForAudioClassic",
        .pauseIcon = "icons/pauseForAudioClassic",
    },
    {
        .content = {28, 28, 28, 255},
        .text = {200, 200, 200, 255},
        .secondaryText = {130, 130, 130, 255},
        .received = {44, 44, 44, 255},
        .sent = {62, 62, 62, 255},
        .sentText = {215, 215, 215, 255},
        .sentSecondary = {150, 150, 150, 255},
        .unreadRow = {40, 40, 40, 255},
        .unreadSecondary = {175, 175, 175, 255},
        .line = {6, 9, 14, 255},
        .unreadLine = {6, 9, 14, 255},
        .unreadMarker = {200, 200, 200, 255},
        .accent = {200, 200, 200, 255},
        .onAccent = {28, 28, 28, 255},
        .track = {70, 70, 70, 255},
        .link = {140, 180, 230, 255},
        .dateBackground = {44, 44, 44, 255},
        .dateText = {150, 150, 150, 255},
        .answerBackground = {56, 56, 56, 255},
        .answerText = {200, 200, 200, 255},
        .answerBorder = {98, 98, 98, 255},
        .panelButton = {56, 56, 56, 255},
        .panelButtonText = {200, 200, 200, 255},
        .switchOn = {200, 200, 200, 255},
        .switchOff = {28, 28, 28, 255},
        .switchOffBorder = {98, 98, 98, 255},
        .knobOn = {28, 28, 28, 255},
        .knobOff = {98, 98, 98, 255},
        .playIcon = "icons/playForAudioNight",
        .pauseIcon = "icons/pauseForAudioNight",
    },
    {
        .content = {26, 34, 37, 255},
        .text = {210, 210, 210, 255},
        .secondaryText = {140, 155, 160, 255},
        .received = {39, 55, 58, 255},
        .sent = {52, 82, 86, 255},
        .sentText = {220, 225, 225, 255},
        .sentSecondary = {160, 180, 182, 255},
        .unreadRow = {34, 49, 53, 255},
        .unreadSecondary = {185, 195, 198, 255},
        .line = {6, 9, 14, 255},
        .unreadLine = {6, 9, 14, 255},
        .unreadMarker = {79, 143, 147, 255},
        .accent = {79, 143, 147, 255},
        .onAccent = {228, 238, 240, 255},
        .track = {55, 75, 80, 255},
        .link = {140, 210, 225, 255},
        .dateBackground = {39, 55, 58, 255},
        .dateText = {150, 165, 170, 255},
        .answerBackground = {39, 55, 55, 255},
        .answerText = {210, 210, 210, 255},
        .answerBorder = {98, 111, 117, 255},
        .panelButton = {39, 55, 55, 255},
        .panelButtonText = {210, 210, 210, 255},
        .switchOn = {210, 210, 210, 255},
        .switchOff = {26, 34, 37, 255},
        .switchOffBorder = {98, 111, 117, 255},
        .knobOn = {26, 34, 37, 255},
        .knobOff = {98, 111, 117, 255},
        .playIcon = "icons/playForAudioSpecial",
        .pauseIcon = "icons/pauseForAudioSpecial",
    },
}};

// What a template shares with every other of its mode; each stem then changes what it draws.
TemplateLook base(std::string_view stem, Mode mode, const Palette& p) {
    TemplateLook l;
    // Stores a view and not a copy. The callers pass entries of TemplateStems or a literal, which
    // last as long as the program; a stem cut from a temporary string would dangle in the table.
    l.stem = stem;
    l.mode = mode;
    l.background = p.content;
    l.text = p.text;
    l.secondaryText = p.secondaryText;
    l.accent = p.accent;
    l.onAccent = p.onAccent;
    l.track = p.track;
    // The three optional lines start out invisible, so a stem shows a separator, marker or outline
    // only if its branch in design sets one.
    l.separator = Transparent;
    l.link = p.link;
    l.highlight = Transparent;
    l.border = Transparent;
    return l;
}

// Starts from the mode's common look and overwrites only what the stem draws differently. Stems
// are compared exactly, and one without a branch keeps the common look, as the two empty branches
// do on purpose. For example, "UnreadDialogueWithLine" in Night ends with background 40, 40, 40,
// secondary text 175, 175, 175, marker 200, 200, 200 and separator 6, 9, 14, while its text stays
// at the common 200, 200, 200.
TemplateLook design(std::string_view stem, Mode mode) {
    const Palette& p = Palettes[modeIndex(mode)];
    TemplateLook l = base(stem, mode, p);
    const auto receivedBubble = [&] { l.background = p.received; };
    // Dialog rows: a line separates two rows of the same kind; where a read row meets an unread
    // one, the change of background is the separation.
    if (stem == "DialogueInList") {
        // "DialogueInListWithoutLine" differs from this stem only in lacking this line.
        l.separator = p.line;
    } else if (stem == "DialogueInListWithoutLine") {
    } else if (stem == "UnreadDialogueInList" || stem == "UnreadDialogueWithLine") {
        l.background = p.unreadRow;
        l.secondaryText = p.unreadSecondary;
        l.highlight = p.unreadMarker;
        // The unread line has its own colour because in Classic it is tinted to suit the unread
        // background (198, 232, 225 against the grey 224, 224, 224); in Night and Special both
        // lines are equal.
        if (stem == "UnreadDialogueWithLine") l.separator = p.unreadLine;
    } else if (stem == "Received" || stem == "MessageReceivedGroup" || stem == "News" ||
               stem == "ImageMessage" || stem == "ImageMessageGroup") {
        receivedBubble();
    } else if (stem == "ReceivedLink" || stem == "LinkMessageGroup") {
        receivedBubble();
        // The whole message text takes the link colour here; in other templates text and link stay
        // separate.
        l.text = p.link;
    } else if (stem == "VoiceMessage" || stem == "VoiceMessageGroup") {
        receivedBubble();
        // Only the two voice stems get icons. Elsewhere both views stay empty, which is how a look
        // says that it has no play control.
        l.playIcon = p.playIcon;
        l.pauseIcon = p.pauseIcon;
    } else if (stem == "Sent") {
        l.background = p.sent;
        l.text = p.sentText;
        l.secondaryText = p.sentSecondary;
    } else if (stem == "Date") {
        l.background = p.dateBackground;
        l.text = p.dateText;
        // A date label uses one colour for both texts, so whichever of them is drawn looks the
        // same.
        l.secondaryText = p.dateText;
    } else if (stem == "answer") {
        l.background = p.answerBackground;
        l.text = p.answerText;
        l.border = p.answerBorder;
    } else if (stem == "achive") {
        l.separator = p.line;
    } else if (stem == "ErrorNotConnect") {
        // Replaces the mode's accent pair by the panel's button pair. In Classic the fill is the
        // same teal but the text turns from white to 50, 50, 50; in Night the light accent 200,
        // 200, 200 gives way to the dark 56, 56, 56.
        l.accent = p.panelButton;
        l.onAccent = p.panelButtonText;
    } else if (stem == "ErrorNotAchive") {
    } else if (stem == "switcher") {
        l.separator = p.line;
        l.accent = p.switchOn;
        l.onAccent = p.knobOn;
        // The outline equals the fill while the switch is on, so it does not stand out. In the off
        // state Night and Special use a lighter outline, since there the fill equals the content
        // background.
        l.border = p.switchOn;
    } else if (stem == "switcherOff") {
        l.separator = p.line;
        l.accent = p.switchOff;
        l.onAccent = p.knobOff;
        l.border = p.switchOffBorder;
    } else if (stem == "slider") {
        l.separator = p.line;
    }
    return l;
}

// Indexed first by modeIndex and then by the stem's position in TemplateStems, whose size fixes
// the width of the table.
struct Looks {
    std::array<std::array<TemplateLook, TemplateStems.size()>, 3> table;
    std::array<TemplateLook, 3> fallback;
};

const Looks& looks() {
    // A function-local static: it is built on the first call, only once even if several threads
    // arrive together, and not changed afterwards. References that lookFor returns therefore stay
    // valid and may be kept.
    static const Looks all = [] {
        Looks l;
        // The order must match modeIndex, because lookups use that function to choose the row
        // filled here. Swapping two modes would give each the other's looks.
        constexpr std::array<Mode, 3> modes = {Mode::Classic, Mode::Night, Mode::Special};
        for (size_t m = 0; m < modes.size(); ++m) {
            for (size_t s = 0; s < TemplateStems.size(); ++s) l.table[m][s] = design(TemplateStems[s], modes[m]);
            // A copy of the mode's "Received" look that differs from the table's own entry only in
            // the known flag, and so still carries "Received" as its stem.
            l.fallback[m] = design("Received", modes[m]);
            l.fallback[m].known = false;
        }
        return l;
    }();
    return all;
}

// A linear search with exact, case-sensitive comparison; an empty or misspelt stem gives none. A
// result is a valid column of Looks::table.
std::optional<size_t> stemIndex(std::string_view stem) {
    for (size_t s = 0; s < TemplateStems.size(); ++s)
        if (TemplateStems[s] == stem) return s;
    return std::nullopt;
}

}  // namespace

const ModeColours& modeColours(Mode mode) { return FixedColours[modeIndex(mode)]; }

// Pass the same flag here and to badgeCountColour, since picture and count are matched pairs. In
// Classic, true gives the gold circle with a count of 10, 10, 10, and false the red circle with a
// white count.
std::string_view badgeIcon(Mode mode, bool newAchievements) {
    const auto& h = modeColours(mode).header;
    return newAchievements ? h.badgeIconNewAchievements : h.badgeIcon;
}

Rgba badgeCountColour(Mode mode, bool newAchievements) {
    const auto& h = modeColours(mode).header;
    return newAchievements ? h.badgeCountNewAchievements : h.badgeCount;
}

// These words are also the endings that parseTemplateName looks for, so changing one changes which
// template names are recognised.
std::string_view modeSuffix(Mode mode) {
    switch (mode) {
        case Mode::Night: return "Night";
        case Mode::Special: return "Special";
        case Mode::Classic: break;
    }
    return "Classic";
}

// Tries each mode's ending and looks up what is left as a stem. "ReceivedNight" ends with the 5
// letters of "Night", which leaves "Received". The stem returned is the view held in TemplateStems
// and not a slice of the name, so the result outlives the string that was parsed.
std::optional<TemplateId> parseTemplateName(std::string_view name) {
    for (const Mode mode : {Mode::Classic, Mode::Night, Mode::Special}) {
        const std::string_view suffix = modeSuffix(mode);
        // Also guards the subtraction below: after a match the name is at least as long as the
        // suffix. A name that is nothing but a suffix leaves an empty stem, which is not found.
        if (!name.ends_with(suffix)) continue;
        if (const auto s = stemIndex(name.substr(0, name.size() - suffix.size())))
            return TemplateId{TemplateStems[*s], mode};
        // No mode's suffix ends with another's, so once one has matched the remaining modes need
        // not be tried.
        return std::nullopt;
    }
    return std::nullopt;
}

const TemplateLook& lookFor(std::string_view stem, Mode mode) {
    const size_t m = modeIndex(mode);
    // The stem goes in without its mode's suffix: "ReceivedNight" passed here is unknown and gets
    // the fallback.
    if (const auto s = stemIndex(stem)) return looks().table[m][*s];
    return looks().fallback[m];
}

// Takes the full name, so a bare stem such as "Received" does not parse and gets the Classic
// fallback with known = false. An unknown stem keeps the mode of its ending: "FooNight" gives
// Night's fallback.
const TemplateLook& lookFor(std::string_view templateName) {
    if (const auto id = parseTemplateName(templateName)) return lookFor(id->stem, id->mode);
    for (const Mode mode : {Mode::Night, Mode::Special})
        if (templateName.ends_with(modeSuffix(mode))) return looks().fallback[modeIndex(mode)];
    // Entry 0 is Classic. It serves both names ending in "Classic" and names with no mode at all,
    // which is why the loop above leaves Classic out.
    return looks().fallback[0];
}

namespace {

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
// linear and then weighted, green most. Opacity is ignored, so the result holds for opaque colours
// only.
double luminance(Rgba c) {
    const auto channel = [](uint8_t v) {
        const double x = v / 255.0;
        // Channel values up to 10 take the straight part of the curve (10 / 255 is 0.039); from 11
        // on the power applies.
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// Moves each channel the share t of the way to `towards` and keeps the opacity; t must lie in 0 to
// 1 for the result to fit a byte. With 100, 255 and t = 0.2 it gives 100 + 155 * 0.2 = 131.
Rgba mix(Rgba c, uint8_t towards, double t) {
    const auto one = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(v + (towards - v) * t)); };
    return {one(c.r), one(c.g), one(c.b), c.a};
}

}  // namespace

// The order of the arguments does not matter, as the lighter one is always put on top. The added
// 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05 = 21.
double contrastRatio(Rgba a, Rgba b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns the first tint that reaches the minimum. Grey 60 on 28, 28, 28 has a contrast of about
// 1.5; step 18 gives 130 with about 4.43, still too little, and step 19 gives 134 with about 4.68,
// which is returned at the default minimum of 4.5.
Rgba legibleOn(Rgba colour, Rgba background, double minimum) {
    // The story's colours were chosen for the light bubbles: there they stay.
    if (luminance(background) >= 0.18 || contrastRatio(colour, background) >= minimum) return colour;
    // Towards white a few percent at a time, the least that is enough.
    for (int step = 1; step <= 50; ++step) {
        // Every tint is mixed from the original colour and not from the previous step, so rounding
        // does not add up.
        const Rgba c = mix(colour, 255, step / 50.0);
        if (contrastRatio(c, background) >= minimum) return c;
    }
    // Reached only when even white falls short. Below luminance 0.18 white has a contrast of at
    // least 1.05 / 0.23, about 4.56, so this happens only with a minimum higher than that; the
    // caller then gets white although it misses the minimum.
    return mix(colour, 255, 1.0);
}

}  // namespace parlevo::settings
