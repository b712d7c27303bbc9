/*
 * Turns the start and end of a touch, or the back key, into a step back. The start records the
 * finger's position and the typing speed setting, and the end compares both with their current
 * values, so a touch end needs its own start before it. The step itself deals with the list
 * panel's screens first and then with the open conversation.
 */
#include "chat/NavigationController.h"

#include <cmath>

#include "chat/ButtonOnPanelListOfDialogs.h"
#include "chat/Controller_Dialog.h"
#include "driver/CsGlobals.h"
#include "scene/Canvas.h"

namespace parlevo::chat {

using driver::CsGlobals;

NavigationController::NavigationController(scene::Canvas& canvas, int32_t screenWidth) : canvas_(canvas) {
    setScreenWidth(screenWidth);
    canvas_.navigation = this;
}

NavigationController::~NavigationController() {
    // A controller registered on the canvas later keeps its place; only this object's own pointer
    // is cleared.
    if (canvas_.navigation == this) canvas_.navigation = nullptr;
}

void NavigationController::setScreenWidth(int32_t screenWidth) {
    // A 1080 pixel wide screen gives 432 pixels, and a swipe of exactly that length is still too
    // short.
    minSwipeDistX = MinSwipeShare * static_cast<float>(screenWidth);
}

void NavigationController::touchBegan(float x, float y) {
    startPos = {x, y};
    speedValue = CsGlobals::speedTyping;
}

void NavigationController::touchEnded(float x, float y) {
    const float vertical = std::fabs(y - startPos.y);
    const float horizontal = std::fabs(x - startPos.x);
    if (horizontal > minSwipeDistX && vertical < maxSwipeDistY && CsGlobals::speedTyping == speedValue &&
        x > startPos.x)
        HandleMovement();
}

void NavigationController::backKey() { HandleMovement(); }

void NavigationController::HandleMovement() {
    ButtonOnPanelListOfDialogs* panel = canvas_.panelButtons;
    if (panel && panel->settingsShown) {
        if (closeSettings)
            closeSettings();
        else
            panel->closeSettings();
    }
    if (panel && panel->achievementsShown) {
        if (closeAchievements)
            closeAchievements();
        else
            panel->closeAchievements();
    }
    // The conversation is in front while a dialog is current; once it is left, the list is.
    if (CsGlobals::currentDialog >= 0 && canvas_.dialogue) canvas_.dialogue->back();
}

}  // namespace parlevo::chat
