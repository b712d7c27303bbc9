#pragma once
// One open picture viewer: a picture at full screen width under a top strip, with its zoom and pan,
// and a panel whose close control takes the viewer away.
#include <cstdint>
#include <string>

#include "chat/imageView.h"

namespace parlevo::chat {

class PictureViewers;

class ImageFullScreen {
public:
    // Opens on the picture resource `path` on a screen of that size, under a top strip `strip`
    // pixels high. A path that names no picture leaves the picture empty.
    ImageFullScreen(PictureViewers& owner, std::string path, int32_t screenWidth, int32_t screenHeight,
                    int32_t strip);
    ImageFullScreen(const ImageFullScreen&) = delete;
    ImageFullScreen& operator=(const ImageFullScreen&) = delete;

    // Touches on the viewer (mouse or finger), as imageView takes them.
    void touchBegan(float x, float y, int tapCount);
    void touchMoved(float x, float y, int fingers = 1);
    void touchEnded(float x, float y, int fingers = 1);
    void touchCancelled();
    // The close control: removes this viewer from the stack and destroys it.
    void close();

    // The picture resource, and the name of the picture shown (empty when it is missing) with its
    // size in pixels (0 when missing).
    std::string picture;
    std::string pictureName;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

    // Preferred sizes, pixels: the whole viewer, the panel that holds the picture, the top strip
    // above it, and the picture element (full width, its aspect kept, at most the panel's height).
    float width = 0;
    float height = 0;
    float panelWidth = 0;
    float panelHeight = 0;
    float stripWidth = 0;
    float stripHeight = 0;
    float elementWidth = 0;
    float elementHeight = 0;

    // Zoom, pan, the picture's position and scale, and the panel's visibility.
    imageView view;

private:
    void changed(bool yes);
    PictureViewers& owner_;
};

}  // namespace parlevo::chat
