#pragma once
// Closing the story picture overlay: refreshing the screen underneath and taking the overlay away.
namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class opacityChange;

class closeFullScreen {
public:
    closeFullScreen(scene::Canvas& canvas, opacityChange& overlay) : canvas_(canvas), overlay_(overlay) {}

    // Rebuilds the dialog list or reloads the open dialog, whichever the player sees.
    void changeWindow();
    // Takes the overlay down and releases the main story thread, whose full-screen state it showed;
    // the dialog list becomes the current screen.
    void destroyFullScreen();

private:
    scene::Canvas& canvas_;
    opacityChange& overlay_;
};

}  // namespace parlevo::chat
