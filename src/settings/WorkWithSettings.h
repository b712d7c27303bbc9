#pragma once
// The settings screen: the switches of notifications, sound and vibration and of the desktop's
// background play and autostart, the typing-speed slider, the colour-mode and font-size arrows,
// the community link, the information popup, the restart of the story and, for developers, the
// jump forward. The settings live in the conversation store; this screen changes them, says what
// to draw as a list of rows, and redraws the screens a mode or font change affects.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/ListChanges.h"
#include "driver/CsGlobals.h"
#include "settings/ColourModes.h"
#include "scene/ScreenEvents.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::settings {

class WorkWithSettings final : public scene::ScreenListener {
public:
    // What a row of the list is, top to bottom as the screen shows them.
    enum class RowKind {
        Plain,         // a row in the content colour: a heading, a link or a spacer
        Switch,        // label and a two-state switch
        Hint,          // dimmed text with an icon
        Caption,       // a caption on a darker background
        Slider,        // the typing speed
        ModeSelector,  // caption, left arrow, mode name, right arrow
        FontSelector,  // caption, left arrow, factor label, right arrow
        Filler,        // reaches down to the bottom of the screen
        Button,        // the row in the accent colour
    };
    // What a tap on a row (or a change of its switch) does.
    enum class Action {
        None,
        Notification,
        Sound,
        Vibration,
        BackgroundPlay,
        QuietHours,
        StartAtLogin,
        FastMode,
        CommunityLink,
        DeveloperJump,
        Restart,
    };

    struct Row {
        RowKind kind = RowKind::Plain;
        Action action = Action::None;
        // The template a created row is drawn from ("switcherNight", "switcherOffClassic",
        // "sliderSpecial"); empty for the rows of the screen's own design.
        std::string templateName;
        std::string caption;
        // Mode name or factor label of a selector.
        std::string value;
        // A switch's state.
        bool on = false;
        // The colour of a switch control: in Night and Special it follows the state, in Classic it
        // is its template's.
        Rgba switchColour;
        // Selector arrows that can be pressed.
        bool leftEnabled = false;
        bool rightEnabled = false;

        bool operator==(const Row&) const = default;
    };

    static constexpr std::string_view Title = "Настройки";
    static constexpr std::string_view NotificationLabel = "Уведомления";
    static constexpr std::string_view SoundLabel = "Звук";
    static constexpr std::string_view VibrationLabel = "Вибрация";
    static constexpr std::string_view BackgroundPlayLabel = "Работать в фоне";
    static constexpr std::string_view QuietHoursLabel = "Не беспокоить ночью";
    static constexpr std::string_view StartAtLoginLabel = "Запускать при входе";
    static constexpr std::string_view FastModeLabel = "Без ожидания";
    // The typing speed's range; the typing delay uses no value outside it.
    static constexpr float SpeedMin = 0.25f;
    static constexpr float SpeedMax = 0.7f;
    // The three font factors.
    static constexpr float FontSmall = 0.85f;
    static constexpr float FontNormal = 1.0f;
    static constexpr float FontLarge = 1.15f;
    static constexpr float FontStep = 0.15f;

    // Registers itself on the canvas as the settings screen (and leaves it when destroyed).
    // `developer`: the jump forward is offered.
    explicit WorkWithSettings(scene::Canvas& canvas, bool developer = false);
    ~WorkWithSettings() override;

    // scene::ScreenListener: the store's settings replaced, the story restarted.
    void settingsChanged() override;
    void settingsClosed() override;
    WorkWithSettings(const WorkWithSettings&) = delete;
    WorkWithSettings& operator=(const WorkWithSettings&) = delete;

    // The screen set-up from the store: at start-up, after a restart and after the jump forward.
    // The screens take the store's mode and font, and the rows are built again.
    void Initialization();
    // Shows the screen instead of the list and the conversation, and back.
    void openSettings();
    void closeSettings();

    // The switches; each stores its setting and vibrates once as feedback: the vibration switch
    // always, the others only while vibration is on.
    void changeNotification(bool on);
    void changeSound(bool on);
    void changeVibration(bool on);
    void changeBackgroundPlay(bool on);
    // No message sound and no window alert in the night while the game plays in the tray.
    void changeQuietHours(bool on);
    void changeStartAtLogin(bool on);
    // Offered only once an ending has been reached; refused before.
    void changeFastMode(bool on);
    // A switch row's change, by its action.
    void changeSwitch(Action action, bool on);

    // The slider moved: the typing speed becomes the value, limited to the slider's range. A value
    // that is not a number (or infinite) is refused and false returned.
    bool valueChangeCheck(double value);

    // Mode arrows: Classic → Night → Special → Classic to the right, the reverse to the left. Every
    // screen takes the new mode at once.
    void changeModeLeft();
    void changeModeRight();
    // Font arrows: 0.85, 1, 1.15; an arrow at its end is disabled and its press does nothing.
    // Every screen takes the new size at once.
    void ChangeFontLeft();
    void ChangeFontRight();
    // Which font arrows can be pressed, from the store's factor.
    void InitializeSwitcherFont();

    // The community page in the browser.
    void OpenVkLink();
    // The information popup with the player's identifier.
    void openInfo();
    // Asks "Начать квест заново?" first.
    void restart();
    // The developer jump; nothing unless the program was started for developers.
    void developerJump();
    // A tap on a plain or button row, by its action.
    void tap(Action action);

    // What the screen shows.
    const std::vector<Row>& rows() const { return rows_; }
    bool developer() const { return developer_; }
    bool leftFontEnabled() const { return leftFontEnabled_; }
    bool rightFontEnabled() const { return rightFontEnabled_; }
    // The factor as the font selector shows it: "0,85x", "1x", "1,15x" with a comma separator.
    std::string fontLabel() const;
    static std::string fontLabel(float factor, char decimalSeparator);
    // Announces the rows that change, as the other lists do (not when the slider moves: the slider is
    // not re-created under the finger).
    scene::ListChanges rowChanges;
    // The decimal separator of the player's language, for the factor label.
    char decimalSeparator = ',';

    // The window's part of a mode or font change: its theme follows the store, and what it draws
    // is drawn again. Called after the screens here have their templates and rows.
    std::function<void()> onAppearanceChanged;
    // The autostart entry is written or removed by the host.
    std::function<void(bool)> onStartAtLoginChanged;

private:
    void rebuildRows();
    // Every screen in the store's mode and font: the list, the bubble factory and the answer
    // templates, the list rebuilt, an open conversation drawn again.
    void applyAppearance();
    void feedback(bool always);
    Row switchRow(Action action, std::string_view label, bool on) const;

    scene::Canvas& canvas_;
    bool developer_;
    bool leftFontEnabled_ = true;
    bool rightFontEnabled_ = true;
    std::vector<Row> rows_;
};

}  // namespace parlevo::settings
