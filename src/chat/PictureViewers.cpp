/*
 * Keeps a stack of full-screen pictures for the canvas. ImageExpand and openPh only choose a path
 * and a strip height and end in open, which appends the viewer. Both close and viewerChanged find
 * a viewer by its address and pass its stack position to changes, so listeners hear of it by
 * index.
 */
#include "chat/PictureViewers.h"

#include <algorithm>

#include "core/StoryNames.h"
#include "driver/CsGlobals.h"
#include "scene/Canvas.h"

namespace parlevo::chat {

using driver::CsGlobals;

PictureViewers::PictureViewers(scene::Canvas& canvas) : canvas_(canvas) { canvas_.viewers = this; }

PictureViewers::~PictureViewers() {
    if (canvas_.viewers == this) canvas_.viewers = nullptr;
}

ImageFullScreen& PictureViewers::open(const std::string& path, int32_t strip) {
    auto viewer = std::make_unique<ImageFullScreen>(*this, path, screenWidth, screenHeight, strip);
    // Taken before the move below empties the pointer; the viewer stays at its heap address, so
    // the reference outlives any regrowth of the vector.
    ImageFullScreen& opened = *viewer;
    changes.insert(viewers.size(), 1, [this, &viewer] { viewers.push_back(std::move(viewer)); });
    return opened;
}

ImageFullScreen& PictureViewers::ImageExpand(const std::string& path) {
    return open(path, CsGlobals::platformSettings.HeightStatuBarImage);
}

ImageFullScreen* PictureViewers::openPh() {
    const int32_t dialog = CsGlobals::currentDialog;
    // These dialogs have no photo to show.
    if (std::ranges::find(core::story::NoPhoto, dialog) != core::story::NoPhoto.end()) return nullptr;
    for (const auto& npc : CsGlobals::names)
        if (npc.mId == dialog) return &open("photos\\" + npc.mName, CsGlobals::platformSettings.HeightStatusBar);
    return nullptr;
}

void PictureViewers::close(const ImageFullScreen& viewer) {
    for (size_t i = 0; i < viewers.size(); ++i) {
        if (viewers[i].get() != &viewer) continue;
        changes.erase(i, 1, [this, i] { viewers.erase(viewers.begin() + static_cast<std::ptrdiff_t>(i)); });
            // The erase destroyed the viewer, so its reference must not be used for another
            // comparison.
            return;
    }
}

void PictureViewers::viewerChanged(const ImageFullScreen& viewer) {
    for (size_t i = 0; i < viewers.size(); ++i) {
        if (viewers[i].get() != &viewer) continue;
        changes.changedRows(i, 1);
            return;
    }
}

}  // namespace parlevo::chat
