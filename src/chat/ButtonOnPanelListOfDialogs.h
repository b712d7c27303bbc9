#pragma once
// The buttons on the dialog list's panel, and which screens they leave shown: the settings and the
// achievements screens replace the dialog list and the conversation while they are open.
#include <cstdint>
#include <functional>
#include "scene/ScreenEvents.h"

#include "platform/Changed.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class ButtonOnPanelListOfDialogs final : public scene::ScreenListener {
public:
    // Registers itself on the canvas as the list panel's buttons (and leaves it when destroyed).
    explicit ButtonOnPanelListOfDialogs(scene::Canvas& canvas);
    ~ButtonOnPanelListOfDialogs() override;

    // scene::ScreenListener: the settings screen opened or went.
    bool settingsOpened(bool shown) override;
    void achievementsClosed() override;
    ButtonOnPanelListOfDialogs(const ButtonOnPanelListOfDialogs&) = delete;
    ButtonOnPanelListOfDialogs& operator=(const ButtonOnPanelListOfDialogs&) = delete;

    // Shows the settings screen instead of the list and the conversation; the unread markers are
    // refreshed.
    void openSettings();
    // Back to the list and the conversation.
    void closeSettings();
    // Shows the achievements screen instead of the list and the conversation; the screen fills its
    // rows and the unread markers are refreshed.
    void openAchievements();
    // Back to the list and the conversation; the achievements screen stops its gauges, the
    // new-achievement indicator is reset and the unread markers are refreshed.
    void closeAchievements();

    // What is shown: the list with the conversation, the settings screen, the achievements screen.
    bool mainShown = true;
    bool settingsShown = false;
    bool achievementsShown = false;
    // Announces whenever what is shown changes.
    platform::Changed changed;

private:
    void show(bool main, bool settings, bool achievements, int32_t current);
    void refreshMarkers();
    scene::Canvas& canvas_;
};

}  // namespace parlevo::chat
