#pragma once
// The desktop's vibration: the window asks for attention (the task bar flashes it) when it is not
// the active window; an active window needs no alert.
#include <QPointer>
#include <QWindow>

#include "platform/Services.h"

namespace parlevo::app {

class QtVibration final : public platform::Vibration {
public:
    explicit QtVibration(QWindow* window = nullptr) : window_(window) {}
    void setWindow(QWindow* window) { window_ = window; }

    void vibrate() override;
    // How many times the window was alerted; for tests and diagnostics.
    int alerts() const { return alerts_; }

private:
    QPointer<QWindow> window_;
    int alerts_ = 0;
};

}  // namespace parlevo::app
