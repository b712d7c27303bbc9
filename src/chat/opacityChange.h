#pragma once
// The story picture overlay: a picture over the whole screen that optionally fades in while it
// slowly grows, holds, fades out and closes by itself, refreshing the screen underneath.
#include <cstdint>
#include <string>

#include "platform/Changed.h"
#include "chat/closeFullScreen.h"
#include "platform/FrameSteps.h"
#include "scene/ScreenEvents.h"

namespace parlevo::platform {
class Scheduler;
}
namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class opacityChange final : public scene::ScreenListener {
public:
    // The overlay stops growing at this scale.
    static constexpr float MaxScale = 2.5f;
    static constexpr float ScaleStep = 0.009f;
    static constexpr float OpacityStep = 0.01f;

    explicit opacityChange(scene::Canvas& canvas);
    ~opacityChange() override;

    // scene::ScreenListener: the app went to the background under the picture; the view goes.
    void fullScreenInterrupted() override;
    opacityChange(const opacityChange&) = delete;
    opacityChange& operator=(const opacityChange&) = delete;

    // Puts the overlay up with a picture resource at the given size; the canvas points at it while
    // it is up. An overlay already up is replaced.
    void show(const std::string& path, int32_t width, int32_t height);
    // Starts the timing: hides the system bars and steps the overlay every frame.
    void setTime(float holdTime, bool isZoom);
    // Advances the animation by `delta` seconds: one step per 1/60 s, so it keeps its timing at any
    // frame rate and when frames are skipped.
    void frame(double delta);

    // Up on the screen.
    bool shown = false;
    std::string picture;
    // The picture resource exists.
    bool pictureFound = false;
    int32_t width = 0;
    int32_t height = 0;
    // Opacity of the whole overlay, 0 to 1.
    float opacity = 1.0f;
    // The scale applied to the picture.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Seconds left to hold after the growth.
    float time = 0;
    // +1 fading in, -1 fading out.
    int32_t sign = 1;
    // The screen underneath has been refreshed.
    bool flagChangeWindow = false;
    float currentScaleX = 1.0f;
    float currentScaleY = 1.0f;
    bool _isZoom = true;
    // The device is in full-screen mode (system bars hidden).
    bool systemBarsHidden = false;
    // Announces whenever what the overlay shows changes.
    platform::Changed changed;

    closeFullScreen close;

private:
    friend class closeFullScreen;
    // One step of the animation, standing for `delta` seconds of the hold.
    void step(double delta);
    platform::FrameSteps steps_;
    double heldSeconds_ = 0;
    scene::Canvas& canvas_;
    // Runs the animation; the overlay stops it when it goes away.
    platform::Scheduler* scheduler_ = nullptr;
};

}  // namespace parlevo::chat
