#include "services/QtVibration.h"

namespace parlevo::app {

void QtVibration::vibrate() {
    if (!window_ || window_->isActive()) return;
    // Until the player comes back to the window.
    window_->alert(0);
    ++alerts_;
}

}  // namespace parlevo::app
