/*
 * Works out zoom, position and panel state of one picture from touch events. Opening it must come
 * first, as that sets the zoom factor and shrinks the allowed range of the centre to one point. A
 * double tap widens that range or shrinks it again, and a drag accepts only targets inside it.
 */
#include "chat/imageView.h"

namespace parlevo::chat {

void imageView::start(int32_t screenWidth, int32_t screenHeight, float elementHeight, Point startPosition) {
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    initialPosition = startPosition;
    position = startPosition;
    scale = 1;
    height = elementHeight;
    const auto sh = static_cast<float>(screenHeight);
    // On a screen 1920 high, a picture of 960 or more doubles, while one of 600 gets 1920 / 600 =
    // 3.2 and fills the height exactly.
    if (2 * height >= sh)
        factor = 2;
    else if (height > 0)
        factor = sh / height;
    else
        factor = 1;  // an empty picture has nothing to zoom into
    centreBounds();
    drag = false;
    myZoom = true;
    panelIsVisible = false;
}

void imageView::centreBounds() {
    minX = maxX = static_cast<float>(screenWidth_ / 2);
    minY = maxY = static_cast<float>(screenHeight_ / 2);
}

bool imageView::doubleTap() {
    const auto halfWidth = static_cast<float>(screenWidth_ / 2);
    const auto halfHeight = static_cast<float>(screenHeight_ / 2);
    if (myZoom) {
        scale *= factor;
        // With width 1080 and factor 2 the centre may go from 0 to 1080, which brings the edges of
        // a screen-wide picture to the screen's edges.
        minX -= (factor - 1) * halfWidth;
        maxX += (factor - 1) * halfWidth;
        if (factor == 2) {
            // For height 1200 on a 1920 screen the range becomes 720 to 1200, so the doubled
            // picture always covers the screen from top to bottom.
            minY = minY - height + halfHeight;
            maxY = maxY + height - halfHeight;
        } else {
            minY = maxY = halfHeight;
        }
        myZoom = false;
    } else {
        scale /= factor;
        centreBounds();
        myZoom = true;
        position = initialPosition;
    }
    return true;
}

bool imageView::pan(Point finger) {
    // The first event of a drag only records where finger and picture are; later targets are
    // measured from there, so the picture does not jump to the finger.
    if (!drag) {
        drag = true;
        initialTouchPosition = finger;
        initialCurrentPosition = position;
        return false;
    }
    const Point target{initialCurrentPosition.x + finger.x - initialTouchPosition.x,
                       initialCurrentPosition.y + finger.y - initialTouchPosition.y};
    // A target outside the range is dropped, not clamped, and the picture stays where it last was.
    const bool inX = target.x >= minX && target.x <= maxX;
    Point next = position;
    if (factor == 2) {
        if (inX && target.y >= minY && target.y <= maxY) next = target;
    } else if (inX) {
        // A picture zoomed to the screen's height only moves sideways.
        next = {target.x, initialCurrentPosition.y};
    }
    if (next == position) return false;
    position = next;
    return true;
}

bool imageView::touchBegan(float x, float y, int tapCount) {
    if (tapCount == 2) return doubleTap();
    return pan({x, y});
}

bool imageView::touchMoved(float x, float y, int fingers) {
    // Ending the drag here makes the next one-finger move record new starting points.
    if (fingers != 1) {
        drag = false;
        return false;
    }
    return pan({x, y});
}

bool imageView::endTouch(int fingers) {
    drag = false;
    if (fingers != 1) return false;
    panelIsVisible = !panelIsVisible;
    return true;
}

bool imageView::touchEnded(float, float, int fingers) { return endTouch(fingers); }

bool imageView::touchCancelled() { return endTouch(1); }

}  // namespace parlevo::chat
