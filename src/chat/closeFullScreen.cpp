#include "chat/closeFullScreen.h"

#include <algorithm>

#include "chat/Controller_Dialog.h"
#include "chat/InitListOfDialog.h"
#include "chat/opacityChange.h"
#include "driver/CsGlobals.h"
#include "scene/Canvas.h"

namespace parlevo::chat {

using driver::CsGlobals;

void closeFullScreen::changeWindow() {
    const int32_t current = CsGlobals::currentDialog;
    if (current == -1) {
        if (canvas_.listOfDialogs) canvas_.listOfDialogs->loadList();
    } else if (current >= 0) {
        if (canvas_.dialogue) canvas_.dialogue->load(current);
    }
}

void closeFullScreen::destroyFullScreen() {
    overlay_.shown = false;
    overlay_.changed.announce();
    if (canvas_.overlay == &overlay_) canvas_.overlay = nullptr;
    // Full-screen pictures belong to the main story thread, which waited for this one to close.
    auto& threads = CsGlobals::processedThreads;
    threads.erase(std::remove(threads.begin(), threads.end(), 0), threads.end());
    if (const auto it = CsGlobals::states.find(0); it != CsGlobals::states.end()) it->second.removeImagePath();
    // The picture ends on the screen it came up over: the conversation, the list, the settings or the
    // achievements the player was on stay open.
}

}  // namespace parlevo::chat
