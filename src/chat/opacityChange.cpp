/*
 * Runs a timed picture overlay on a scheduler coroutine. A call to show resets the state and puts
 * the overlay on the canvas; setTime must follow it, since it copies the scale show has reset and
 * its coroutine ends as soon as shown is false. From there frame turns elapsed seconds into fixed
 * steps, and step drives growth, hold and fading. The last step closes the overlay, which clears
 * shown and so ends the loop.
 */
#include "chat/opacityChange.h"

#include <algorithm>

#include "platform/Platform.h"
#include "scene/Canvas.h"

namespace parlevo::chat {
namespace {

// Steps the overlay once per frame for as long as it is up.
platform::Task animate(opacityChange& overlay, platform::Scheduler& scheduler) {
    double last = scheduler.time();
    while (overlay.shown) {
        co_await platform::WaitForSeconds{0};
        const double now = scheduler.time();
        overlay.frame(now - last);
        last = now;
    }
}

}  // namespace

opacityChange::opacityChange(scene::Canvas& canvas) : close(canvas, *this), canvas_(canvas) { canvas_.screens.add(this); }

opacityChange::~opacityChange() {
    canvas_.screens.remove(this);
    if (canvas_.overlay == this) canvas_.overlay = nullptr;
    // The coroutine holds a reference to this overlay and must not outlive it.
    if (scheduler_) scheduler_->stopAll(this);
}

void opacityChange::fullScreenInterrupted() {
    if (canvas_.overlay != this) return;
    shown = false;
    systemBarsHidden = false;
    changed.announce();
    canvas_.overlay = nullptr;
}

void opacityChange::show(const std::string& path, int32_t w, int32_t h) {
    // Otherwise the old coroutine would go on stepping the new picture.
    if (scheduler_) scheduler_->stopAll(this);
    picture = path;
    pictureFound = platform::current().resources->locate(path).has_value();
    width = w;
    height = h;
    opacity = 1.0f;
    scaleX = scaleY = 1.0f;
    shown = true;
    canvas_.overlay = this;
    changed.announce();
}

void opacityChange::setTime(float holdTime, bool isZoom) {
    systemBarsHidden = true;
    time = holdTime;
    _isZoom = isZoom;
    currentScaleX = scaleX;
    currentScaleY = scaleY;
    opacity = isZoom ? 0.0f : 1.0f;
    sign = 1;
    flagChangeWindow = false;
    steps_.reset();
    heldSeconds_ = 0;
    changed.announce();
    scheduler_ = &platform::scheduler();
    scheduler_->start(this, animate(*this, *scheduler_));
}

void opacityChange::frame(double delta) {
    if (!shown) return;
    // Growth and fading go in steps of one 1/60 s frame; the hold counts the seconds themselves,
    // shared out over the steps they make.
    heldSeconds_ += delta;
    const int steps = steps_.take(delta);
    if (steps == 0) return;
    // If 0.05 seconds yield 3 steps, each takes 1/60 off the hold; seconds from frames without a
    // step wait in heldSeconds_.
    const double share = heldSeconds_ / steps;
    heldSeconds_ = 0;
    // A step may close the overlay, which drops the remaining ones.
    for (int i = 0; i < steps && shown; ++i) step(share);
    changed.announce();
}

void opacityChange::step(double delta) {
    currentScaleX += ScaleStep;
    currentScaleY += ScaleStep;
    if (_isZoom) {
        opacity = std::clamp(opacity + OpacityStep * static_cast<float>(sign), 0.0f, 1.0f);
        // From 1.0 the scale reaches 2.5 on step 167, about 2.8 seconds in, while the fade-in is
        // done after about 100 steps.
        if (currentScaleX < MaxScale) {
            scaleX = currentScaleX;
            scaleY = currentScaleY;
        } else {
            time -= static_cast<float>(delta);
            if (time < 0) {
                // Runs once, with the overlay still at full opacity, so the screen underneath is
                // refreshed before the fade reveals it.
                if (!flagChangeWindow) {
                    close.changeWindow();
                    systemBarsHidden = false;
                    flagChangeWindow = true;
                }
                sign = -1;
                if (opacity <= 0) close.destroyFullScreen();
            }
        }
    } else if (currentScaleX >= MaxScale) {
        // The plain picture neither grows nor fades: it only waits out the same time.
        time -= static_cast<float>(delta);
        if (time < 0 && !flagChangeWindow) {
            close.changeWindow();
            flagChangeWindow = true;
            close.destroyFullScreen();
            systemBarsHidden = false;
        }
    }
}

}  // namespace parlevo::chat
