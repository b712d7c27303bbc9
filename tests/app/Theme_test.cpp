/*
 * Checks the Theme object that QML binds to: colours and icons taken from the settings tables by
 * mode, and sizes worked out from the window, its pixel ratio and the font factor. Sizes are
 * computed in physical pixels and then divided by the pixel ratio. The setters emit one shared
 * signal, changed, when a value really changes, and the tests count it to show that equal or
 * refused values stay silent. Many checks read properties by name through the meta-object, the way
 * QML finds them, and the last test runs real bindings.
 */
#include "theme/Theme.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "driver/CsGlobals.h"

namespace parlevo::app {
namespace {

using settings::Mode;
using settings::ModeColours;
using settings::Rgba;

QColor colour(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }
// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// What QML sees: the property read by its name through the meta-object.
QVariant read(const Theme& theme, const char* name) {
    // A renamed or missing property still compiles, so it has to be caught here at run time. The
    // check is not fatal: the caller goes on with an invalid value and the other properties are
    // still compared.
    const QVariant v = theme.property(name);
    EXPECT_TRUE(v.isValid()) << "no property " << name;
    return v;
}

// Each row pairs a property name with a function that picks the expected field out of a mode's
// table. A property wired to the wrong field fails in any mode where the two fields differ, and
// the row's name is printed with the failure.
TEST(Theme, ColoursAndIconsOfEveryModeAreThoseOfTheTables) {
    struct ColourProperty {
        const char* name;
        std::function<Rgba(const ModeColours&)> expected;
    };
    // Two properties may share one field: barColour and headerColour both come from frame.bars.
    const ColourProperty colours[] = {
        {"barColour", [](const ModeColours& c) { return c.frame.bars; }},
        {"headerColour", [](const ModeColours& c) { return c.frame.bars; }},
        {"headerLineColour", [](const ModeColours& c) { return c.frame.headerLine; }},
        {"contentColour", [](const ModeColours& c) { return c.frame.content; }},
        {"cameraColour", [](const ModeColours& c) { return c.frame.camera; }},
        {"backArrowTint", [](const ModeColours& c) { return c.header.backArrow.tint; }},
        {"backLabelColour", [](const ModeColours& c) { return c.header.backLabel; }},
        {"titleColour", [](const ModeColours& c) { return c.header.title; }},
        {"statusColour", [](const ModeColours& c) { return c.header.statusLine; }},
        {"badgeColour", [](const ModeColours& c) { return c.header.badge; }},
        {"badgeCountColour", [](const ModeColours& c) { return c.header.badgeCount; }},
        {"infoTint", [](const ModeColours& c) { return c.header.infoButton.tint; }},
        {"achievementsTint", [](const ModeColours& c) { return c.listHeader.achievementsButton.tint; }},
        {"settingsTint", [](const ModeColours& c) { return c.listHeader.settingsButton.tint; }},
        {"listTitleColour", [](const ModeColours& c) { return c.listHeader.title; }},
        {"plainRowColour", [](const ModeColours& c) { return c.settings.plainRowBackground; }},
        {"plainRowLineColour", [](const ModeColours& c) { return c.settings.plainRowLine; }},
        {"hintTextColour", [](const ModeColours& c) { return c.settings.hintText; }},
        {"captionColour", [](const ModeColours& c) { return c.settings.captionBackground; }},
        {"captionTextColour", [](const ModeColours& c) { return c.settings.captionText; }},
        {"selectorColour", [](const ModeColours& c) { return c.settings.selectorBackground; }},
        {"selectorTextColour", [](const ModeColours& c) { return c.settings.selectorText; }},
        {"selectorLineColour", [](const ModeColours& c) { return c.settings.selectorLine; }},
        {"fillerColour", [](const ModeColours& c) { return c.settings.filler; }},
        {"buttonRowColour", [](const ModeColours& c) { return c.settings.buttonRowBackground; }},
        {"buttonRowTextColour", [](const ModeColours& c) { return c.settings.buttonRowText; }},
    };
    struct IconProperty {
        const char* name;
        std::function<std::string_view(const ModeColours&)> expected;
    };
    // modeLabel is text and not an icon, but it is compared as a string like the others.
    const IconProperty icons[] = {
        {"backArrowIcon", [](const ModeColours& c) { return c.header.backArrow.icon; }},
        {"infoIcon", [](const ModeColours& c) { return c.header.infoButton.icon; }},
        {"badgeIcon", [](const ModeColours& c) { return c.header.badgeIcon; }},
        {"achievementsIcon", [](const ModeColours& c) { return c.listHeader.achievementsButton.icon; }},
        {"settingsIcon", [](const ModeColours& c) { return c.listHeader.settingsButton.icon; }},
        {"selectorLeftArrow", [](const ModeColours& c) { return c.settings.selectorLeftArrow; }},
        {"selectorRightArrow", [](const ModeColours& c) { return c.settings.selectorRightArrow; }},
        {"modeLabel", [](const ModeColours& c) { return c.settings.modeLabel; }},
    };
    Theme theme;
    // Indexed by the mode's number, so the order has to stay Classic 0, Night 1, Special 2.
    const QString names[] = {"Classic", "Night", "Special"};
    // One Theme goes through the three modes in turn, so a value kept from the previous mode would
    // show up as a mismatch.
    for (const Mode mode : {Mode::Classic, Mode::Night, Mode::Special}) {
        theme.setMode(static_cast<int>(mode));
        SCOPED_TRACE(names[static_cast<int>(mode)].toStdString());
        EXPECT_EQ(read(theme, "mode").toInt(), static_cast<int>(mode));
        EXPECT_EQ(read(theme, "modeName").toString(), names[static_cast<int>(mode)]);
        const ModeColours& table = settings::modeColours(mode);
        for (const auto& p : colours)
            EXPECT_EQ(read(theme, p.name).value<QColor>(), colour(p.expected(table))) << p.name;
        for (const auto& p : icons) EXPECT_EQ(read(theme, p.name).toString(), text(p.expected(table))) << p.name;
    }
}

TEST(Theme, NewAchievementsTurnTheBadgeGold) {
    Theme theme;
    theme.setMode(1);
    // The spy starts after setMode, so it counts only what the badge does.
    QSignalSpy spy(&theme, &Theme::changed);
    theme.setNewAchievements(true);
    EXPECT_EQ(spy.count(), 1);
    // New achievements override the icon and the count colour that the mode's table gives;
    // switching them off brings back Night's white circle.
    EXPECT_EQ(read(theme, "badgeIcon").toString(), "icons/goldCircle");
    EXPECT_EQ(read(theme, "badgeCountColour").value<QColor>(), QColor(10, 10, 10));
    theme.setNewAchievements(false);
    EXPECT_EQ(read(theme, "badgeIcon").toString(), "icons/whiteCircle");
}

TEST(Theme, AModeOutsideTheThreeDrawsAsClassic) {
    Theme theme;
    theme.setMode(2);
    // Mode 2 is set first on purpose: a setter that merely ignored 5 would leave 2, so ending at 0
    // shows that 5 was turned into Classic.
    theme.setMode(5);
    EXPECT_EQ(theme.mode(), 0);
    EXPECT_EQ(theme.modeName(), "Classic");
}

// look() splits a template name into a stem and the mode at its end: "SentNight" gives the stem
// "Sent" and mode 1. The colours must then equal those of settings::lookFor for the same pair.
TEST(Theme, TheLookOfATemplateByItsName) {
    Theme theme;
    const QVariantMap sent = theme.look("SentNight");
    const auto& expected = settings::lookFor("Sent", Mode::Night);
    EXPECT_TRUE(sent.value("known").toBool());
    EXPECT_EQ(sent.value("stem").toString(), "Sent");
    EXPECT_EQ(sent.value("mode").toInt(), 1);
    EXPECT_EQ(sent.value("background").value<QColor>(), colour(expected.background));
    EXPECT_EQ(sent.value("text").value<QColor>(), colour(expected.text));
    EXPECT_EQ(sent.value("secondaryText").value<QColor>(), colour(expected.secondaryText));
    // The name decides, not the current mode: an item keeps its template.
    theme.setMode(0);
    EXPECT_EQ(theme.look("SentNight"), sent);

    const QVariantMap voice = theme.look("VoiceMessageSpecial");
    EXPECT_EQ(voice.value("playIcon").toString(), "icons/playForAudioSpecial");
    EXPECT_EQ(voice.value("accent").value<QColor>(), colour(settings::lookFor("VoiceMessage", Mode::Special).accent));

    const QVariantMap unread = theme.look("UnreadDialogueWithLineClassic");
    EXPECT_EQ(unread.value("highlight").value<QColor>(),
              colour(settings::lookFor("UnreadDialogueWithLine", Mode::Classic).highlight));

    // An unknown stem is marked by known = false but still gets usable colours, those of Received.
    // The mode in the name is kept, hence Night here.
    const QVariantMap unknown = theme.look("NoSuchTemplateNight");
    EXPECT_FALSE(unknown.value("known").toBool());
    EXPECT_EQ(unknown.value("background").value<QColor>(),
              colour(settings::lookFor("Received", Mode::Night).background));
    // Every key is there for every template.
    EXPECT_EQ(unknown.keys(), sent.keys());
}

// Expected numbers are for a pixel ratio of 1 and a font factor of 1, where physical pixels and
// QML units are the same.
TEST(Theme, MetricsFollowTheWindowsSizeInPhysicalPixels) {
    Theme theme;
    QSignalSpy spy(&theme, &Theme::changed);
    theme.setWindowSize({1080, 1920});  // the default: nothing changes
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(read(theme, "headerHeight").toReal(), 162);
    EXPECT_EQ(read(theme, "fontText").toInt(), 41);
    EXPECT_EQ(read(theme, "rowHeight").toReal(), 214);  // int(41 x 4.25) + 40

    // Both the header and the fonts shrink with the window, but not in proportion: the height
    // falls to 40 percent, 1920 to 768, while the header goes from 162 to 87 and the text from 41
    // to 22.
    theme.setWindowSize({432, 768});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(read(theme, "windowWidth").toReal(), 432);
    EXPECT_EQ(read(theme, "headerHeight").toReal(), 87);
    EXPECT_EQ(read(theme, "fontText").toInt(), 22);
    EXPECT_EQ(read(theme, "fontTitle").toInt(), 26);
    EXPECT_EQ(read(theme, "fontTime").toInt(), 15);
    EXPECT_EQ(read(theme, "rowHeight").toReal(), 133);  // int(22 x 4.25) + 40
    EXPECT_EQ(read(theme, "statusBarHeight").toReal(), 0);
    EXPECT_EQ(read(theme, "navigationBarHeight").toReal(), 0);
    EXPECT_EQ(read(theme, "messageMargin").toReal(), 10);
    EXPECT_EQ(read(theme, "fillerHeight").toReal(),
              settings::fillerHeight(settings::platformMetrics(768, 0, 0), 768));

    theme.setWindowSize({});  // not laid out yet: refused
    EXPECT_EQ(spy.count(), 1);
    // The refused size leaves the last good one in place, so the metrics stay usable.
    EXPECT_EQ(theme.windowSize(), QSize(432, 768));
}

// Walks the properties by reflection instead of a list, so a number added to Theme is checked
// without a change here. If zero or a negative value is right for it, it needs an exception below.
TEST(Theme, NoSizeIsNegativeAndAPhoneHasEveryOne) {
    // The sizes and fonts QML reads, by the meta-object; positions may be anywhere.
    const QStringList zeroOnAPhone = {"statusBarHeight", "navigationBarHeight", "viewerLabelX"};
    Theme theme;
    const QMetaObject* meta = theme.metaObject();
    for (const QSize size : {QSize(432, 768), QSize(1080, 1920), QSize(1440, 3040), QSize(200, 120)}) {
        theme.setWindowSize(size);
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        // Starting at propertyOffset() leaves out what Theme inherits from its base classes.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            const QString name = p.name();
            // Colours, strings and other types have no size to check.
            if (p.typeId() != QMetaType::Double && p.typeId() != QMetaType::Int) continue;
            if (name == "mode" || name.endsWith("X")) continue;
            const double v = p.read(&theme).toDouble();
            EXPECT_GE(v, 0) << p.name();
            // Zero is allowed on the other windows, but at 1080 x 1920 a size of zero would mean
            // an item that cannot be seen, apart from the names listed above.
            if (size == QSize(1080, 1920) && !zeroOnAPhone.contains(name)) {
                EXPECT_GT(v, 0) << p.name();
            }
        }
    }
    // The list title's P - 95 is negative on a low window.
    theme.setWindowSize({432, 768});
    EXPECT_EQ(theme.listTitleHeight(), 0);
}

// With a ratio of 2 the same physical window is half as large in QML units: 1080 becomes 540 and
// the header's 162 becomes 81. Lengths may keep a fraction, as the badge does with 72.8 / 2 =
// 36.4, while font sizes are whole numbers.
TEST(Theme, SizesAreInQmlUnitsOfTheWindowsPixelRatio) {
    Theme theme;
    theme.setWindowSize({1080, 1920});
    theme.setDevicePixelRatio(2.0);
    EXPECT_EQ(read(theme, "windowWidth").toReal(), 540);
    EXPECT_EQ(read(theme, "headerHeight").toReal(), 81);
    // Compared as float, because the expected value is itself worked out in float.
    EXPECT_FLOAT_EQ(static_cast<float>(read(theme, "badge").toReal()), (162 - 50) * 0.65f / 2);
    EXPECT_EQ(read(theme, "fontText").toInt(), 21);  // 41 / 2, rounded
}

TEST(Theme, TheFontFactorScalesTextSizesButNotTitles) {
    Theme theme;
    QSignalSpy spy(&theme, &Theme::changed);
    theme.setFontFactor(1.15);
    EXPECT_EQ(spy.count(), 1);
    // The scaled size is cut and not rounded: 41 x 1.15 = 47.15 gives 47, and further down 41 x
    // 0.85 = 34.85 gives 34.
    EXPECT_EQ(read(theme, "fontText").toInt(), 47);
    EXPECT_EQ(read(theme, "fontTime").toInt(), 32);
    EXPECT_EQ(read(theme, "fontName").toInt(), 49);
    // The row follows the scaled text: int(47 x 4.25) + 40 = 199 + 40. The header below does not
    // move.
    EXPECT_EQ(read(theme, "rowHeight").toReal(), 239);
    EXPECT_EQ(read(theme, "fontTitle").toInt(), 49);
    EXPECT_EQ(read(theme, "fontLabel").toInt(), 41);
    EXPECT_EQ(read(theme, "headerHeight").toReal(), 162);
    theme.setFontFactor(0.85);
    EXPECT_EQ(read(theme, "fontText").toInt(), 34);
    // A factor of zero is refused without a signal, so the count stays at the two accepted changes
    // and 0.85 remains. The factor is held in float precision, hence the cast in the comparison.
    theme.setFontFactor(0);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(theme.fontFactor(), static_cast<double>(0.85f));
}

// followStore() copies mode and font factor from the CsGlobals statics. Both differ here, yet one
// signal covers them, and a second call with nothing new emits none.
TEST(Theme, TakesTheModeAndFontFactorTheProgressLeftInTheStore) {
    using driver::CsGlobals;
    CsGlobals::mode = CsGlobals::Mode::Special;
    CsGlobals::FontCoefficient = 1.15f;
    Theme theme;
    QSignalSpy spy(&theme, &Theme::changed);
    theme.followStore();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(theme.mode(), 2);
    EXPECT_EQ(theme.fontText(), 47);
    theme.followStore();
    EXPECT_EQ(spy.count(), 1);
    // These statics outlive the test, so they are put back for whatever runs next in this process.
    // The checks above are not fatal, so this is reached even when one fails.
    CsGlobals::mode = CsGlobals::Mode::Classic;
    CsGlobals::FontCoefficient = 1.0f;
}

// followWindow() takes the window's present size at once and later resizes by itself. A QWindow
// measures in device-independent units, so the expected sizes are multiplied by the ratio and the
// test holds on a screen of any scale.
TEST(Theme, FollowsAWindowAsItIsResized) {
    QWindow window;
    window.resize(432, 768);
    Theme theme;
    theme.followWindow(&window);
    const qreal ratio = window.devicePixelRatio();
    EXPECT_EQ(theme.windowSize(), QSize(qRound(432 * ratio), qRound(768 * ratio)));
    EXPECT_EQ(theme.devicePixelRatio(), ratio);
    window.resize(1080, 1920);
    EXPECT_EQ(theme.windowSize(), QSize(qRound(1080 * ratio), qRound(1920 * ratio)));
    // headerHeight() is in QML units; times the ratio it is back in the physical pixels that
    // platformMetrics works in.
    EXPECT_EQ(theme.headerHeight() * ratio, settings::platformMetrics(qRound(1920 * ratio), 0, 0).HeightTopPanel);
}

TEST(Theme, QmlBindingsFollowModeAndSize) {
    QQmlEngine engine;
    Theme theme;
    QQmlComponent component(&engine);
    // The third binding calls look(), and QML does not see what a method reads inside. It is
    // evaluated again because the expression itself reads theme.modeName, which notifies.
    component.setData(R"(
        import QtQuick
        QtObject {
            required property QtObject theme
            property color content: theme.contentColour
            property real header: theme.headerHeight
            property color sent: theme.look("Sent" + theme.modeName).background
        }
    )", QUrl());
    // The required property has to be supplied at creation. item is declared last, so it is
    // destroyed before the theme and the engine its bindings depend on.
    std::unique_ptr<QObject> item(component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}}));
    ASSERT_TRUE(item) << component.errorString().toStdString();
    EXPECT_EQ(item->property("content").value<QColor>(), QColor(255, 255, 255));
    EXPECT_EQ(item->property("header").toReal(), 162);
    // Nothing touches the item from here on: the new values can only arrive through the change
    // signals of the theme.
    theme.setMode(1);
    theme.setWindowSize({432, 768});
    EXPECT_EQ(item->property("content").value<QColor>(), QColor(28, 28, 28));
    EXPECT_EQ(item->property("header").toReal(), 87);
    EXPECT_EQ(item->property("sent").value<QColor>(), colour(settings::lookFor("Sent", Mode::Night).background));
}

}  // namespace
}  // namespace parlevo::app
