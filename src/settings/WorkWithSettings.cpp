/*
 * Writes the player's choices into the shared CsGlobals store and describes the settings screen as
 * a list of rows that is built again from that store. Most handlers follow one path: change the
 * store, rebuild the rows, then, for mode and font, tell the other screens through the canvas. The
 * two font arrow flags are derived from the stored factor and copied into the rows, so they have
 * to be up to date before a rebuild. The typing-speed slider is the exception and only stores its
 * value.
 */
#include "settings/WorkWithSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/templateName.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "settings/Links.h"

namespace parlevo::settings {

using driver::CsGlobals;

namespace {
// The heading, hint and caption texts of the screen's design.
constexpr std::string_view AlertsHeading = "Оповещения";
constexpr std::string_view HintText = "Пока игра в фоне, о новых сообщениях скажут уведомления";
constexpr std::string_view SpeedCaption = "Скорость набора сообщений";
constexpr std::string_view CommunityText = "Сообщество игры";
constexpr std::string_view ModeCaption = "Тема";
constexpr std::string_view DeveloperText = "Перейти дальше (разработка)";
constexpr std::string_view FontCaption = "Шрифт";
constexpr std::string_view RestartText = "Начать заново";

// The colour of a switch control by its state: Night and Special recolour it, Classic keeps its
// template's.
Rgba switchColour(Mode mode, bool on) {
    switch (mode) {
        case Mode::Night: return on ? Rgba{200, 200, 200, 255} : Rgba{28, 28, 28, 255};
        case Mode::Special: return on ? Rgba{210, 210, 210, 255} : Rgba{26, 34, 37, 255};
        // Classic lands here, and so does a stored mode outside the known ones, so a colour always
        // comes back.
        default: return lookFor(on ? "switcher" : "switcherOff", Mode::Classic).accent;
    }
}

Mode stepped(Mode mode, int step) {
    // The remainder keeps the sign of a negative number in C++, so a stored -1 gives -1 % 3 = -1,
    // then + 3 = 2. The result is within 0 to 2 for whatever was stored.
    const int m = (static_cast<int>(mode) % 3 + 3) % 3;
    // Adding 3 keeps the sum from going negative: from 0 one step left is (0 - 1 + 3) % 3 = 2, and
    // from 2 one step right is 6 % 3 = 0. This holds for steps down to -3; the callers pass -1 and
    // 1.
    return static_cast<Mode>((m + step + 3) % 3);
}
}  // namespace

WorkWithSettings::WorkWithSettings(scene::Canvas& canvas, bool developer) : canvas_(canvas), developer_(developer) {
    canvas_.settings = this;
    canvas_.screens.add(this);
    // The arrow flags come first because rebuildRows copies them. The other screens are not told
    // anything here; that waits for Initialization.
    InitializeSwitcherFont();
    rebuildRows();
}

WorkWithSettings::~WorkWithSettings() {
    canvas_.screens.remove(this);
    // The pointer is cleared only while it still refers to this object, so a screen registered
    // later keeps its place when an older one is destroyed.
    if (canvas_.settings == this) canvas_.settings = nullptr;
}

void WorkWithSettings::settingsChanged() {
    // An instance that another one has replaced on the canvas can still be listening; it must not
    // react for the screen in use.
    if (canvas_.settings == this) Initialization();
}

void WorkWithSettings::settingsClosed() {
    if (canvas_.settings == this) closeSettings();
}

void WorkWithSettings::Initialization() {
    InitializeSwitcherFont();
    rebuildRows();
    applyAppearance();
}

void WorkWithSettings::openSettings() {
    // What changed elsewhere since (an ending reached, a tray menu) shows on arrival.
    InitializeSwitcherFont();
    rebuildRows();
    // When a listener answers true, the method stops here: currentDialog keeps its value and the
    // unread count is not refreshed.
    if (canvas_.screens.ask([](scene::ScreenListener& s) { return s.settingsOpened(true); })) return;
    // Any negative value means that no conversation is in front, which applyAppearance relies on;
    // -2 stands for the settings and closeSettings puts back -1.
    CsGlobals::currentDialog = -2;
    if (canvas_.driver) canvas_.driver->setUnreadMessages();
}

void WorkWithSettings::closeSettings() {
    if (!canvas_.screens.ask([](scene::ScreenListener& s) { return s.settingsOpened(false); }))
        CsGlobals::currentDialog = -1;
    // Unlike on opening, this part runs whatever the listeners answered.
    if (canvas_.driver) {
        canvas_.driver->resetStarNewAchievements();
        canvas_.driver->setUnreadMessages();
    }
}

// ---- switches ----

void WorkWithSettings::feedback(bool always) {
    if (!always && !CsGlobals::vibrationNotification) return;
    if (platform::Vibration* vibration = platform::current().vibration) vibration->vibrate();
}

void WorkWithSettings::changeSwitch(Action action, bool on) {
    bool always = false;
    switch (action) {
        case Action::Notification: CsGlobals::pushNotification = on; break;
        case Action::Sound: CsGlobals::soundNotification = on; break;
        case Action::Vibration:
            CsGlobals::vibrationNotification = on;
            // The vibration setting is already stored when feedback reads it, so without this flag
            // switching vibration off would give no vibration.
            always = true;
            break;
        case Action::BackgroundPlay: CsGlobals::backgroundPlay = on; break;
        case Action::QuietHours: CsGlobals::quietHours = on; break;
        case Action::StartAtLogin:
            // The host is called only on a real change, so repeating the same value does not touch
            // the autostart entry again. The feedback and the rebuild below still happen.
            if (CsGlobals::startAtLogin != on) {
                CsGlobals::startAtLogin = on;
                if (onStartAtLoginChanged) onStartAtLoginChanged(on);
            }
            break;
        case Action::FastMode:
            // Before an ending the switch is not there; turning it on is refused, turning it off is
            // always allowed.
            if (on && !CsGlobals::endingReached) return;
            // The driver also brings the events already queued forward when the mode goes on.
            if (canvas_.driver) {
                // A refusal by the driver leaves before the feedback and the rebuild, so the
                // player gets no sign of a change that did not take place.
                if (!canvas_.driver->setFastMode(on)) return;
            } else {
                CsGlobals::fastMode = on;
            }
            break;
        // Actions that are not switches change nothing, and neither vibrate nor rebuild the rows.
        default: return;
    }
    feedback(always);
    // A switch row carries its state, template name and colour as copies, so it follows the store
    // only after a rebuild.
    rebuildRows();
}

void WorkWithSettings::changeNotification(bool on) { changeSwitch(Action::Notification, on); }
void WorkWithSettings::changeSound(bool on) { changeSwitch(Action::Sound, on); }
void WorkWithSettings::changeVibration(bool on) { changeSwitch(Action::Vibration, on); }
void WorkWithSettings::changeBackgroundPlay(bool on) { changeSwitch(Action::BackgroundPlay, on); }
void WorkWithSettings::changeQuietHours(bool on) { changeSwitch(Action::QuietHours, on); }
void WorkWithSettings::changeStartAtLogin(bool on) { changeSwitch(Action::StartAtLogin, on); }
void WorkWithSettings::changeFastMode(bool on) { changeSwitch(Action::FastMode, on); }

// ---- slider ----

bool WorkWithSettings::valueChangeCheck(double value) {
    // This has to come before the clamp: every comparison with NaN is false, so std::clamp would
    // hand NaN through to the store. Finite values outside the range are accepted and limited, so
    // 0.9 becomes 0.7 and 0.1 becomes 0.25.
    if (!std::isfinite(value)) {
        platform::Log::debug("Скорость набора отклонена: не число");
        return false;
    }
    CsGlobals::speedTyping = std::clamp(static_cast<float>(value), SpeedMin, SpeedMax);
    return true;
}

// ---- mode and font ----

void WorkWithSettings::changeModeLeft() {
    CsGlobals::mode = stepped(CsGlobals::mode, -1);
    rebuildRows();
    applyAppearance();
}

void WorkWithSettings::changeModeRight() {
    CsGlobals::mode = stepped(CsGlobals::mode, 1);
    rebuildRows();
    applyAppearance();
}

void WorkWithSettings::ChangeFontLeft() {
    if (!leftFontEnabled_) return;
    // In 32-bit floating point 1 - 0.15 is exactly 0.85, and 1.15 - 0.15 exactly 1.
    CsGlobals::FontCoefficient -= FontStep;
    // The limit also brings odd factors back to a known one: 0.95 - 0.15 gives about 0.8, which is
    // stored as 0.85 and disables the arrow.
    if (CsGlobals::FontCoefficient <= FontSmall) {
        CsGlobals::FontCoefficient = FontSmall;
        leftFontEnabled_ = false;
    }
    rightFontEnabled_ = true;
    rebuildRows();
    applyAppearance();
}

void WorkWithSettings::ChangeFontRight() {
    if (!rightFontEnabled_) return;
    CsGlobals::FontCoefficient += FontStep;
    if (CsGlobals::FontCoefficient >= FontLarge) {
        CsGlobals::FontCoefficient = FontLarge;
        rightFontEnabled_ = false;
    }
    // After a step up there is room below again. The flag is set before the rebuild so that the
    // selector row shows the arrow enabled.
    leftFontEnabled_ = true;
    rebuildRows();
    applyAppearance();
}

void WorkWithSettings::InitializeSwitcherFont() {
    // A factor outside the three (a damaged save) still leaves a way back to them.
    rightFontEnabled_ = CsGlobals::FontCoefficient < FontLarge;
    // Both comparisons are strict, so each end disables just its own arrow: 0.85 the left, 1.15
    // the right, while 1 leaves both enabled.
    leftFontEnabled_ = CsGlobals::FontCoefficient > FontSmall;
}

std::string WorkWithSettings::fontLabel(float factor, char decimalSeparator) {
    char text[32];
    // Two decimals hide the rounding of the float: 1.15f is slightly below 1.15 but still prints
    // as "1.15".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(factor));
    std::string s = text;
    // "1.00" → "1", "0.85" stays, "1.10" → "1.1".
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // The separator is replaced last, because the trimming above looks for a point.
    std::replace(s.begin(), s.end(), '.', decimalSeparator);
    return s + "x";
}

std::string WorkWithSettings::fontLabel() const { return fontLabel(CsGlobals::FontCoefficient, decimalSeparator); }

void WorkWithSettings::applyAppearance() {
    const Mode mode = CsGlobals::mode;
    // The listeners receive only the mode, even after a font change; the new factor is already in
    // the store by then. This goes out before dialogChanged, so that the open conversation is
    // drawn again after the mode has been announced.
    canvas_.screens.tell([mode](scene::ScreenListener& s) { s.modeChanged(static_cast<int32_t>(mode)); });
    // A conversation in front is drawn again, so its bubbles and buttons take the new mode and size.
    if (const int32_t open = CsGlobals::currentDialog; open >= 0)
        canvas_.screens.tell([open](scene::ScreenListener& s) { s.dialogChanged(open); });
    // The unread badge on the panels has an icon of its mode.
    if (canvas_.driver) canvas_.driver->setUnreadMessages();
    if (onAppearanceChanged) onAppearanceChanged();
}

// ---- links, popups, restart, jump ----

void WorkWithSettings::OpenVkLink() {
    if (platform::Browser* browser = platform::current().browser) browser->open(communityPageAddress());
}

void WorkWithSettings::openInfo() {
    if (canvas_.driver) canvas_.driver->OpenInfoAboutGame();
}

void WorkWithSettings::restart() {
    if (canvas_.driver) canvas_.driver->onClickResetProgress();
}

void WorkWithSettings::developerJump() {
    // The flag is checked here as well as in rebuildRows, since this method can be called without
    // the row being there.
    if (!developer_ || !canvas_.driver) return;
    canvas_.driver->MoveToState();
}

void WorkWithSettings::tap(Action action) {
    switch (action) {
        case Action::CommunityLink: OpenVkLink(); break;
        case Action::DeveloperJump: developerJump(); break;
        case Action::Restart: restart(); break;
        // Switch actions end here without effect; their changes go through changeSwitch.
        default: break;
    }
}

// ---- rows ----

WorkWithSettings::Row WorkWithSettings::switchRow(Action action, std::string_view label, bool on) const {
    Row r;
    r.kind = RowKind::Switch;
    r.action = action;
    r.templateName = templateName(on ? "switcher" : "switcherOff", CsGlobals::mode);
    r.caption = label;
    r.on = on;
    r.switchColour = switchColour(CsGlobals::mode, on);
    return r;
}

// Builds the whole list anew from the store and hands it over in one step at the end, so rows_
// holds the previous list until then.
void WorkWithSettings::rebuildRows() {
    auto plain = [](std::string_view text, Action action = Action::None) {
        Row r;
        r.kind = RowKind::Plain;
        r.caption = text;
        r.action = action;
        return r;
    };
    std::vector<Row> rows;
    rows.push_back(plain(AlertsHeading));
    rows.push_back(switchRow(Action::Notification, NotificationLabel, CsGlobals::pushNotification));
    rows.push_back(switchRow(Action::Sound, SoundLabel, CsGlobals::soundNotification));
    rows.push_back(switchRow(Action::Vibration, VibrationLabel, CsGlobals::vibrationNotification));
    rows.push_back(switchRow(Action::BackgroundPlay, BackgroundPlayLabel, CsGlobals::backgroundPlay));
    rows.push_back(switchRow(Action::QuietHours, QuietHoursLabel, CsGlobals::quietHours));
    rows.push_back(switchRow(Action::StartAtLogin, StartAtLoginLabel, CsGlobals::startAtLogin));
    Row hint;
    hint.kind = RowKind::Hint;
    hint.caption = HintText;
    rows.push_back(hint);
    Row caption;
    caption.kind = RowKind::Caption;
    caption.caption = SpeedCaption;
    rows.push_back(caption);
    // The row holds no speed value, so a new typing speed makes no difference between the old list
    // and the new one.
    Row slider;
    slider.kind = RowKind::Slider;
    slider.templateName = templateName("slider", CsGlobals::mode);
    rows.push_back(slider);
    // This optional row moves everything after it: the community link is at index 10 without it
    // and 11 with it. Rows are better recognised by kind and action than by position.
    if (CsGlobals::endingReached) rows.push_back(switchRow(Action::FastMode, FastModeLabel, CsGlobals::fastMode));
    rows.push_back(plain(CommunityText, Action::CommunityLink));
    Row modeSelector;
    modeSelector.kind = RowKind::ModeSelector;
    modeSelector.caption = ModeCaption;
    modeSelector.value = modeColours(CsGlobals::mode).settings.modeLabel;
    // The modes go round in a circle, so neither arrow has an end at which to be disabled, unlike
    // those of the font.
    modeSelector.leftEnabled = modeSelector.rightEnabled = true;
    rows.push_back(modeSelector);
    // Without the developer jump an empty row with no action takes its place, so the rows below
    // keep the same positions in both cases.
    rows.push_back(developer_ ? plain(DeveloperText, Action::DeveloperJump) : plain(""));
    Row fontSelector;
    fontSelector.kind = RowKind::FontSelector;
    fontSelector.caption = FontCaption;
    fontSelector.value = fontLabel();
    fontSelector.leftEnabled = leftFontEnabled_;
    fontSelector.rightEnabled = rightFontEnabled_;
    rows.push_back(fontSelector);
    Row filler;
    filler.kind = RowKind::Filler;
    rows.push_back(filler);
    Row button;
    button.kind = RowKind::Button;
    button.action = Action::Restart;
    button.caption = RestartText;
    rows.push_back(button);
    rowChanges.assign(rows_, std::move(rows));
}

}  // namespace parlevo::settings
