#pragma once
// The picture viewers open over the screens, several stacked, the newest on top: pictures from the
// bubbles and the partners' photos at full screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat/ImageFullScreen.h"
#include "chat/ListChanges.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class PictureViewers {
public:
    // Registers itself on the canvas as its picture viewers (and leaves it when destroyed).
    explicit PictureViewers(scene::Canvas& canvas);
    ~PictureViewers();
    PictureViewers(const PictureViewers&) = delete;
    PictureViewers& operator=(const PictureViewers&) = delete;

    // Opens a viewer on top of the others on a picture resource, under a top strip `strip` pixels
    // high.
    ImageFullScreen& open(const std::string& path, int32_t strip);
    // A picture from a bubble: the strip is as high as the status bar picture of the viewers.
    ImageFullScreen& ImageExpand(const std::string& path);
    // The photo of the open dialog's partner under a strip as high as the status bar. Nothing for
    // the dialogs of core::story::NoPhoto, or when no character has the open dialog's identifier.
    ImageFullScreen* openPh();
    // Takes that viewer away (it is destroyed); one that is not open is ignored.
    void close(const ImageFullScreen& viewer);
    // The viewer on top, or null.
    ImageFullScreen* top() const { return viewers.empty() ? nullptr : viewers.back().get(); }

    // Bottom to top.
    std::vector<std::unique_ptr<ImageFullScreen>> viewers;
    // Viewers opened (inserted), closed (removed) and changed (zoom, pan, panel), by stack position.
    ListChanges changes;
    // Screen size, pixels.
    int32_t screenWidth = 1080;
    int32_t screenHeight = 1920;

private:
    friend class ImageFullScreen;
    void viewerChanged(const ImageFullScreen& viewer);
    scene::Canvas& canvas_;
};

}  // namespace parlevo::chat
