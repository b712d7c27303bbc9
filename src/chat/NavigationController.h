#pragma once
// The ways back: a swipe to the right across the screen, and the back key (Escape on the desktop).
// Each goes one step back: out of the settings or the achievements screen, or out of the open
// conversation to the dialog list; from the list itself nothing happens.
#include <cstdint>
#include <functional>

#include "chat/Point.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class NavigationController {
public:
    // Largest vertical travel of a back swipe, pixels.
    static constexpr float MaxSwipeDistY = 170;
    // Share of the screen width a back swipe must exceed.
    static constexpr float MinSwipeShare = 0.4f;

    // Registers itself on the canvas as its navigation (and leaves it when destroyed).
    NavigationController(scene::Canvas& canvas, int32_t screenWidth = 1080);
    ~NavigationController();
    NavigationController(const NavigationController&) = delete;
    NavigationController& operator=(const NavigationController&) = delete;

    // The window was resized: the swipe threshold follows its width.
    void setScreenWidth(int32_t screenWidth);
    // The first finger (or the mouse button) goes down and comes up; a long enough, flat enough
    // move to the right goes back, unless the typing speed setting changed meanwhile (a drag on
    // its slider is no swipe).
    void touchBegan(float x, float y);
    void touchEnded(float x, float y);
    // The back key.
    void backKey();
    // One step back.
    void HandleMovement();

    float maxSwipeDistY = MaxSwipeDistY;
    float minSwipeDistX = 0;
    Point startPos;
    // The typing speed setting when the current touch began.
    float speedValue = 0;

    // How the settings and achievements screens close when the back navigation leaves them; while
    // unset, the list panel's buttons close them.
    std::function<void()> closeSettings;
    std::function<void()> closeAchievements;

private:
    scene::Canvas& canvas_;
};

}  // namespace parlevo::chat
