/*
 * Checks the colours, icons and template looks of the three modes in two ways: against tables of
 * exact values, and against rules that leave the values open, such as contrast limits, icon files
 * that must exist and colours that must differ. The tables go through checkRows and checkIcons,
 * which read one element at a time from modeColours for each entry of Modes. Many of the rules
 * walk the template stems through lookFor and lay translucent colours over their background before
 * measuring contrast. Some checks compare the addresses of returned references, so two ways of
 * asking must lead to the same object, not merely to equal values. No test prepares anything for
 * another.
 */
#include "settings/ColourModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "chat/templateName.h"
#include "support/TestPlatform.h"

namespace parlevo::settings {
namespace {

// This order is also the column order of the expected arrays below, which are indexed by position
// in Modes. Reordering it without them would compare one mode with another's values.
constexpr std::array<Mode, 3> Modes = {Mode::Classic, Mode::Night, Mode::Special};

// Used in failure messages. std::to_string turns a channel into digits, so Classic's bars print as
// (46, 191, 165, 255).
std::string show(Rgba c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// One row of a colour table: how to read it and what each mode holds.
struct ColourRow {
    // Only names the row in the failure trace; nothing is looked up by it.
    const char* element;
    // Takes the mode's colours as an argument, so a single reader serves all three columns.
    std::function<Rgba(const ModeColours&)> read;
    // Classic, Night, Special, as in Modes.
    std::array<Rgba, 3> expected;
};

// The counterpart of ColourRow for elements that pair a picture with a tint.
struct IconRow {
    const char* element;
    std::function<TintedIcon(const ModeColours&)> read;
    std::array<TintedIcon, 3> expected;
};

// Uses EXPECT throughout, so one run reports all wrong cells of a table and not just the first.
void checkRows(const std::vector<ColourRow>& rows) {
    for (const auto& row : rows)
        for (size_t m = 0; m < Modes.size(); ++m) {
            // Names the cell in a failure, for instance "bars in Classic"; without it the loops
            // would report the same source line for each row.
            SCOPED_TRACE(std::string(row.element) + " in " + std::string(modeSuffix(Modes[m])));
            const Rgba got = row.read(modeColours(Modes[m]));
            EXPECT_EQ(got, row.expected[m]) << show(got) << " instead of " << show(row.expected[m]);
        }
}

void checkIcons(const std::vector<IconRow>& rows) {
    for (const auto& row : rows)
        for (size_t m = 0; m < Modes.size(); ++m) {
            SCOPED_TRACE(std::string(row.element) + " in " + std::string(modeSuffix(Modes[m])));
            const TintedIcon got = row.read(modeColours(Modes[m]));
            // Picture and tint are compared apart, so a failure tells which of the two is wrong.
            EXPECT_EQ(got.icon, row.expected[m].icon);
            EXPECT_EQ(got.tint, row.expected[m].tint) << show(got.tint);
        }
}

// Bars and camera hold the same colour within each mode. The content colour matters beyond this
// table: the contrast tests below use it as the surface under the templates.
TEST(ColourModes, ScreenFrameOfEveryMode) {
    checkRows({
        {"bars", [](const ModeColours& c) { return c.frame.bars; },
         {{{46, 191, 165, 255}, {10, 10, 10, 255}, {32, 46, 49, 255}}}},
        {"line under the header", [](const ModeColours& c) { return c.frame.headerLine; },
         {{{105, 105, 105, 255}, {6, 9, 14, 255}, {6, 9, 14, 255}}}},
        {"content", [](const ModeColours& c) { return c.frame.content; },
         {{{255, 255, 255, 255}, {28, 28, 28, 255}, {26, 34, 37, 255}}}},
        {"camera", [](const ModeColours& c) { return c.frame.camera; },
         {{{46, 191, 165, 255}, {10, 10, 10, 255}, {32, 46, 49, 255}}}},
    });
}

// Classic draws the dark pictures with a translucent grey, alpha 75. Night and Special draw the
// white pictures with an opaque tint, the same one their back label uses below.
TEST(ColourModes, HeaderWithBackButtonOfEveryMode) {
    checkIcons({
        {"back arrow", [](const ModeColours& c) { return c.header.backArrow; },
         {{{"icons/backArrow", {150, 150, 150, 75}},
           {"icons/backArrowWhite", {98, 98, 98, 255}},
           {"icons/backArrowWhite", {98, 111, 117, 255}}}}},
        {"information button", [](const ModeColours& c) { return c.header.infoButton; },
         {{{"icons/infoIcon", {150, 150, 150, 75}},
           {"icons/infoIconWhite", {98, 98, 98, 255}},
           {"icons/infoIconWhite", {98, 111, 117, 255}}}}},
    });
    // In Night and Special the badge has the title's colour and its plain count has the colour of
    // the bars. The status line is the one element here with a single value for all modes besides
    // the count for new achievements.
    checkRows({
        {"back label", [](const ModeColours& c) { return c.header.backLabel; },
         {{{0, 0, 0, 125}, {98, 98, 98, 255}, {98, 111, 117, 255}}}},
        {"title", [](const ModeColours& c) { return c.header.title; },
         {{{50, 50, 50, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}},
        {"status line", [](const ModeColours& c) { return c.header.statusLine; },
         {{{105, 105, 105, 255}, {105, 105, 105, 255}, {105, 105, 105, 255}}}},
        {"badge", [](const ModeColours& c) { return c.header.badge; },
         {{{255, 255, 255, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}},
        {"badge count with new achievements", [](const ModeColours& c) { return c.header.badgeCountNewAchievements; },
         {{{10, 10, 10, 255}, {10, 10, 10, 255}, {10, 10, 10, 255}}}},
        {"badge count", [](const ModeColours& c) { return c.header.badgeCount; },
         {{{255, 255, 255, 255}, {10, 10, 10, 255}, {32, 46, 49, 255}}}},
    });
    // The plain badge picture depends on the mode, while the one for new achievements is the same
    // in all three.
    const std::array<const char*, 3> badge = {"icons/redCircle", "icons/whiteCircle", "icons/whiteCircle"};
    for (size_t m = 0; m < Modes.size(); ++m) {
        EXPECT_EQ(modeColours(Modes[m]).header.badgeIcon, badge[m]);
        EXPECT_EQ(modeColours(Modes[m]).header.badgeIconNewAchievements, "icons/goldCircle");
    }
}

// Tints and title repeat those of the header with the back button, so a change to one header's
// palette normally concerns both tables.
TEST(ColourModes, DialogListHeaderOfEveryMode) {
    checkIcons({
        {"achievements button", [](const ModeColours& c) { return c.listHeader.achievementsButton; },
         {{{"icons/achive", {150, 150, 150, 75}},
           {"icons/achiveWhite", {98, 98, 98, 255}},
           {"icons/achiveWhite", {98, 111, 117, 255}}}}},
        {"settings button", [](const ModeColours& c) { return c.listHeader.settingsButton; },
         {{{"icons/settingsIcon", {150, 150, 150, 75}},
           {"icons/settingsIconWhite", {98, 98, 98, 255}},
           {"icons/settingsIconWhite", {98, 111, 117, 255}}}}},
    });
    checkRows({{"title", [](const ModeColours& c) { return c.listHeader.title; },
                {{{50, 50, 50, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}}});
}

// Several rows are tied by value: plain rows and filler match the frame's content, the hint is the
// caption's colour at alpha 175, and caption and selector share a background. The button row
// leaves that shared background only in Classic, where it takes the colour of the bars.
TEST(ColourModes, SettingsListOfEveryMode) {
    checkRows({
        {"plain rows", [](const ModeColours& c) { return c.settings.plainRowBackground; },
         {{{255, 255, 255, 255}, {28, 28, 28, 255}, {26, 34, 37, 255}}}},
        {"plain rows' line", [](const ModeColours& c) { return c.settings.plainRowLine; },
         {{{150, 150, 150, 150}, {6, 9, 14, 255}, {6, 9, 14, 255}}}},
        {"hint text", [](const ModeColours& c) { return c.settings.hintText; },
         {{{50, 50, 50, 175}, {200, 200, 200, 175}, {210, 210, 210, 175}}}},
        {"caption background", [](const ModeColours& c) { return c.settings.captionBackground; },
         {{{255, 255, 255, 255}, {56, 56, 56, 255}, {39, 55, 55, 255}}}},
        {"caption text", [](const ModeColours& c) { return c.settings.captionText; },
         {{{50, 50, 50, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}},
        {"selector background", [](const ModeColours& c) { return c.settings.selectorBackground; },
         {{{255, 255, 255, 255}, {56, 56, 56, 255}, {39, 55, 55, 255}}}},
        {"selector texts", [](const ModeColours& c) { return c.settings.selectorText; },
         {{{50, 50, 50, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}},
        {"selector line", [](const ModeColours& c) { return c.settings.selectorLine; },
         {{{150, 150, 150, 150}, {6, 9, 14, 255}, {6, 9, 14, 255}}}},
        {"filler", [](const ModeColours& c) { return c.settings.filler; },
         {{{255, 255, 255, 255}, {28, 28, 28, 255}, {26, 34, 37, 255}}}},
        {"button row", [](const ModeColours& c) { return c.settings.buttonRowBackground; },
         {{{46, 191, 165, 255}, {56, 56, 56, 255}, {39, 55, 55, 255}}}},
        {"button row text", [](const ModeColours& c) { return c.settings.buttonRowText; },
         {{{50, 50, 50, 255}, {200, 200, 200, 255}, {210, 210, 210, 255}}}},
    });
    // Special has no arrow pictures of its own and uses Night's.
    const std::array<const char*, 3> left = {"icons/leftArrowClassic", "icons/leftArrowNight", "icons/leftArrowNight"};
    const std::array<const char*, 3> right = {"icons/rightArrowClassic", "icons/rightArrowNight",
                                              "icons/rightArrowNight"};
    // Labels as the player reads them, compared as exact text.
    const std::array<const char*, 3> label = {"Классика", "Ночь", "Обсидиан"};
    for (size_t m = 0; m < Modes.size(); ++m) {
        const auto& s = modeColours(Modes[m]).settings;
        EXPECT_EQ(s.selectorLeftArrow, left[m]);
        EXPECT_EQ(s.selectorRightArrow, right[m]);
        EXPECT_EQ(s.modeLabel, label[m]);
    }
}

TEST(ColourModes, AModeOutsideTheThreeGetsClassic) {
    // A value that names no mode, such as a damaged setting could produce.
    const auto other = static_cast<Mode>(7);
    // Comparing addresses shows that the fallback is Classic's own table and not a copy that could
    // drift from it.
    EXPECT_EQ(&modeColours(other), &modeColours(Mode::Classic));
    EXPECT_EQ(modeSuffix(other), "Classic");
    EXPECT_EQ(&lookFor("Sent", other), &lookFor("Sent", Mode::Classic));
}

// Every icon a mode names, fixed parts and templates alike.
std::vector<std::string_view> iconsOf(Mode mode) {
    // The names are gathered as views into what modeColours and lookFor return by reference, so no
    // text is copied here.
    const auto& c = modeColours(mode);
    std::vector<std::string_view> icons = {c.header.backArrow.icon, c.header.infoButton.icon,
                                           c.header.badgeIcon, c.header.badgeIconNewAchievements,
                                           c.listHeader.achievementsButton.icon, c.listHeader.settingsButton.icon,
                                           c.settings.selectorLeftArrow, c.settings.selectorRightArrow};
    for (const auto stem : TemplateStems) {
        const auto& look = lookFor(stem, mode);
        // An empty name means that the template has no such control. Adding it would make the
        // picture test look for a file called just ".png".
        if (!look.playIcon.empty()) icons.push_back(look.playIcon);
        if (!look.pauseIcon.empty()) icons.push_back(look.pauseIcon);
    }
    return icons;
}

// States the relation between the modes' names instead of their values: "icons/backArrow" in
// Classic has to become "icons/backArrowWhite" in both dark modes. A renamed picture therefore has
// to be renamed together with its white variant.
TEST(ColourModes, NightAndSpecialShareWhiteIconsAndArrowsWhileClassicUsesTheDarkOnes) {
    const auto& classic = modeColours(Mode::Classic);
    for (const Mode dark : {Mode::Night, Mode::Special}) {
        SCOPED_TRACE(std::string(modeSuffix(dark)));
        const auto& c = modeColours(dark);
        // The white variant of each of Classic's header icons.
        EXPECT_EQ(std::string(c.header.backArrow.icon), std::string(classic.header.backArrow.icon) + "White");
        EXPECT_EQ(std::string(c.header.infoButton.icon), std::string(classic.header.infoButton.icon) + "White");
        EXPECT_EQ(std::string(c.listHeader.achievementsButton.icon),
                  std::string(classic.listHeader.achievementsButton.icon) + "White");
        EXPECT_EQ(std::string(c.listHeader.settingsButton.icon),
                  std::string(classic.listHeader.settingsButton.icon) + "White");
        // Holds for Special too, although its name is not Night.
        EXPECT_TRUE(c.settings.selectorLeftArrow.ends_with("Night"));
        EXPECT_TRUE(c.settings.selectorRightArrow.ends_with("Night"));
    }
    EXPECT_TRUE(classic.settings.selectorLeftArrow.ends_with("Classic"));
    EXPECT_TRUE(classic.settings.selectorRightArrow.ends_with("Classic"));
    // Only the picture names are shared; the tables above give Night and Special different tints
    // for the header icons.
    const auto& night = modeColours(Mode::Night);
    const auto& special = modeColours(Mode::Special);
    EXPECT_EQ(night.header.backArrow.icon, special.header.backArrow.icon);
    EXPECT_EQ(night.header.infoButton.icon, special.header.infoButton.icon);
    EXPECT_EQ(night.listHeader.achievementsButton.icon, special.listHeader.achievementsButton.icon);
    EXPECT_EQ(night.listHeader.settingsButton.icon, special.listHeader.settingsButton.icon);
    EXPECT_EQ(night.settings.selectorLeftArrow, special.settings.selectorLeftArrow);
    EXPECT_EQ(night.settings.selectorRightArrow, special.settings.selectorRightArrow);
    EXPECT_EQ(night.header.badgeIcon, special.header.badgeIcon);
    // The comparison is case-sensitive and looks at the end of the name only, where the white
    // variants carry their mark.
    for (const auto icon : iconsOf(Mode::Classic)) EXPECT_FALSE(icon.ends_with("White")) << icon;
}

TEST(ColourModes, EveryNamedIconIsABundledPicture) {
    const auto assets = testing::sourceDir() / "assets";
    for (const Mode mode : Modes)
        for (const auto icon : iconsOf(mode)) {
            // Icon names carry a folder but no extension: "icons/goldCircle" stands for
            // icons/goldCircle.png under the assets folder.
            const auto file = assets / (std::string(icon) + ".png");
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        }
}

TEST(ColourModes, NewAchievementsMakeTheBadgeGoldWithADarkCountInEveryMode) {
    const Rgba dark{10, 10, 10, 255};
    for (const Mode mode : Modes) {
        SCOPED_TRACE(std::string(modeSuffix(mode)));
        // Asks the functions that choose by flag, where the header test read the table's fields,
        // so a wrong choice between two right values shows up here.
        EXPECT_EQ(badgeIcon(mode, true), "icons/goldCircle");
        EXPECT_EQ(badgeCountColour(mode, true), dark);
        // Without new achievements gold must not appear, or the two situations would look the
        // same.
        EXPECT_NE(badgeIcon(mode, false), "icons/goldCircle");
    }
    EXPECT_EQ(badgeIcon(Mode::Classic, false), "icons/redCircle");
    EXPECT_EQ(badgeCountColour(Mode::Classic, false), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(badgeCountColour(Mode::Special, false), (Rgba{32, 46, 49, 255}));
}

// A round trip: a name is built from stem and mode, parsed back into both, and then used to find
// the look.
TEST(ColourModes, EveryTemplateNameTheModelsWriteHasItsLook) {
    std::set<std::string> names;
    for (const Mode mode : Modes)
        for (const auto stem : TemplateStems) {
            const std::string name = chat::templateName(stem, mode);
            SCOPED_TRACE(name);
            const auto id = parseTemplateName(name);
            // Guards the dereferences of id that follow.
            ASSERT_TRUE(id.has_value());
            EXPECT_EQ(id->stem, stem);
            EXPECT_EQ(id->mode, mode);
            const TemplateLook& look = lookFor(name);
            EXPECT_TRUE(look.known);
            EXPECT_EQ(look.stem, stem);
            EXPECT_EQ(look.mode, mode);
            // Finding a look by full name or by stem and mode must end at the same entry, so the
            // two forms can be mixed freely.
            EXPECT_EQ(&look, &lookFor(stem, mode));
            names.insert(name);
        }
    // 66 is 22 stems times 3 modes. The set drops duplicates, so a shared name would lower the
    // count, and one more stem raises it by 3.
    EXPECT_EQ(names.size(), 66u);  // no two templates share a name
}

TEST(ColourModes, AnUnknownNameDrawsAsAReceivedBubbleOfTheModeItNames) {
    struct Case {
        const char* name;
        Mode mode;
    };
    // The mode is read from the end of the name. In answerClassicNight the suffix Night is taken
    // off and answerClassic remains, which is no stem, so the name is unknown but its mode is
    // still Night. Where no mode can be read, Classic is used.
    const Case cases[] = {
        {"", Mode::Classic},
        {"Received", Mode::Classic},           // no mode
        {"ReceivedDusk", Mode::Classic},       // no such mode
        {"receivedNight", Mode::Night},        // stems are case-sensitive
        {"PictureSpecial", Mode::Special},     // no such stem
        {"Night", Mode::Night},                // a mode without a stem
        {"answerClassicNight", Mode::Night},   // two suffixes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed parse does not stop the lookup: lookFor still returns a look, marked as not
        // known, so an unexpected name can be drawn.
        EXPECT_FALSE(parseTemplateName(c.name).has_value());
        const TemplateLook& look = lookFor(c.name);
        EXPECT_FALSE(look.known);
        EXPECT_EQ(look.mode, c.mode);
        // The received bubble of the same mode is the reference, so the fallback keeps fitting the
        // screen around it.
        const TemplateLook& received = lookFor("Received", c.mode);
        EXPECT_EQ(look.background, received.background);
        EXPECT_EQ(look.text, received.text);
        EXPECT_EQ(look.secondaryText, received.secondaryText);
    }
    // The form that takes stem and mode marks an unknown stem in the same way.
    EXPECT_FALSE(lookFor("Bubble", Mode::Night).known);
}

// Relative luminance and contrast ratio of the usual accessibility definition, after laying a
// translucent colour over what lies under it.
Rgba over(Rgba top, Rgba under) {
    // Alpha as a share from 0 to 1. Black at alpha 125 over white gives 255 * 130 / 255 = 130 in
    // each channel, and an opaque colour comes out unchanged.
    const double a = top.a / 255.0;
    const auto mix = [a](uint8_t t, uint8_t u) { return static_cast<uint8_t>(std::lround(t * a + u * (1 - a))); };
    // The result is opaque, which assumes that the colour underneath was. That is why backgrounds
    // are laid over the content first and texts over the result.
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}
// Each channel is first turned from its stored sRGB value into linear light, because the weights
// apply to light and not to stored values. The weights add up to 1, so black gives 0 and white
// gives 1.
double luminance(Rgba c) {
    const auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
// Worked out here without contrastRatio, which later tests check on its own. Alpha is ignored, so
// translucent colours have to go through over first.
double contrast(Rgba a, Rgba b) {
    const double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ColourModes, EveryTemplateReadsWellOnItsBackground) {
    for (const Mode mode : Modes) {
        const Rgba content = modeColours(mode).frame.content;
        for (const auto stem : TemplateStems) {
            const TemplateLook& l = lookFor(stem, mode);
            SCOPED_TRACE(std::string(stem) + std::string(modeSuffix(mode)));
            // Flattened before the texts are, since a template's background may let the content
            // shine through. A look that is fully transparent is then measured against the content
            // itself.
            const Rgba bg = over(l.background, content);
            EXPECT_GE(contrast(over(l.text, bg), bg), 4.5) << show(l.text) << " on " << show(bg);
            // Secondary text has a lower limit than text and links, as it may be fainter than
            // them.
            EXPECT_GE(contrast(over(l.secondaryText, bg), bg), 3.0) << show(l.secondaryText) << " on " << show(bg);
            EXPECT_GE(contrast(over(l.link, bg), bg), 4.5) << show(l.link) << " on " << show(bg);
        }
    }
}

// Asks for different values only, not for a minimum contrast between the surfaces.
TEST(ColourModes, BubblesStandApartFromTheConversationAndFromEachOther) {
    for (const Mode mode : Modes) {
        SCOPED_TRACE(std::string(modeSuffix(mode)));
        const Rgba content = modeColours(mode).frame.content;
        const TemplateLook& received = lookFor("Received", mode);
        const TemplateLook& sent = lookFor("Sent", mode);
        EXPECT_NE(received.background, content);
        EXPECT_NE(sent.background, content);
        EXPECT_NE(sent.background, received.background);
        EXPECT_NE(lookFor("answer", mode).background, content);
        EXPECT_NE(lookFor("Date", mode).background, content);
        // Bubbles of one kind look alike in ordinary and group dialogs.
        for (const auto* group : {"MessageReceivedGroup", "ImageMessageGroup", "VoiceMessageGroup"})
            EXPECT_EQ(lookFor(group, mode).background, received.background) << group;
        EXPECT_EQ(lookFor("LinkMessageGroup", mode).text, lookFor("ReceivedLink", mode).text);
        // With the line before, this ties three places to one colour: the link inside a received
        // bubble, the text of a link bubble, and the text of a group's link bubble.
        EXPECT_EQ(lookFor("ReceivedLink", mode).text, received.link);
    }
}

TEST(ColourModes, UnreadRowsAreHighlightedAndLinesSeparateRowsOfOneKind) {
    struct Case {
        const char* stem;
        bool unread;
        bool line;
    };
    // The four stems cover each combination of unread and separating line.
    const Case cases[] = {
        {"DialogueInList", false, true},
        {"DialogueInListWithoutLine", false, false},
        {"UnreadDialogueInList", true, false},
        {"UnreadDialogueWithLine", true, true},
    };
    for (const Mode mode : Modes) {
        const Rgba content = modeColours(mode).frame.content;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.stem) + std::string(modeSuffix(mode)));
            const TemplateLook& l = lookFor(c.stem, mode);
            // Alpha 0 stands for a part that is not there, so presence is tested through alpha and
            // the other channels don't matter.
            EXPECT_EQ(l.separator.a != 0, c.line);
            EXPECT_EQ(l.highlight.a != 0, c.unread);
            // A read row has exactly the content's colour and an unread one must differ from it.
            EXPECT_EQ(l.background != content, c.unread);
            if (c.line) {
                // Asked only where a line exists, since the colour of an absent line has no
                // meaning.
                EXPECT_NE(l.separator, l.background);
            }
        }
        const TemplateLook& unread = lookFor("UnreadDialogueInList", mode);
        // The highlight has to show on the unread row's own background, not on the content colour
        // beside it.
        EXPECT_GE(contrast(unread.highlight, unread.background), 3.0);
    }
}

TEST(ColourModes, SwitchesAreCreatedInTheColoursTheirHandlerGivesThem) {
    // A switch recoloured on a change in Night or Special must match one created from the template.
    struct Case {
        Mode mode;
        Rgba on, off;
    };
    // In both modes the off colour equals the content colour, so an off switch is told from its
    // surroundings by its outline. Classic has no exact values here and is covered by the rules in
    // the loop below.
    const Case cases[] = {
        {Mode::Night, {200, 200, 200, 255}, {28, 28, 28, 255}},
        {Mode::Special, {210, 210, 210, 255}, {26, 34, 37, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(modeSuffix(c.mode)));
        EXPECT_EQ(lookFor("switcher", c.mode).accent, c.on);
        EXPECT_EQ(lookFor("switcherOff", c.mode).accent, c.off);
    }
    for (const Mode mode : Modes) {
        SCOPED_TRACE(std::string(modeSuffix(mode)));
        const auto& on = lookFor("switcher", mode);
        const auto& off = lookFor("switcherOff", mode);
        EXPECT_NE(on.accent, off.accent);
        // The knob shows against its switch, and an off switch's outline against the row.
        EXPECT_GE(contrast(on.onAccent, on.accent), 1.3);
        EXPECT_GE(contrast(off.border, off.background), 1.3);
    }
}

TEST(ColourModes, VoiceBubblesUseThePlayControlsOfTheirMode) {
    for (const Mode mode : Modes)
        for (const auto* stem : {"VoiceMessage", "VoiceMessageGroup"}) {
            const auto& l = lookFor(stem, mode);
            // The expected name is built from the mode's suffix, giving
            // "icons/playForAudioClassic" in Classic. Unlike the selector arrows, Special has to
            // name pictures with its own suffix.
            EXPECT_EQ(l.playIcon, "icons/playForAudio" + std::string(modeSuffix(mode)));
            EXPECT_EQ(l.pauseIcon, "icons/pauseForAudio" + std::string(modeSuffix(mode)));
        }
    // A template without playback leaves the name empty, which iconsOf relies on to skip it.
    EXPECT_TRUE(lookFor("Received", Mode::Night).playIcon.empty());
}

TEST(ColourModes, GroupNamesKeepTheirTagColoursReadableInClassic) {
    const Rgba devo{0xB2, 0x22, 0x22, 255}, varu{0x00, 0x8B, 0x8B, 255};
    // Measures the stored colours as they are, because in Classic they are drawn without a change.
    const Rgba bg = lookFor("MessageReceivedGroup", Mode::Classic).background;
    EXPECT_GE(contrast(devo, bg), 3.0);
    EXPECT_GE(contrast(varu, bg), 3.0);
}

}  // namespace
}  // namespace parlevo::settings

namespace parlevo::settings {
namespace {

// The group's name colours are fixed in the stored lines; on the dark modes' bubbles they are drawn
// in a lighter tint of the same hue that reads, on the light mode's as they are.
TEST(ColourModes, GroupNamesReadOnTheirBubbleInEveryModeAndKeepTheirHue) {
    // The same two colours that the Classic test above measures.
    const Rgba names[] = {{0xB2, 0x22, 0x22}, {0x00, 0x8B, 0x8B}};
    for (const Mode mode : {Mode::Classic, Mode::Night, Mode::Special}) {
        const Rgba bubble = lookFor("MessageReceivedGroup", mode).background;
        for (const Rgba name : names) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", name " + std::to_string(name.r) + "," +
                         std::to_string(name.g) + "," + std::to_string(name.b));
            // legibleOn receives the name's colour and the bubble's but no mode, so it has to tell
            // light from dark by the bubble.
            const Rgba drawn = legibleOn(name, bubble);
            if (mode == Mode::Classic) {
                EXPECT_EQ(drawn, name) << "the light mode keeps the story's colours";
                continue;
            }
            EXPECT_GE(contrastRatio(drawn, bubble), 4.5);
            // A colour that already reaches 4.5 must come back untouched. The tint checks below
            // don't apply to it, so the loop moves on.
            if (contrastRatio(name, bubble) >= 4.5) {
                EXPECT_EQ(drawn, name);
                continue;
            }
            // A tint towards white: every channel grows, the largest stays the largest.
            EXPECT_GE(drawn.r, name.r);
            EXPECT_GE(drawn.g, name.g);
            EXPECT_GE(drawn.b, name.b);
            // Gives the position of the largest channel, with ties going to the earlier one. For
            // {0x00, 0x8B, 0x8B} red is smaller and green equals blue, so the result is 1, and the
            // drawn colour must give 1 as well.
            const auto largest = [](Rgba c) { return c.r >= c.g && c.r >= c.b ? 0 : c.g >= c.b ? 1 : 2; };
            EXPECT_EQ(largest(drawn), largest(name));
            // And not simply white.
            EXPECT_FALSE(drawn.r == 255 && drawn.g == 255 && drawn.b == 255);
        }
    }
    // Against the measured faults: the stored colours fail on the dark bubbles.
    EXPECT_LT(contrastRatio(names[0], lookFor("MessageReceivedGroup", Mode::Night).background), 4.5);
}

TEST(ColourModes, ContrastRatioMatchesTheKnownExtremes) {
    EXPECT_NEAR(contrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    // Equal colours give 1 at any brightness, so a middle grey tests more than black on black
    // would.
    EXPECT_NEAR(contrastRatio({0x77, 0x77, 0x77}, {0x77, 0x77, 0x77}), 1.0, 1e-9);
    // #767676 on white is the familiar threshold grey, just above 4.5.
    EXPECT_NEAR(contrastRatio({0x76, 0x76, 0x76}, {255, 255, 255}), 4.54, 0.01);
    // A dark colour on black is lifted; on white nothing changes.
    const Rgba lifted = legibleOn({0x20, 0x20, 0x60}, {0, 0, 0});
    // The colour starts at a ratio of about 1.4 on black, so passing 4.5 takes a real change.
    EXPECT_GE(contrastRatio(lifted, {0, 0, 0}), 4.5);
    // This yellow reaches only about 1.4 on white and still comes back as it was: on a light
    // background the colour is kept whatever its contrast.
    EXPECT_EQ(legibleOn({0xFF, 0xD7, 0x00}, {255, 255, 255}), (Rgba{0xFF, 0xD7, 0x00}));
}

}  // namespace
}  // namespace parlevo::settings
