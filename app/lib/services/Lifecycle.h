#pragma once
// Turns the window's and the application's state into the game's pause, focus and life in the tray,
// and ends the program cleanly: quit() (Ctrl+Q, the tray's "Выйти"), SIGTERM and SIGINT let the game
// save (onQuit, else the pause) and then quit with exit status 0. Closing the window does the same,
// unless the game plays in the background: then, with a system tray to come back from, closing hides
// the window and the game plays on in the tray (onBackground), and restore() (the tray icon, a click
// on a notification) brings it back. Minimising stays a pause.
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace parlevo::app {

class Lifecycle final : public QObject {
    Q_OBJECT
public:
    explicit Lifecycle(QObject* parent = nullptr);
    ~Lifecycle() override;

    // Set by the host. Each is called once per change: pause when the game goes out of sight (not
    // again until it came back), focus when it comes back (not again until it went away).
    std::function<void()> onPause;
    std::function<void()> onFocus;
    // The window went to the tray and the game plays on; unset, that is a pause.
    std::function<void()> onBackground;
    // The program ends; unset, the game pauses first.
    std::function<void()> onQuit;
    // Whether the player lets the game play in the background; by default the store's switch.
    std::function<bool()> backgroundPlay;
    // Whether the desktop has a system tray; by default what Qt finds. Tests replace it.
    std::function<bool()> trayAvailable;

    // What closing the window does now: true hides it to the tray, false quits.
    bool closeHidesToTray() const;

    // Follows the window: minimised or hidden pauses, shown again or activated focuses, closed quits
    // (or goes to the tray, see closeHidesToTray).
    // Also follows the application state (hidden or suspended pauses, active focuses).
    void watch(QWindow* window);
    // Catches SIGTERM and SIGINT for this object until it is destroyed; one object at a time.
    // Returns false (and logs) when they cannot be caught.
    bool catchTerminationSignals();

    // Pauses unless paused, then leaves the event loop with status 0. Once only.
    Q_INVOKABLE void quit();
    // Shows the window again (also when minimised), raises and activates it: the focus.
    Q_INVOKABLE void restore();
    // The window was never shown (started hidden in the tray): the game catches up as on an opening,
    // then plays on in the tray (pauses where it does not play in the background).
    void startInBackground();

    bool paused() const { return state_ == State::Paused; }
    bool inTray() const { return state_ == State::Background; }
    bool quitting() const { return quitting_; }

    // What the window's and the application's signals feed; public so that platforms that do not
    // report a state (the offscreen one does not minimise) can be driven the same way.
    void windowVisibilityChanged(QWindow::Visibility visibility);
    void windowActiveChanged(bool active);
    void applicationStateChanged(Qt::ApplicationState state);
    // The window is asked to close. Returns true when it went to the tray instead.
    bool windowCloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State { Unknown, Focused, Paused, Background };
    void pause();
    void toTray();
    void focus();
    void onSignalSocket();

    State state_ = State::Unknown;
    bool quitting_ = false;
    QPointer<QWindow> window_;
    int signalFds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace parlevo::app
