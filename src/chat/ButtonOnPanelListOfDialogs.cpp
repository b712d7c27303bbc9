#include "chat/ButtonOnPanelListOfDialogs.h"

#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "scene/Canvas.h"

namespace parlevo::chat {

using driver::CsGlobals;

ButtonOnPanelListOfDialogs::ButtonOnPanelListOfDialogs(scene::Canvas& canvas) : canvas_(canvas) {
    canvas_.panelButtons = this;
}

ButtonOnPanelListOfDialogs::~ButtonOnPanelListOfDialogs() {
    if (canvas_.panelButtons == this) canvas_.panelButtons = nullptr;
}

void ButtonOnPanelListOfDialogs::show(bool main, bool settings, bool achievements, int32_t current) {
    mainShown = main;
    settingsShown = settings;
    achievementsShown = achievements;
    CsGlobals::currentDialog = current;
    changed.announce();
}

void ButtonOnPanelListOfDialogs::refreshMarkers() {
    if (canvas_.composition) canvas_.composition->setUnreadMessages();
}

void ButtonOnPanelListOfDialogs::openSettings() {
    show(false, true, false, -2);
    refreshMarkers();
}

void ButtonOnPanelListOfDialogs::closeSettings() { show(true, false, false, -1); }

void ButtonOnPanelListOfDialogs::openAchievements() {
    show(false, false, true, -3);
    if (displayAchievements) displayAchievements();
    refreshMarkers();
}

void ButtonOnPanelListOfDialogs::closeAchievements() {
    show(true, false, false, -1);
    if (achievementsClosed) achievementsClosed();
    if (canvas_.composition) canvas_.composition->resetStarNewAchievements();
    refreshMarkers();
}

}  // namespace parlevo::chat
