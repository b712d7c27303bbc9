// The settings screen as the player sees it: its rows in the colours of each mode, reached by
// pressing the mode arrow, and a font change that resizes the list rows and the bubbles. The grabs
// stay in the build folder (artefacts/) to be looked at.
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "GameHost.h"
#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "models/SettingsScreen.h"
#include "services/AlertQueue.h"
#include "platform/DateTime.h"
#include "platform/Platform.h"
#include "settings/ColourModes.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

using namespace testwindow;

// The drawn Classic window the settings tests start from.
class Window : public GameWindow {
public:
    Window() : GameWindow(0) {}
};

// Gives null when nothing of that name is shown, so callers assert the result before they use it.
// Pointers are looked up again after the screen changes.
QQuickItem* firstShown(QQuickWindow* w, const QString& name) {
    const auto found = shown(w, name);
    return found.empty() ? nullptr : found.front();
}
QColor at(const QImage& shot, const QQuickItem* item, QPointF local) { return pixelAt(shot, item, local); }

// The settings row of that action, from the adapter.
QVariantMap rowOf(SettingsScreen* s, settings::WorkWithSettings::Action action) {
    // Copies the row's roles into a map keyed by role name, so that a test can ask for "isOn" or
    // "switchColour" without knowing role numbers.
    const auto roles = s->roleNames();
    for (int i = 0; i < s->rowCount(); ++i) {
        const QModelIndex at = s->index(i);
        if (at.data(SettingsScreen::Action).toInt() != static_cast<int>(action)) continue;
        QVariantMap m;
        for (auto r = roles.begin(); r != roles.end(); ++r) m.insert(QString::fromUtf8(r.value()), at.data(r.key()));
        return m;
    }
    // With no such row the map is empty, and a lookup in it gives an invalid variant, which reads
    // as false when taken as a bool.
    return {};
}

// One window goes through the three modes. Each pass checks the upper rows, scrolls down, checks
// the lower rows and then presses the mode arrow, so the next pass depends on the press that ended
// the one before.
TEST(SettingsScreen, EveryRowTakesTheColoursOfTheModeTheArrowChooses) {
    Window w;
    ASSERT_NE(w.window, nullptr);
    SettingsScreen* s = w.host->settings();
    ASSERT_NE(s, nullptr);
    w.host->list()->openSettings();
    // currentDialog() is -2 while the settings are in front; stepping back from them gives -1, the
    // list.
    ASSERT_EQ(w.host->currentDialog(), -2);
    // The order is that in which the right arrow goes through the modes, and the index must equal
    // the numeric value of CsGlobals::mode, as asserted at the start of each pass.
    const settings::Mode modes[] = {settings::Mode::Classic, settings::Mode::Night, settings::Mode::Special};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        const settings::Mode mode = modes[m];
        const auto& colours = settings::modeColours(mode);
        ASSERT_EQ(static_cast<int>(CsGlobals::mode), m);
        QQuickItem* view = firstShown(w.window, QStringLiteral("settingsScroll"));
        ASSERT_NE(view, nullptr);
        // The pass before left the view at its bottom, so it is put back to the top before the
        // plain rows and switches are grabbed.
        view->setProperty("contentY", 0);
        QImage shot = w.grab(QStringLiteral("settings-top-mode") + QString::number(m));

        EXPECT_EQ(shot.pixelColor(w.window->width() / 2, 3).name(), rgb(colours.frame.bars).name()) << "the header";
        QQuickItem* plain = firstShown(w.window, QStringLiteral("settingsRow-plain"));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(insideLeft(shot, plain).name(), rgb(colours.settings.plainRowBackground).name());
        // The bottom line of a plain row.
        const QColor line = at(shot, plain, QPointF(plain->width() / 2, plain->height() - 0.5));
        // Serves only the failure message: it is the line's colour before blending, while the
        // comparison uses the blended one.
        const QColor expectedLine = rgb(colours.settings.plainRowLine);
        const settings::Rgba bg = colours.settings.plainRowBackground;
        const settings::Rgba ln = colours.settings.plainRowLine;
        // The line may be translucent (Classic): over the row it gives the blend.
        const double a = ln.a / 255.0;
        // Each channel is line * a + background * (1 - a), with 0.5 added so that the cast rounds.
        // For a black line of alpha 128 on white, a is 128/255, the sum is 127 and the cast of
        // 127.5 gives 127.
        const QColor blended(static_cast<int>(ln.r * a + bg.r * (1 - a) + 0.5), static_cast<int>(ln.g * a + bg.g * (1 - a) + 0.5),
                             static_cast<int>(ln.b * a + bg.b * (1 - a) + 0.5));
        // The limit applies to the three channel differences added together, so being off by 2 in
        // red, green and blue still passes. This leaves room for rounding in the renderer.
        EXPECT_LE(std::abs(line.red() - blended.red()) + std::abs(line.green() - blended.green()) +
                      std::abs(line.blue() - blended.blue()),
                  6)
            << line.name().toStdString() << " for " << expectedLine.name().toStdString();

        // Each switch in its template's row colour and its control in the colour of its state.
        const auto switches = shown(w.window, QStringLiteral("settingsRow-switch"));
        // Rows and controls are matched by index, which is why both lists must have the same size
        // before they are used together.
        ASSERT_GE(switches.size(), 3u);
        const auto controls = shown(w.window, QStringLiteral("settingsSwitch"));
        ASSERT_EQ(controls.size(), switches.size());
        const QVariantMap sound = rowOf(s, settings::WorkWithSettings::Action::Sound);
        const QVariantMap notifications = rowOf(s, settings::WorkWithSettings::Action::Notification);
        ASSERT_FALSE(sound.value(QStringLiteral("isOn")).toBool()) << "a fresh game has the sound off";
        ASSERT_TRUE(notifications.value(QStringLiteral("isOn")).toBool());
        // Index 0 is the notifications row, which is on, and index 1 the sound row, which is off.
        // Reordering the switches or changing either default means changing these indices and the
        // two track samples below.
        EXPECT_EQ(insideLeft(shot, switches[0]).name(), rgb(settings::lookFor("switcher", mode).background).name());
        EXPECT_EQ(insideLeft(shot, switches[1]).name(), rgb(settings::lookFor("switcherOff", mode).background).name());
        // An on switch has its knob on the right, an off one on the left: the track shows on the
        // other side.
        const QColor onTrack = at(shot, controls[0], QPointF(6, controls[0]->height() / 2));
        // Six pixels in from the right edge, mirroring the sample six pixels from the left for the
        // switch that is on, so the knob is not what gets measured.
        const QColor offTrack = at(shot, controls[1], QPointF(controls[1]->width() - 6, controls[1]->height() / 2));
        EXPECT_EQ(onTrack.name(), notifications.value(QStringLiteral("switchColour")).value<QColor>().name());
        EXPECT_EQ(offTrack.name(), sound.value(QStringLiteral("switchColour")).value<QColor>().name());
        // The comparison above takes its expected colour from the same adapter that feeds the
        // screen, so it would follow a changed value. For Night and Special the colours are also
        // pinned to fixed numbers.
        if (mode == settings::Mode::Night) {
            EXPECT_EQ(onTrack.name(), QColor(200, 200, 200).name());
            EXPECT_EQ(offTrack.name(), QColor(28, 28, 28).name());
        } else if (mode == settings::Mode::Special) {
            EXPECT_EQ(onTrack.name(), QColor(210, 210, 210).name());
            EXPECT_EQ(offTrack.name(), QColor(26, 34, 37).name());
        }

        // The lower rows: caption, selectors and the button row at the bottom.
        const qreal bottom = view->property("contentHeight").toReal() - view->height();
        view->setProperty("contentY", std::max<qreal>(0, bottom));
        // A new grab is needed after scrolling, because pixels are looked up at the items' present
        // places and the earlier image shows the old ones.
        shot = w.grab(QStringLiteral("settings-bottom-mode") + QString::number(m));
        QQuickItem* caption = firstShown(w.window, QStringLiteral("settingsRow-caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(insideLeft(shot, caption).name(), rgb(colours.settings.captionBackground).name());
        QQuickItem* modeRow = firstShown(w.window, QStringLiteral("settingsRow-mode"));
        QQuickItem* fontRow = firstShown(w.window, QStringLiteral("settingsRow-font"));
        ASSERT_NE(modeRow, nullptr);
        ASSERT_NE(fontRow, nullptr);
        EXPECT_EQ(insideLeft(shot, modeRow).name(), rgb(colours.settings.selectorBackground).name());
        EXPECT_EQ(insideLeft(shot, fontRow).name(), rgb(colours.settings.selectorBackground).name());
        // The arrow is drawn: the middle of its left half is not the row's background.
        QQuickItem* arrow = firstShown(w.window, QStringLiteral("modeLeft"));
        ASSERT_NE(arrow, nullptr);
        // Walks across the arrow's whole width at half its height and stops at the first pixel
        // that differs from the row's background; an icon that failed to draw leaves none.
        bool drawn = false;
        for (int x = 0; x < static_cast<int>(arrow->width()) && !drawn; ++x)
            drawn = at(shot, arrow, QPointF(x, arrow->height() / 2)).name() != rgb(colours.settings.selectorBackground).name();
        EXPECT_TRUE(drawn) << "the left arrow icon shows";
        QQuickItem* button = firstShown(w.window, QStringLiteral("settingsRow-button"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(insideLeft(shot, button).name(), rgb(colours.settings.buttonRowBackground).name());
        // Mapped to the scene because the row's own coordinates start at its corner, whereas the
        // comparison is with the bottom edge of the window.
        const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_NEAR(buttonRect.bottom(), w.window->height(), 1.5) << "the button row closes the screen";
        QQuickItem* value = firstShown(w.window, QStringLiteral("modeValue"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->property("text").toString().toStdString(), std::string(colours.settings.modeLabel));

        // The next pass asserts the mode this press chooses. The press after Special wraps round
        // to Classic, as checked after the loop.
        s->modeRight();
    }
    EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Classic) << "three presses come back";
}

// The longest text shown inside an item: a bubble's message.
QString longestText(QQuickItem* item) {
    // Searches the whole tree below the item. An item without a text property contributes an empty
    // string, and of equally long texts the first one met is kept.
    QString best = item->property("text").toString();
    for (QQuickItem* child : item->childItems()) {
        const QString t = longestText(child);
        if (t.size() > best.size()) best = t;
    }
    return best;
}

// The height of the first visible item of that name; 0 when there is none.
qreal heightOf(QQuickWindow* w, const QString& name) {
    QQuickItem* item = firstShown(w, name);
    return item ? item->height() : 0;
}

// Measures the same three items at factors 1, 1.15 and 0.85 and compares each changed factor with
// the first. The measurements start from the list, so every visit to the settings is closed again
// before the next one.
TEST(SettingsScreen, TheFontArrowsResizeTheListRowsAndTheBubbles) {
    Window w;
    ASSERT_NE(w.window, nullptr);
    SettingsScreen* s = w.host->settings();
    int32_t dialog = -1;
    // Advances the simulated clock until some conversation offers answers, for at most 400 steps
    // of 5, that is 2000 in all. A negative dialog means none does yet.
    for (int i = 0; i < 400 && dialog < 0; ++i) {
        w.host->advance(5);
        dialog = firstOffered();
    }
    ASSERT_GE(dialog, 0);
    // Sizes at each factor: list row, a received bubble, an answer button.
    struct Sizes {
        qreal row, bubble, answer;
    };
    // Filled by the first measurement and kept for the later ones, so the measurement at factor 1
    // has to come first.
    QString message;
    // Opens the conversation from the list and goes back to the list at the end, so it can be
    // called repeatedly. A height whose item is not found stays 0, which the assertions after the
    // first call rule out for factor 1.
    auto measure = [&](const QString& name) {
        Sizes z{};
        w.host->advance(0.5);
        w.grab(QStringLiteral("font-list-") + name);
        z.row = heightOf(w.window, QStringLiteral("dialogRow"));
        w.host->list()->openRow(dialog);
        w.host->advance(0.5);
        w.grab(QStringLiteral("font-dialog-") + name);
        // The same received message every time: the newest one wholly shown at the first factor.
        if (message.isEmpty()) {
            const auto received = shown(w.window, QStringLiteral("bubble-received"));
            if (!received.empty()) message = longestText(received.back());
        }
        // The rectangle reaches from -1e6 to 1e6 on both axes, so bubbles outside the visible area
        // are found too: larger text can push the chosen message out of view. It is recognised by
        // its text, since the conversation is opened anew each time.
        for (QQuickItem* b : shown(w.window, QStringLiteral("bubble-received"), QRectF(-1e6, -1e6, 2e6, 2e6)))
            if (!message.isEmpty() && longestText(b) == message) z.bubble = b->height();
        z.answer = heightOf(w.window, QStringLiteral("answerButton"));
        w.host->conversation()->back();
        w.host->advance(0.5);
        return z;
    };
    const Sizes normal = measure(QStringLiteral("1"));
    ASSERT_GT(normal.row, 0);
    ASSERT_GT(normal.bubble, 0);
    ASSERT_FALSE(message.isEmpty());
    ASSERT_GT(normal.answer, 0);

    w.host->list()->openSettings();
    s->fontRight();
    QQuickItem* view = firstShown(w.window, QStringLiteral("settingsScroll"));
    ASSERT_NE(view, nullptr);
    // The font selector is among the lower rows, so the view is scrolled to its end and grabbed
    // before the label is looked up as a shown item.
    view->setProperty("contentY", std::max<qreal>(0, view->property("contentHeight").toReal() - view->height()));
    w.grab(QStringLiteral("settings-font-large"));
    QQuickItem* value = firstShown(w.window, QStringLiteral("fontValue"));
    ASSERT_NE(value, nullptr);
    const QString label = value->property("text").toString();
    // Both decimal separators are accepted, so the check does not depend on how the number is
    // formatted.
    EXPECT_TRUE(label == QStringLiteral("1.15x") || label == QStringLiteral("1,15x")) << label.toStdString();
    w.host->stepBack();
    ASSERT_EQ(w.host->currentDialog(), -1);
    const Sizes large = measure(QStringLiteral("1.15"));
    EXPECT_GT(large.row, normal.row);
    EXPECT_GT(large.bubble, normal.bubble);
    EXPECT_GT(large.answer, normal.answer);

    w.host->list()->openSettings();
    s->fontLeft();
    // Two presses are needed because the factor stands at 1.15: the first returns it to 1, the
    // second brings it to 0.85.
    s->fontLeft();
    EXPECT_FLOAT_EQ(CsGlobals::FontCoefficient, 0.85f);
    w.host->stepBack();
    const Sizes small = measure(QStringLiteral("0.85"));
    EXPECT_LT(small.row, normal.row);
    EXPECT_LT(small.bubble, normal.bubble);
}

// A mode change reaches a conversation in front at once: its bubbles are drawn again.
TEST(SettingsScreen, AModeChangeRecoloursTheOpenConversation) {
    Window w;
    ASSERT_NE(w.window, nullptr);
    int32_t dialog = -1;
    for (int i = 0; i < 400 && dialog < 0; ++i) {
        w.host->advance(5);
        dialog = firstOffered();
    }
    ASSERT_GE(dialog, 0);
    w.host->list()->openRow(dialog);
    w.host->advance(0.5);
    QImage shot = w.grab(QStringLiteral("recolour-before"));
    QQuickItem* received = firstShown(w.window, QStringLiteral("bubble-received"));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(insideLeft(shot, received).name(), rgb(settings::lookFor("Received", settings::Mode::Classic).background).name());

    // Changes the mode through the settings object without opening its screen, so the conversation
    // stays in front, as the next line confirms.
    w.host->settings()->modeRight();
    EXPECT_EQ(w.host->currentDialog(), dialog);
    w.host->advance(0.5);
    shot = w.grab(QStringLiteral("recolour-after"));
    // The bubble is looked up again because a redrawn conversation may have replaced its items,
    // and the earlier pointer must not be relied on after the mode change.
    received = firstShown(w.window, QStringLiteral("bubble-received"));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(insideLeft(shot, received).name(), rgb(settings::lookFor("Received", settings::Mode::Night).background).name());
    QQuickItem* history = firstShown(w.window, QStringLiteral("history"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(at(shot, history, QPointF(3, history->height() / 2)).name(),
              rgb(settings::modeColours(settings::Mode::Night).frame.content).name());
}

// The two selectors stand together; only the developer jump, when the game offers it, comes
// between them as a full row.
TEST(SettingsScreen, NothingButTheDeveloperJumpStandsBetweenTheTwoSelectors) {
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "with the developer jump" : "without it");
        // The callback edits the host options for this window; the flag is captured by value.
        GameWindow w(1, [developer](HostOptions& o) { o.developer = developer; });
        ASSERT_NE(w.window, nullptr);
        w.host->list()->openSettings();
        w.grab(QStringLiteral("settings-developer-") + QString::number(developer));
        QQuickItem* view = firstShown(w.window, QStringLiteral("settingsScroll"));
        ASSERT_NE(view, nullptr);
        view->setProperty("contentY", std::max<qreal>(0, view->property("contentHeight").toReal() - view->height()));
        w.grab(QStringLiteral("settings-selectors-developer-") + QString::number(developer));
        QQuickItem* modeRow = firstShown(w.window, QStringLiteral("settingsRow-mode"));
        QQuickItem* fontRow = firstShown(w.window, QStringLiteral("settingsRow-font"));
        ASSERT_NE(modeRow, nullptr);
        ASSERT_NE(fontRow, nullptr);
        const QRectF mode = modeRow->mapRectToScene(QRectF(0, 0, modeRow->width(), modeRow->height()));
        const QRectF font = fontRow->mapRectToScene(QRectF(0, 0, fontRow->width(), fontRow->height()));
        // Looks for a plain row lying wholly between the lower edge of the mode row and the upper
        // edge of the font row. Half a pixel of tolerance on each side absorbs fractional
        // positions. Without the developer option the pointer has to stay null.
        QQuickItem* jump = nullptr;
        for (QQuickItem* plain : shown(w.window, QStringLiteral("settingsRow-plain"))) {
            const QRectF r = plain->mapRectToScene(QRectF(0, 0, plain->width(), plain->height()));
            if (r.top() >= mode.bottom() - 0.5 && r.bottom() <= font.top() + 0.5) jump = plain;
        }
        if (developer) {
            ASSERT_NE(jump, nullptr);
            EXPECT_NEAR(jump->height(), modeRow->height(), 0.5);
            // The jump must fill the gap exactly: with the mode row ending at 400 and a jump 60
            // high, the font row starts at 460, give or take half a pixel.
            EXPECT_NEAR(font.top(), mode.bottom() + jump->height(), 0.5);
        } else {
            EXPECT_EQ(jump, nullptr);
            EXPECT_NEAR(font.top(), mode.bottom(), 0.5) << "no empty strip between the selectors";
        }
    }
}

// The speed slider says what its ends mean: slower under the left one, faster under the right one,
// both inside its row, at every font size.
TEST(SettingsScreen, TheSpeedSliderNamesItsEnds) {
    for (const float font : {0.85f, 1.0f, 1.15f}) {
        SCOPED_TRACE(font);
        GameWindow w(2);
        ASSERT_NE(w.window, nullptr);
        // The factor is written straight to the global, so applyMode() has to follow for the
        // window to take it in before the settings open.
        CsGlobals::FontCoefficient = font;
        w.host->applyMode();
        w.host->list()->openSettings();
        w.grab(QStringLiteral("settings-slider-") + QString::number(font));
        // Scrolled so that the slider's row is in view.
        QQuickItem* view = firstShown(w.window, QStringLiteral("settingsScroll"));
        // Looked up by name without requiring it to be in view, because its position is what
        // decides how far to scroll.
        QQuickItem* laid = firstNamed(w.window, QStringLiteral("settingsRow-slider"));
        ASSERT_TRUE(view && laid);
        // Puts the top of the slider's row at half the view's height: a row at 900 in a view 600
        // high gives an offset of 600. The parent's y is used as the row's place in the content,
        // and the clamp keeps a row near the top from giving a negative offset.
        view->setProperty("contentY", std::max<qreal>(0, laid->parentItem()->y() - view->height() / 2));
        w.grab(QStringLiteral("settings-slider-") + QString::number(font));
        QQuickItem* row = firstShown(w.window, QStringLiteral("settingsRow-slider"));
        QQuickItem* slider = firstShown(w.window, QStringLiteral("settingsSlider"));
        QQuickItem* slow = firstShown(w.window, QStringLiteral("settingsSliderSlow"));
        QQuickItem* fast = firstShown(w.window, QStringLiteral("settingsSliderFast"));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slow, nullptr);
        ASSERT_NE(fast, nullptr);
        EXPECT_EQ(slow->property("text").toString(), QStringLiteral("Медленнее"));
        EXPECT_EQ(fast->property("text").toString(), QStringLiteral("Быстрее"));
        // Brings the four items into scene coordinates, since they have different parents and
        // their own positions could not be compared.
        const auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        const QRectF r = rect(row), s = rect(slider), a = rect(slow), b = rect(fast);
        EXPECT_TRUE(r.contains(a) && r.contains(b)) << "inside the row";
        EXPECT_GE(a.top(), s.bottom() - 0.5);
        EXPECT_GE(b.top(), s.bottom() - 0.5);
        // Each label's outer edge may lie at most a sixth of the slider's width inside the
        // matching end: 50 pixels for a slider 300 wide.
        EXPECT_LT(a.left() - s.left(), s.width() / 6) << "under the left end";
        EXPECT_LT(s.right() - b.right(), s.width() / 6) << "under the right end";
        EXPECT_LT(a.right(), b.left()) << "apart";
    }
}

// The restart asks first; its "Заново" must not look like the "Отменить" beside it: a filled red
// button with white text, legible in every mode, next to a flat cancel.
TEST(SettingsScreen, TheRestartsConfirmationSetsTheDestructiveButtonApartFromTheCancel) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        GameWindow w(mode);
        ASSERT_NE(w.window, nullptr);
        w.host->list()->openSettings();
        // The game's alert goes to the window's dialog, as outside the tests.
        platform::Alerts* recorded = std::exchange(platform::current().alerts, w.host->alerts());
        w.host->settings()->tap(static_cast<int>(settings::WorkWithSettings::Action::Restart));
        // Put back straight after the tap, with no assertion in between: a failed ASSERT returns
        // from the test and would leave the global pointing at the alerts of a window already
        // destroyed.
        platform::current().alerts = recorded;
        w.host->advance(0.5);
        ASSERT_TRUE(w.host->alerts()->isOpen());
        QQuickItem* restart = nullptr;
        QQuickItem* cancel = nullptr;
        // The dialog's buttons may appear only after some turns of the event loop, so both are
        // looked up again on each try until they have a width and the restart button is fully
        // opaque. The null checks come first, so the properties are read only from items that
        // exist.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                restart = firstShown(w.window, QStringLiteral("alertButton0"));
                cancel = firstShown(w.window, QStringLiteral("alertButton1"));
                return restart && cancel && restart->width() > 0 && cancel->width() > 0 && restart->opacity() == 1;
            },
            2000));
        QTest::qWait(300);  // the dialog's opening transition
        const QImage shot = w.grab(QStringLiteral("restart-alert-mode") + QString::number(mode));
        EXPECT_EQ(restart->property("text").toString(), QStringLiteral("Заново"));
        EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Отменить"));
        // Sampled four pixels in from the left edge at half height, where the button's fill shows
        // and not its centred text.
        const QColor red = at(shot, restart, QPointF(4, restart->height() / 2));
        const QColor beside = at(shot, cancel, QPointF(4, cancel->height() / 2));
        const settings::Rgba fill{static_cast<uint8_t>(red.red()), static_cast<uint8_t>(red.green()), static_cast<uint8_t>(red.blue())};
        EXPECT_GT(red.red(), red.green() + 80) << "a red fill behind \"Заново\"";
        EXPECT_NE(red, beside) << "the cancel has no such fill";
        EXPECT_GE(settings::contrastRatio({255, 255, 255}, fill), 4.5) << "white text reads on it";
        // The cancel button is flat, so the pixel sampled on it stands for the dialog's own
        // background, against which the red fill has to stand out.
        const settings::Rgba dialog{static_cast<uint8_t>(beside.red()), static_cast<uint8_t>(beside.green()), static_cast<uint8_t>(beside.blue())};
        EXPECT_GE(settings::contrastRatio(fill, dialog), 1.5) << "the fill stands out of the dialog";
        w.host->alerts()->dismiss();
    }
}

}  // namespace
}  // namespace parlevo::app
