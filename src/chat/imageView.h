#pragma once
// Zoom and pan of the picture in a picture viewer: a double tap zooms in or back out, a one-finger
// drag moves the zoomed picture within bounds, and the end of every touch shows or hides the panel.
// Positions are the picture's centre on the screen (Point: pixels, y downwards).
#include <cstdint>

#include "chat/Point.h"

namespace parlevo::chat {

class imageView {
public:
    // The viewer opened: the picture element is `elementHeight` pixels high and centred at `position`.
    void start(int32_t screenWidth, int32_t screenHeight, float elementHeight, Point position);

    // Touch input of the first finger; `fingers` is how many touch the screen in that event. Each
    // returns whether anything shown changed (position, scale, panel).
    // A touch begins; a tap count of 2 is a double tap, which zooms and does nothing else.
    bool touchBegan(float x, float y, int tapCount);
    bool touchMoved(float x, float y, int fingers = 1);
    // The touch ends: the pan stops and the panel is shown or hidden (not when other fingers touch).
    bool touchEnded(float x, float y, int fingers = 1);
    bool touchCancelled();

    // A one-finger pan is in progress.
    bool drag = false;
    // The picture is at normal size: the next double tap zooms in.
    bool myZoom = true;
    float factor = 2;
    // Allowed range of the picture's centre.
    float minX = 0;
    float maxX = 0;
    float minY = 0;
    float maxY = 0;
    // The picture element's preferred height when the viewer opened.
    float height = 0;
    Point initialPosition;
    Point initialTouchPosition;
    Point initialCurrentPosition;
    // The panel (with the close control) is shown; hidden when the viewer opens.
    bool panelIsVisible = false;

    // The picture as shown: its centre and its scale (1 at normal size).
    Point position;
    float scale = 1;

private:
    bool doubleTap();
    bool pan(Point finger);
    bool endTouch(int fingers);
    void centreBounds();
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
};

}  // namespace parlevo::chat
