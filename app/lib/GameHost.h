#pragma once
// The game as the window holds it: the platform services on the real clock, the screen models,
// the driver, and one Qt adapter per screen that the QML draws. To QML it is the singleton `Game`:
// which screen is in front, the adapters, and the few inputs no single screen owns (the back key,
// the swipe, the window's size). Everything here lives on the GUI thread.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QSize>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("models/AchievementsScreen.h")
Q_MOC_INCLUDE("models/ConversationScreen.h")
Q_MOC_INCLUDE("models/DialogRowsModel.h")
Q_MOC_INCLUDE("models/EndingScreen.h")
Q_MOC_INCLUDE("models/PanelBadge.h")
Q_MOC_INCLUDE("models/PictureViewer.h")
Q_MOC_INCLUDE("models/SettingsScreen.h")
Q_MOC_INCLUDE("models/StoryOverlay.h")
Q_MOC_INCLUDE("services/AlertQueue.h")

namespace parlevo::platform {
class Clock;
class Http;
class SimulatedNotifications;
}

namespace parlevo::app {

class AchievementsScreen;
class AlertQueue;
class ConversationScreen;
class DBusNotifications;
class DialogRowsModel;
class EndingScreen;
class PanelBadge;
class PictureViewer;
class SettingsScreen;
class StoryOverlay;
class Theme;

struct HostOptions {
    std::filesystem::path assets;
    // Empty: the default data folder.
    std::filesystem::path data;
    // JSON lines of what happens on stdout.
    bool events = false;
    // The window's size in device-independent pixels.
    QSize size{432, 768};
    // The developer jump is offered.
    bool developer = false;
    // Tests: the game runs on a simulated clock from this moment and moves only by advance().
    std::optional<int64_t> simulatedStartTicks;
    // Tests: the statistics server the game talks to; unset, a simulated run is offline.
    std::function<std::unique_ptr<platform::Http>()> server;
    // Tests: desktop notifications on a bus of the test's own, on the game's clock; unset, a
    // simulated run only records them.
    std::function<std::unique_ptr<DBusNotifications>(const platform::Clock&)> notifications;
};

class GameHost : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Game)
    QML_SINGLETON
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // The open conversation's dialog; below 0 on the other screens.
    Q_PROPERTY(int currentDialog READ currentDialog NOTIFY screenChanged)
    Q_PROPERTY(parlevo::app::DialogRowsModel* list READ list CONSTANT)
    Q_PROPERTY(parlevo::app::ConversationScreen* conversation READ conversation CONSTANT)
    Q_PROPERTY(parlevo::app::SettingsScreen* settings READ settings CONSTANT)
    Q_PROPERTY(parlevo::app::AchievementsScreen* achievements READ achievements CONSTANT)
    Q_PROPERTY(parlevo::app::PictureViewer* viewer READ viewer CONSTANT)
    Q_PROPERTY(parlevo::app::StoryOverlay* overlay READ overlay CONSTANT)
    Q_PROPERTY(parlevo::app::PanelBadge* badge READ badge CONSTANT)
    Q_PROPERTY(parlevo::app::AlertQueue* alerts READ alerts CONSTANT)
    Q_PROPERTY(parlevo::app::EndingScreen* ending READ ending CONSTANT)
    // The window's first frame has gone to the renderer: what it does not draw can be made now.
    Q_PROPERTY(bool windowDrawn READ windowDrawn NOTIFY windowDrawnChanged)
public:
    // The screen in front.
    enum Screen { List, Conversation, Settings, Achievements };
    Q_ENUM(Screen)

    explicit GameHost(const HostOptions& options, QObject* parent = nullptr);
    ~GameHost() override;

    // The host an engine was given (exposeTo), for QML's singletons.
    static GameHost* create(QQmlEngine* engine, QJSEngine* js);
    static GameHost* of(const QQmlEngine* engine);

    // Loads the story and the saved game; throws with a message naming the file at fault.
    void start();

    Screen screen() const;
    int currentDialog() const;
    DialogRowsModel* list() const;
    ConversationScreen* conversation() const;
    SettingsScreen* settings() const;
    AchievementsScreen* achievements() const;
    PictureViewer* viewer() const;
    StoryOverlay* overlay() const;
    PanelBadge* badge() const;
    AlertQueue* alerts() const;
    EndingScreen* ending() const;
    Theme& theme() const;
    bool windowDrawn() const { return windowDrawn_; }

    // The file behind a resource name, for pictures; empty when there is none.
    Q_INVOKABLE QString resourceUrl(const QString& name) const;
    // An icon multiplied by a tint of the colour tables.
    Q_INVOKABLE QString tinted(const QString& name, const QColor& tint) const;
    // The first touch anywhere on the window, in physical pixels: a drag to the right goes back.
    Q_INVOKABLE void touchBegan(double x, double y);
    Q_INVOKABLE void touchEnded(double x, double y);
    // The back key or a swipe: one step back (an open picture viewer closes first).
    Q_INVOKABLE void stepBack();
    // The window's content size in physical pixels.
    Q_INVOKABLE void setScreenSize(int width, int height);
    // Ctrl+Q: saves and quits through onQuitRequested, else ends the event loop.
    Q_INVOKABLE void requestQuit();

    // Gives an engine the game's QML singletons and the tinted icons.
    void exposeTo(QQmlEngine& engine);
    // Where the window's alerts (vibration) go, and whose first frame windowDrawn waits for.
    void setWindow(QWindow* window);
    // Something from outside changed: a frame soon.
    void wake();
    // Puts the templates of the store's colour mode in place and redraws the list with them.
    void applyMode();
    // Tests on the simulated clock: moves both clocks, frame by frame where something is due.
    void advance(double seconds);
    // Tests on the simulated clock: the notifications the game asked for.
    const platform::SimulatedNotifications& recordedNotifications() const;
    // The desktop's notifications (none on the simulated clock): a click on one brings the window back.
    DBusNotifications* desktopNotifications() const;
    // The window went to the background / came back.
    void pause();
    void focus();
    // The window went to the tray: the game plays on. The program ends: the game saves.
    void background();
    void quit();
    // What Ctrl+Q does (the lifecycle's save and quit).
    std::function<void()> onQuitRequested;

signals:
    void screenChanged();
    void windowDrawnChanged();

private:
    struct Impl;
    // After every input: the events printer looks, and the frame loop looks again soon.
    void afterInput();
    std::unique_ptr<Impl> d;
    bool simulated_ = false;
    bool windowDrawn_ = false;
};

}  // namespace parlevo::app
