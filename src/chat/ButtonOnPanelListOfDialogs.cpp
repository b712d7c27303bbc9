/*
 * Switches between the dialog list with its conversation, the settings and the achievements by
 * raising exactly one of three flags. Every open or close goes through show(), which also writes a
 * negative value to the shared currentDialog, before any follow-up work on markers or gauges.
 * Screen events end in the same methods, but only while the canvas still points to this object.
 */
#include "chat/ButtonOnPanelListOfDialogs.h"

#include "driver/CsGlobals.h"
#include "scene/Canvas.h"
#include "statistic/WorkWithAchievements.h"

namespace parlevo::chat {

using driver::CsGlobals;

ButtonOnPanelListOfDialogs::ButtonOnPanelListOfDialogs(scene::Canvas& canvas) : canvas_(canvas) {
    canvas_.panelButtons = this;
    canvas_.screens.add(this);
}

ButtonOnPanelListOfDialogs::~ButtonOnPanelListOfDialogs() {
    canvas_.screens.remove(this);
    // A newer instance may hold the slot by now; clearing it then would cut that one off.
    if (canvas_.panelButtons == this) canvas_.panelButtons = nullptr;
}

bool ButtonOnPanelListOfDialogs::settingsOpened(bool shown) {
    if (canvas_.panelButtons != this) return false;
    if (shown)
        openSettings();
    else
        closeSettings();
    return true;
}

void ButtonOnPanelListOfDialogs::achievementsClosed() {
    if (canvas_.panelButtons == this && achievementsShown) closeAchievements();
}

void ButtonOnPanelListOfDialogs::show(bool main, bool settings, bool achievements, int32_t current) {
    mainShown = main;
    settingsShown = settings;
    achievementsShown = achievements;
    // -1 goes with the list, -2 with the settings, -3 with the achievements; flags and number are
    // all set before listeners hear of it.
    CsGlobals::currentDialog = current;
    changed.announce();
}

void ButtonOnPanelListOfDialogs::refreshMarkers() {
    if (canvas_.driver) canvas_.driver->setUnreadMessages();
}

void ButtonOnPanelListOfDialogs::openSettings() {
    show(false, true, false, -2);
    refreshMarkers();
}

void ButtonOnPanelListOfDialogs::closeSettings() { show(true, false, false, -1); }

void ButtonOnPanelListOfDialogs::openAchievements() {
    show(false, false, true, -3);
    if (canvas_.achievements) canvas_.achievements->displayAchievements();
    refreshMarkers();
}

void ButtonOnPanelListOfDialogs::closeAchievements() {
    show(true, false, false, -1);
    if (canvas_.achievements) canvas_.achievements->stopAnimations();
    if (canvas_.driver) canvas_.driver->resetStarNewAchievements();
    refreshMarkers();
}

}  // namespace parlevo::chat
