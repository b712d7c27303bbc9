/*
 * Drives the settings screen through its public methods and checks the outcome in the static store
 * CsGlobals, in the rows the screen shows and in the other screens on the same canvas.
 * SettingsTest builds a Screens bundle over a test platform, and freshStore puts the store in a
 * known state around each test. Tests mostly write the store first, have the rows built by
 * Initialization or openSettings, then act and look the rows up again by action or kind. Time,
 * alerts, vibration and the browser are test doubles, so prompts are answered and waits run in
 * code.
 */
#include "settings/WorkWithSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chat/ButtonOnPanelListOfDialogs.h"
#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "chat/NavigationController.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "scene/Canvas.h"
#include "settings/LayoutMetrics.h"
#include "settings/Links.h"
#include "support/TestPlatform.h"

namespace parlevo::settings {
namespace {

using driver::CsGlobals;
using Action = WorkWithSettings::Action;
using RowKind = WorkWithSettings::RowKind;

// CsGlobals is static and outlives a test, so a setting left behind would leak into the next one.
// The six options below are written after the reset, so the tests can rely on these values
// whatever the reset itself leaves.
void freshStore() {
    CsGlobals::resetCsGlobals();
    CsGlobals::FontCoefficient = 1.0f;
    CsGlobals::backgroundPlay = true;
    CsGlobals::startAtLogin = false;
    CsGlobals::quietHours = true;
    CsGlobals::endingReached = false;
    CsGlobals::fastMode = false;
}

// The screens of the window over the test story, with the settings screen in their midst.
struct Screens {
    // Only canvas and settings need constructor arguments; the other members use the initializers
    // at their declarations. Construction follows the declaration order, not the order of this
    // list.
    Screens(testing::TestPlatform& tp, bool developer) : canvas(tp.services), settings(canvas, developer) {}
    // Must stay the first member: the others take a reference to it when they are built, and
    // destruction in reverse order keeps it alive until they are gone.
    scene::Canvas canvas;
    chat::InitListOfDialog list{canvas};
    chat::InitDialogue bubbles{canvas};
    // Takes bubbles as well as the canvas, so bubbles has to be declared above it.
    chat::Controller_Dialog dialogue{canvas, bubbles};
    chat::ButtonOnPanelListOfDialogs panel{canvas};
    chat::NavigationController navigation{canvas, 1080};
    WorkWithSettings settings;
    driver::mainComposition driver{canvas};
};

class SettingsTest : public ::testing::Test {
protected:
    // The store is reset before the screens are built, so that they are constructed over known
    // settings. The default is the player's screen; a test that wants the developer's calls
    // make(true) itself.
    SettingsTest() {
        freshStore();
        make(false);
    }
    // The screens go first, while the store still holds the state they worked with, and only then
    // is the store reset for whatever test follows. The test platform is a member and so outlives
    // this body.
    ~SettingsTest() override {
        screens.reset();
        freshStore();
    }
    // Replaces the whole set of screens. The explicit reset matters: assigning straight away would
    // construct the new set while the old one was still alive. The appearance hook belongs to the
    // settings object, so it has to be attached again to each new one.
    void make(bool developer) {
        screens.reset();
        screens = std::make_unique<Screens>(tp, developer);
        screens->settings.onAppearanceChanged = [this] { ++appearanceChanges; };
    }
    WorkWithSettings& settings() { return screens->settings; }
    // The row with that action; null when the screen does not show it.
    const WorkWithSettings::Row* row(Action action) {
        // The result points into the screen's own rows, so it should be looked up again after an
        // action that may rebuild them, not kept across it.
        for (const auto& r : settings().rows())
            if (r.action == action) return &r;
        return nullptr;
    }
    // Gives the first match only, which suits the slider and the two selectors. For switches, of
    // which there are several, look up by action instead.
    const WorkWithSettings::Row* row(RowKind kind) {
        for (const auto& r : settings().rows())
            if (r.kind == kind) return &r;
        return nullptr;
    }
    // Labels come in the order of the rows, so a comparison with a list checks the order on the
    // screen as well as the set of switches.
    std::vector<std::string> switchLabels() {
        std::vector<std::string> labels;
        for (const auto& r : settings().rows())
            if (r.kind == RowKind::Switch) labels.push_back(r.caption);
        return labels;
    }

    testing::TestPlatform tp;
    std::unique_ptr<Screens> screens;
    // Runs on through the whole test and is not cleared by make, so the tests compare it with a
    // value taken just before the action.
    int appearanceChanges = 0;
};

TEST_F(SettingsTest, TheScreenShowsItsRowsInTheStoresState) {
    // Written before Initialization because the rows take their state from the store when they are
    // built; one switch that is off shows that the two templates are told apart.
    CsGlobals::soundNotification = false;
    settings().Initialization();
    // Six switches and no seventh for the fast mode, since freshStore has cleared endingReached.
    EXPECT_EQ(switchLabels(), (std::vector<std::string>{"Уведомления", "Звук", "Вибрация", "Работать в фоне",
                                                        "Не беспокоить ночью", "Запускать при входе"}));
    ASSERT_NE(row(Action::Sound), nullptr);
    EXPECT_FALSE(row(Action::Sound)->on);
    EXPECT_EQ(row(Action::Sound)->templateName, "switcherOffClassic");
    EXPECT_EQ(row(Action::Notification)->templateName, "switcherClassic");
    ASSERT_NE(row(RowKind::Slider), nullptr);
    EXPECT_EQ(row(RowKind::Slider)->templateName, "sliderClassic");
    EXPECT_EQ(row(RowKind::ModeSelector)->value, "Классика");
    EXPECT_EQ(row(RowKind::FontSelector)->value, "1x");
    EXPECT_EQ(settings().rows().back().kind, RowKind::Button);
    EXPECT_EQ(settings().rows().back().action, Action::Restart);
    EXPECT_NE(row(Action::CommunityLink), nullptr);
}

TEST_F(SettingsTest, ModeArrowsCycleThroughTheThreeModesAndRecolourEveryScreen) {
    // One direction of travel. Entry i of both lists belongs to press i + 1: going right, the
    // first press gives "Night" for the template names and "Ночь" for the selector.
    struct Case {
        bool right;
        std::vector<std::string> names;  // after each of three presses
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {true, {"Night", "Special", "Classic"}, {"Ночь", "Обсидиан", "Классика"}},
        {false, {"Special", "Night", "Classic"}, {"Обсидиан", "Ночь", "Классика"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right ? "right" : "left");
        // Both directions start from Classic. Initialization then rebuilds the rows, as a direct
        // write to the store does not go through the screen.
        CsGlobals::mode = CsGlobals::Mode::Classic;
        settings().Initialization();
        for (size_t i = 0; i < 3; ++i) {
            const int before = appearanceChanges;
            c.right ? settings().changeModeRight() : settings().changeModeLeft();
            const std::string& name = c.names[i];
            // Exactly one notification per press; a second would mean the other screens are told
            // twice of the same change.
            EXPECT_EQ(appearanceChanges, before + 1);
            EXPECT_EQ(row(RowKind::ModeSelector)->value, c.labels[i]);
            // Template names are a fixed stem plus the mode's name, so the first press right has
            // to give "DialogueInListNight" here.
            EXPECT_EQ(screens->list.template_dialog, "DialogueInList" + name);
            EXPECT_EQ(screens->list.templateUnreadWithLine, "UnreadDialogueWithLine" + name);
            EXPECT_EQ(screens->bubbles.templateReceived, "Received" + name);
            EXPECT_EQ(screens->bubbles.templateNews, "News" + name);
            EXPECT_EQ(screens->dialogue.template_answer, "answer" + name);
            // The stem is "switcher", not "switcherOff", so this line relies on vibration being on
            // in the fresh store.
            EXPECT_EQ(row(Action::Vibration)->templateName, "switcher" + name);
            EXPECT_EQ(row(RowKind::Slider)->templateName, "slider" + name);
        }
        EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Classic) << "three presses come back";
    }
}

TEST_F(SettingsTest, AModeChangeRebuildsTheListAndRedrawsAnOpenConversation) {
    CsGlobals::TwoWeeksPast = true;
    CsGlobals::names = {{"Анна", 3}};
    CsGlobals::StoreMessage(3, "Привет", tp.clock.now());
    CsGlobals::allDialogs = {3};
    // The list and the conversation are loaded while the mode is still Classic, so there are drawn
    // rows and bubbles that the mode change has to replace.
    screens->list.loadList();
    screens->dialogue.load(3);
    // Returns a copy of the name, which stays valid when the bubbles are drawn anew. With no
    // received text in the conversation it gives an empty string, and the comparisons below fail
    // instead of reading a missing bubble.
    auto received = [&] {
        for (const auto& b : screens->bubbles.content)
            if (b.kind == chat::BubbleKind::ReceivedText) return b.templateName;
        return std::string();
    };
    ASSERT_EQ(received(), "ReceivedClassic");
    ASSERT_EQ(screens->list.rows.size(), 1u);
    EXPECT_EQ(screens->list.rows[0].templateName.find("Classic") != std::string::npos, true);

    // The unread count belongs to dialog 4 while dialog 3 is the open one. The marker is then set
    // explicitly, so that the test starts from the Classic sprite and can see it change.
    CsGlobals::unreadMessage[4] = 2;
    screens->driver.setUnreadMessages();
    ASSERT_EQ(screens->driver.panelMarker->sprite, "icons/redCircle");
    settings().changeModeRight();
    EXPECT_EQ(received(), "ReceivedNight") << "the conversation in front is drawn again";
    EXPECT_EQ(screens->driver.panelMarker->sprite, "icons/whiteCircle") << "the unread badge takes the new mode";
    EXPECT_NE(screens->list.rows[0].templateName.find("Night"), std::string::npos);
}

TEST_F(SettingsTest, FontArrowsStepBetweenTheThreeFactorsAndDisableAtTheEnds) {
    // What one press should leave behind. The steps run on from each other without a new set-up,
    // so the order of the table is part of the test: each row starts from the factor the row above
    // ended with.
    struct Step {
        bool right;
        float factor;
        bool left, rightEnabled;
        std::string label;
    };
    const Step steps[] = {
        {false, 0.85f, false, true, "0,85x"},  // from 1, one press left disables it
        {false, 0.85f, false, true, "0,85x"},  // a disabled arrow does nothing
        {true, 1.0f, true, true, "1x"},        // right enables it again and gives 1 exactly
        {true, 1.15f, true, false, "1,15x"},
        {true, 1.15f, true, false, "1,15x"},
        {false, 1.0f, true, true, "1x"},
    };
    settings().Initialization();
    EXPECT_TRUE(settings().leftFontEnabled());
    EXPECT_TRUE(settings().rightFontEnabled());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        const int before = appearanceChanges;
        // Tells a real step from a press on a disabled arrow. From 1 to 0.85 one appearance change
        // is expected; from 0.85 to 0.85 none is, so the screens are not redrawn for nothing.
        const float was = CsGlobals::FontCoefficient;
        s.right ? settings().ChangeFontRight() : settings().ChangeFontLeft();
        // An exact comparison of floats on purpose: a factor that drifted in its last bits through
        // repeated adding and subtracting would fail here.
        EXPECT_EQ(CsGlobals::FontCoefficient, s.factor);
        EXPECT_EQ(appearanceChanges, before + (was != s.factor ? 1 : 0));
        EXPECT_EQ(settings().leftFontEnabled(), s.left);
        EXPECT_EQ(settings().rightFontEnabled(), s.rightEnabled);
        // Looked up after the press, so the row checked is the current one. The arrows are checked
        // both on the screen object and on the row that is drawn.
        const auto* selector = row(RowKind::FontSelector);
        EXPECT_EQ(selector->value, s.label);
        EXPECT_EQ(selector->leftEnabled, s.left);
        EXPECT_EQ(selector->rightEnabled, s.rightEnabled);
    }
}

TEST_F(SettingsTest, FontArrowsAtSetUpFollowTheStoredFactor) {
    struct Case {
        float factor;
        bool left, right;
    };
    // The factor is written straight to the store, with no arrow pressed. The arrows must
    // therefore be worked out from the stored value at set-up, not carried over from the previous
    // round.
    for (const Case& c : {Case{0.85f, false, true}, Case{1.0f, true, true}, Case{1.15f, true, false}}) {
        SCOPED_TRACE(c.factor);
        CsGlobals::FontCoefficient = c.factor;
        settings().Initialization();
        EXPECT_EQ(settings().leftFontEnabled(), c.left);
        EXPECT_EQ(settings().rightFontEnabled(), c.right);
    }
    // The second argument is the decimal separator: the same factor reads "0.85x" with a point and
    // "0,85x" with a comma.
    EXPECT_EQ(WorkWithSettings::fontLabel(0.85f, '.'), "0.85x");
    EXPECT_EQ(WorkWithSettings::fontLabel(1.15f, ','), "1,15x");
}

TEST_F(SettingsTest, AFontChangeResizesTheListRows) {
    CsGlobals::platformSettings = platformMetrics(1920, 0, 0);
    CsGlobals::names = {{"Анна", 3}};
    CsGlobals::StoreMessage(3, "Привет, как у тебя дела сегодня вечером? Давно не виделись", tp.clock.now());
    CsGlobals::allDialogs = {3};
    settings().Initialization();
    // Kept as a plain number, since the rows may be rebuilt by the font change. at() throws when
    // the list is empty, so a list that was not filled shows up as a failed test.
    const float normal = screens->list.rows.at(0).previewWidth;
    settings().ChangeFontRight();
    EXPECT_LT(screens->list.rows.at(0).previewWidth, normal) << "a larger avatar leaves less room for the text";
}

TEST_F(SettingsTest, SwitchesStoreTheirSettingAndVibrateAsFeedback) {
    // The vibration setting before the change decides the expected count, except for the vibration
    // switch itself, which gives one pulse both when it is turned on and when it is turned off.
    struct Case {
        const char* name;
        bool vibrationBefore;
        Action action;
        bool on;
        int vibrations;
    };
    const Case cases[] = {
        {"vibration off vibrates once", true, Action::Vibration, false, 1},
        {"vibration on vibrates once", false, Action::Vibration, true, 1},
        {"notifications on, vibration off", false, Action::Notification, true, 0},
        {"notifications off, vibration on", true, Action::Notification, false, 1},
        {"sound on, vibration on", true, Action::Sound, true, 1},
        {"sound on, vibration off", false, Action::Sound, true, 0},
        {"background play off, vibration on", true, Action::BackgroundPlay, false, 1},
        {"autostart on, vibration off", false, Action::StartAtLogin, true, 0},
        {"quiet hours off, vibration on", true, Action::QuietHours, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset would undo the vibration setting, and Initialization has to
        // come last to build the rows from the finished store.
        freshStore();
        CsGlobals::vibrationNotification = c.vibrationBefore;
        settings().Initialization();
        // The counter adds up over the cases, so only the difference belongs to this one.
        const int before = tp.vibration.count;
        settings().changeSwitch(c.action, c.on);
        EXPECT_EQ(tp.vibration.count - before, c.vibrations);
        // Maps the action to the store field it should have written. Actions not named here fall
        // through to startAtLogin, so a case with a new action needs its own branch or it is
        // checked against the wrong field.
        const bool stored = c.action == Action::Vibration      ? CsGlobals::vibrationNotification
                            : c.action == Action::Notification ? CsGlobals::pushNotification
                            : c.action == Action::Sound        ? CsGlobals::soundNotification
                            : c.action == Action::BackgroundPlay ? CsGlobals::backgroundPlay
                            : c.action == Action::QuietHours   ? CsGlobals::quietHours
                                                                 : CsGlobals::startAtLogin;
        EXPECT_EQ(stored, c.on);
        ASSERT_NE(row(c.action), nullptr);
        EXPECT_EQ(row(c.action)->on, c.on);
        EXPECT_EQ(row(c.action)->templateName, std::string(c.on ? "switcher" : "switcherOff") + "Classic");
    }
}

TEST_F(SettingsTest, SwitchColoursFollowTheStateInNightAndSpecialOnly) {
    // The Classic colours are taken from the look table, those of the other two modes are fixed
    // values.
    struct Case {
        CsGlobals::Mode mode;
        Rgba on, off;
    };
    const Case cases[] = {
        {CsGlobals::Mode::Classic, lookFor("switcher", Mode::Classic).accent, lookFor("switcherOff", Mode::Classic).accent},
        {CsGlobals::Mode::Night, {200, 200, 200, 255}, {28, 28, 28, 255}},
        {CsGlobals::Mode::Special, {210, 210, 210, 255}, {26, 34, 37, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        CsGlobals::mode = c.mode;
        settings().Initialization();
        // On and off are switched without another Initialization, so changeSound has to bring the
        // row's colour up to date itself.
        settings().changeSound(true);
        EXPECT_EQ(row(Action::Sound)->switchColour, c.on);
        settings().changeSound(false);
        EXPECT_EQ(row(Action::Sound)->switchColour, c.off);
    }
}

TEST_F(SettingsTest, TheAutostartHookHearsEveryChange) {
    std::vector<bool> heard;
    // Records the value passed at each call. Three calls with true, true, false leave two entries,
    // as the repeated true changes nothing.
    settings().onStartAtLoginChanged = [&](bool on) { heard.push_back(on); };
    settings().changeStartAtLogin(true);
    settings().changeStartAtLogin(true);  // no change: nothing to write
    settings().changeStartAtLogin(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(CsGlobals::startAtLogin);
}

TEST_F(SettingsTest, TheFastModeSwitchIsOfferedOnlyAfterAnEnding) {
    settings().Initialization();
    EXPECT_EQ(row(Action::FastMode), nullptr);
    settings().changeFastMode(true);
    EXPECT_FALSE(CsGlobals::fastMode) << "refused before an ending";

    CsGlobals::endingReached = true;  // the story reaches an ending while the screen is closed
    // The rows built earlier have no fast mode switch. Opening the screen has to look at the store
    // again for the row to appear without a call to Initialization.
    settings().openSettings();
    ASSERT_NE(row(Action::FastMode), nullptr);
    EXPECT_EQ(row(Action::FastMode)->caption, "Без ожидания");
    EXPECT_FALSE(row(Action::FastMode)->on);
    settings().changeFastMode(true);
    EXPECT_TRUE(CsGlobals::fastMode);
    EXPECT_TRUE(row(Action::FastMode)->on);
    EXPECT_EQ(row(Action::FastMode)->templateName, "switcherClassic");
}

TEST_F(SettingsTest, TheSliderSetsTheTypingSpeedAndRefusesWhatIsNoNumber) {
    // The speed column holds what is stored after the call. The first case sets 0.6, so the three
    // refused values must leave 0.6. Finite values outside the range are accepted but limited: 5
    // becomes 0.7 and -1 becomes 0.25.
    struct Case {
        double value;
        bool accepted;
        float speed;
    };
    const Case cases[] = {
        {0.6, true, 0.6f},
        {std::nan(""), false, 0.6f},
        {std::numeric_limits<double>::infinity(), false, 0.6f},
        {-std::numeric_limits<double>::infinity(), false, 0.6f},
        {0.25, true, 0.25f},
        {5, true, 0.7f},
        {-1, true, 0.25f},
    };
    settings().Initialization();
    struct Heard final : chat::ListListener {
        void changed(const chat::ListChange&) override { ++count; }
        int count = 0;
    } heard;
    // Added after Initialization, so the building of the rows is not counted. The listener is a
    // local object while the settings belong to the fixture, so it has to be removed before the
    // test returns.
    settings().rowChanges.add(&heard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(settings().valueChangeCheck(c.value), c.accepted);
        EXPECT_FLOAT_EQ(CsGlobals::speedTyping, c.speed);
    }
    settings().rowChanges.remove(&heard);
    EXPECT_EQ(heard.count, 0) << "the slider row is not re-created under the finger";
}

TEST_F(SettingsTest, DraggingTheSliderIsNoBackSwipeButASwipeElsewhereCloses) {
    settings().openSettings();
    // In currentDialog, -2 stands for the settings screen and -1 for the dialog list.
    ASSERT_EQ(CsGlobals::currentDialog, -2);
    auto& nav = screens->navigation;
    nav.touchBegan(100, 1000);
    // Comes between touch down and touch up, which is what marks the gesture as a drag of the
    // slider. The finger's path from 100 to 700 would otherwise count as a swipe back, as the
    // second gesture shows.
    settings().valueChangeCheck(0.65);
    nav.touchEnded(700, 1000);
    EXPECT_EQ(CsGlobals::currentDialog, -2);

    nav.touchBegan(100, 1000);
    nav.touchEnded(700, 1000);
    EXPECT_EQ(CsGlobals::currentDialog, -1);
}

TEST_F(SettingsTest, TheCommunityLinkAndTheInformationPopup) {
    settings().tap(Action::CommunityLink);
    EXPECT_EQ(tp.browser.opened, (std::vector<std::string>{communityPageAddress()}));

    screens->driver.start();
    settings().openInfo();
    const auto* alert = tp.alerts.open();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Информация");
    EXPECT_NE(alert->message.find("идентификатор: "), std::string::npos);
    tp.alerts.press("ОК");
}

TEST_F(SettingsTest, RestartAsksFirstAndThenStartsAgainOnTheDialogList) {
    screens->driver.start();
    // Lets simulated time run until the story has written to dialog 1. Without a message there,
    // neither the cancelled nor the confirmed restart could be told from doing nothing.
    ASSERT_TRUE(tp.time.runUntil([] { return !CsGlobals::allMessage[1].empty(); }, 600));
    // Night is set so that the return to Classic at the end proves something; Initialization
    // brings the rows into line with it.
    CsGlobals::mode = CsGlobals::Mode::Night;
    settings().Initialization();
    settings().openSettings();

    settings().tap(Action::Restart);
    const auto* alert = tp.alerts.open();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Начать квест заново?");
    EXPECT_EQ(alert->labels(), (std::vector<std::string>{"Заново", "Отменить"}));
    // A copy, so it keeps the messages as they were before the answer to the prompt.
    const auto messages = CsGlobals::allMessage[1];
    tp.alerts.press("Отменить");
    EXPECT_EQ(CsGlobals::allMessage[1], messages) << "cancelled: nothing changes";
    EXPECT_EQ(CsGlobals::currentDialog, -2);

    // The prompt was opened by the row's tap before and is opened by a direct call now; both must
    // ask first.
    settings().restart();
    tp.alerts.press("Заново");
    // Read straight after the press, before time runs on and the restarted story can write again.
    EXPECT_TRUE(CsGlobals::allMessage[1].empty());
    EXPECT_EQ(CsGlobals::currentDialog, -1) << "back on the dialog list";
    EXPECT_FALSE(screens->panel.settingsShown);
    // The fresh store is in the Classic mode, and the screens follow it.
    EXPECT_EQ(screens->list.template_dialog, "DialogueInListClassic");
    EXPECT_EQ(row(RowKind::ModeSelector)->value, "Классика");
}

TEST_F(SettingsTest, TheDeveloperJumpIsThereOnlyForDevelopers) {
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "player");
        freshStore();
        // No progress of the first round is carried into the second.
        screens.reset();
        // The old screens are destroyed before their files are removed, so they cannot write
        // progress back afterwards.
        for (const auto& entry : std::filesystem::directory_iterator(tp.data.path())) std::filesystem::remove_all(entry);
        make(developer);
        screens->driver.start();
        screens->driver.startQuest();
        // Waits until the story stands at a choice in dialog 1, so the state read below is a
        // resting point and not one in passing.
        ASSERT_TRUE(tp.time.runUntil([] { return CsGlobals::allCurrentChoices.contains(1); }, 600));
        settings().openSettings();
        EXPECT_EQ(row(Action::DeveloperJump) != nullptr, developer);
        const auto before = screens->driver.Context()->Threads()[0].MCurrentState();
        // Called directly and not through its row, so the refusal for players is tested as well as
        // the hidden row. A developer lands in state 7; a player's state stays what it was.
        settings().developerJump();
        const auto after = screens->driver.Context()->Threads()[0].MCurrentState();
        if (developer)
            EXPECT_EQ(after, std::optional<uint32_t>(7u));
        else
            EXPECT_EQ(after, before);
        EXPECT_EQ(CsGlobals::currentDialog, -2);
    }
}

TEST_F(SettingsTest, BackNavigationClosesTheScreen) {
    settings().openSettings();
    EXPECT_TRUE(screens->panel.settingsShown);
    screens->navigation.backKey();
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    EXPECT_TRUE(screens->panel.mainShown);
}

}  // namespace
}  // namespace parlevo::settings
