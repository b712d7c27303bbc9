/*
 * Keeps one state (focused, paused or in the tray) and runs the host's callbacks when it changes.
 * Window events, application events and direct calls lead to pause(), focus() or toTray(), which
 * do nothing when the state is already theirs, so overlapping reports of one change run a callback
 * once. A signal takes a longer path: the handler writes its number to a socket, the event loop
 * reads it in onSignalSocket(), and that calls quit(). Once quit() has begun, quitting_ turns
 * later events into no-ops.
 */
#include "services/Lifecycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/CsGlobals.h"
#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

namespace {

// The write end for the signal handler; -1 while no Lifecycle catches the signals.
std::atomic<int> signalWriteFd{-1};
// A lock inside the atomic could deadlock when the signal interrupts the thread that holds it.
static_assert(std::atomic<int>::is_always_lock_free);

// What was installed before catchTerminationSignals(), put back by the destructor. One pair is
// enough because only one object catches at a time.
struct sigaction previousTerm;
struct sigaction previousInt;

extern "C" void onTerminationSignal(int signal) {
    // Only async-signal-safe calls here: hand the signal number to the event loop.
    const int saved = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    // The interrupted code may be about to read errno, which write() can change.
    errno = saved;
}

}  // namespace

namespace {

// The callbacks run from Qt's event handling: a failure is logged, not thrown into Qt.
void guarded(const std::function<void()>& f, const char* what) {
    if (!f) return;
    try {
        f();
    } catch (const std::exception& e) {
        Log::error(std::string(what) + " failed: " + e.what());
    }
}

}  // namespace

Lifecycle::Lifecycle(QObject* parent)
    : QObject(parent),
      backgroundPlay([] { return driver::CsGlobals::backgroundPlay; }),
      trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    // Without a QGuiApplication at construction the application state is not followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &Lifecycle::applicationStateChanged);
}

Lifecycle::~Lifecycle() {
    // The notifier exists only while this object catches the signals, so the handlers of another
    // Lifecycle stay untouched. Handlers go back first and the descriptor is withdrawn before it
    // is closed, or a late signal could write to a closed or reused descriptor.
    if (signalNotifier_) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGINT, &previousInt, nullptr);
        signalWriteFd.store(-1);
        signalNotifier_.reset();
        ::close(signalFds_[0]);
        ::close(signalFds_[1]);
    }
    if (window_) window_->removeEventFilter(this);
}

void Lifecycle::watch(QWindow* window) {
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(window_, nullptr, this, nullptr);
    }
    window_ = window;
    if (!window) return;
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &Lifecycle::windowVisibilityChanged);
    connect(window, &QWindow::activeChanged, this, [this] {
        if (window_) windowActiveChanged(window_->isActive());
    });
    // A window already on screen counts as focus.
    if (window->isVisible()) windowVisibilityChanged(window->visibility());
}

bool Lifecycle::catchTerminationSignals() {
    if (signalNotifier_) return true;
    if (signalWriteFd.load() >= 0) {
        Log::warning("Termination signals are caught elsewhere already");
        return false;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds_) != 0) {
        Log::warning(std::string("No socket pair for termination signals: ") + std::strerror(errno));
        return false;
    }
    // A signal burst must never block the handler.
    ::fcntl(signalFds_[0], F_SETFL, ::fcntl(signalFds_[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(signalFds_[1], F_SETFL, ::fcntl(signalFds_[1], F_GETFL) | O_NONBLOCK);
    signalNotifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(signalFds_[1]), QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &Lifecycle::onSignalSocket);
    // Published before the handlers are installed, so that the first signal already finds where to
    // write.
    signalWriteFd.store(signalFds_[0]);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    return true;
}

void Lifecycle::onSignalSocket() {
    char bytes[16];
    int signal = 0;
    // Drains the socket, so a burst ends in one quit: SIGINT then SIGTERM leaves bytes 2 and 15,
    // and 15 is logged. The non-blocking read ends the loop once nothing is left.
    ssize_t n;
    while ((n = ::read(signalFds_[1], bytes, sizeof bytes)) > 0) signal = bytes[n - 1];
    Log::info("Signal " + std::to_string(signal) + " received: the game saves and quits");
    quit();
}

void Lifecycle::quit() {
    if (quitting_) return;
    // Set before the callback, so that window events arriving while the game saves change nothing.
    quitting_ = true;
    if (onQuit) {
        // Set directly, so that onPause does not run on top of onQuit.
        state_ = State::Paused;
        guarded(onQuit, "Saving before the end");
    } else {
        pause();
    }
    QCoreApplication::exit(0);
}

void Lifecycle::windowVisibilityChanged(QWindow::Visibility visibility) {
    if (quitting_) return;
    // The window hidden to the tray is not a pause: the game plays on there.
    if (state_ == State::Background && visibility == QWindow::Hidden) return;
    switch (visibility) {
        case QWindow::Hidden:
        case QWindow::Minimized: pause(); break;
        case QWindow::Windowed:
        case QWindow::Maximized:
        case QWindow::FullScreen:
        case QWindow::AutomaticVisibility: focus(); break;
    }
}

void Lifecycle::windowActiveChanged(bool active) {
    // Losing the activation (another window in front) keeps the game running; only coming back
    // after a pause matters.
    if (active && !quitting_) focus();
}

void Lifecycle::applicationStateChanged(Qt::ApplicationState state) {
    if (quitting_) return;
    switch (state) {
        case Qt::ApplicationHidden:
            // Hiding the window to the tray may also report the application as hidden.
            if (state_ != State::Background) pause();
            break;
        case Qt::ApplicationSuspended: pause(); break;
        case Qt::ApplicationActive: focus(); break;
        case Qt::ApplicationInactive: break;
    }
}

bool Lifecycle::closeHidesToTray() const {
    // Calling an empty std::function throws, so both are tested first; with either unset, closing
    // quits.
    return backgroundPlay && trayAvailable && backgroundPlay() && trayAvailable();
}

bool Lifecycle::windowCloseRequested() {
    if (quitting_) return false;
    if (!closeHidesToTray()) {
        quit();
        return false;
    }
    Log::info("The window goes to the tray; the game plays on in the background");
    // Must come before hide(): the Hidden report that follows would pause the game if the state
    // were not Background yet.
    toTray();
    if (window_) window_->hide();
    return true;
}

void Lifecycle::restore() {
    if (quitting_ || !window_) return;
    if (window_->visibility() == QWindow::Minimized)
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->requestActivate();
    // Platforms that report no visibility change still come back.
    focus();
}

void Lifecycle::startInBackground() {
    if (quitting_) return;
    // Runs onFocus first, since the state is still Unknown; the tray or the pause then follows as
    // a second change.
    focus();
    if (closeHidesToTray())
        toTray();
    else
        pause();
}

bool Lifecycle::eventFilter(QObject* watched, QEvent* event) {
    // The order matters: windowCloseRequested() acts on the request, so it may run only for a
    // close of the watched window.
    if (watched == window_ && event->type() == QEvent::Close && windowCloseRequested()) {
        // The window stays (hidden): the close is refused.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}


void Lifecycle::pause() {
    if (state_ == State::Paused) return;
    // Changed before the callback: a nested call returns at once, and a callback that throws is
    // not repeated for the same state.
    state_ = State::Paused;
    guarded(onPause, "The pause");
}

void Lifecycle::toTray() {
    if (!onBackground) {
        pause();
        return;
    }
    if (state_ == State::Background) return;
    state_ = State::Background;
    guarded(onBackground, "Going to the tray");
}

void Lifecycle::focus() {
    if (state_ == State::Focused) return;
    state_ = State::Focused;
    guarded(onFocus, "The focus");
}

}  // namespace parlevo::app
