/*
 * Lays out one picture over the full screen and feeds touches to its view. The constructor fixes
 * all sizes once, from the screen and the strip; afterwards each touch goes to the view, and the
 * owner is told only if the view reports a change.
 */
#include "chat/ImageFullScreen.h"

#include <utility>

#include "chat/PictureViewers.h"
#include "platform/Platform.h"

namespace parlevo::chat {

ImageFullScreen::ImageFullScreen(PictureViewers& owner, std::string path, int32_t screenWidth, int32_t screenHeight,
                                 int32_t strip)
    : picture(std::move(path)), owner_(owner) {
    const auto& resources = *platform::current().resources;
    if (const auto file = resources.locate(picture)) {
        if (const auto size = resources.pictureSize(picture)) {
            pictureName = file->stem().string();
            pictureWidth = size->first;
            pictureHeight = size->second;
        }
    }
    const auto sw = static_cast<float>(screenWidth);
    const auto sh = static_cast<float>(screenHeight);
    const auto b = static_cast<float>(strip);
    width = sw;
    height = sh;
    panelWidth = sw;
    panelHeight = sh - b;
    stripWidth = sw;
    stripHeight = b;
    elementWidth = sw;
    if (pictureWidth > 0) {
        // Scales to the full screen width and caps the height at what the strip leaves. On a 1080
        // by 1920 screen with a strip of 120, a 2160 by 1080 picture becomes 540 high, while a
        // 1000 by 4000 one would be 4320 and is held to 1800. The check above also avoids dividing
        // by zero when no size was found.
        const float scaled = static_cast<float>(pictureHeight) * sw / static_cast<float>(pictureWidth);
        elementHeight = scaled < sh - b ? scaled : sh - b;
    }
    view.start(screenWidth, screenHeight, elementHeight,
               {static_cast<float>(screenWidth / 2), static_cast<float>(screenHeight / 2)});
}

void ImageFullScreen::changed(bool yes) {
    if (!yes) return;
    owner_.viewerChanged(*this);
}

void ImageFullScreen::touchBegan(float x, float y, int tapCount) { changed(view.touchBegan(x, y, tapCount)); }

void ImageFullScreen::touchMoved(float x, float y, int fingers) { changed(view.touchMoved(x, y, fingers)); }

void ImageFullScreen::touchEnded(float x, float y, int fingers) { changed(view.touchEnded(x, y, fingers)); }

void ImageFullScreen::touchCancelled() { changed(view.touchCancelled()); }

void ImageFullScreen::close() { owner_.close(*this); }

}  // namespace parlevo::chat
