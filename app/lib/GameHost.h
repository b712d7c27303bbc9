#pragma once
// The game as the window holds it: the platform services on the real clock, the screen models,
// the driver, and the Qt adapters the QML draws. Everything here lives on the GUI thread.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace parlevo::platform {
class Clock;
class Http;
class SimulatedNotifications;
}

namespace parlevo::app {

class DBusNotifications;
class DialogRowsModel;
class DBusNotifications;
class Theme;
class BubblesModel;
class AnswersModel;
class SettingsScreen;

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

class GameHost final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentDialog READ currentDialog NOTIFY screenChanged)
    Q_PROPERTY(QString partnerName READ partnerName NOTIFY headerChanged)
    Q_PROPERTY(QString partnerAvatar READ partnerAvatar NOTIFY headerChanged)
    Q_PROPERTY(QString status READ status NOTIFY headerChanged)
    Q_PROPERTY(bool groupChat READ groupChat NOTIFY screenChanged)
    Q_PROPERTY(bool badgeShown READ badgeShown NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY badgeChanged)
    Q_PROPERTY(double starOpacity READ starOpacity NOTIFY badgeChanged)
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY overlayChanged)
    Q_PROPERTY(QString overlayPicture READ overlayPicture NOTIFY overlayChanged)
    Q_PROPERTY(double overlayOpacity READ overlayOpacity NOTIFY overlayChanged)
    Q_PROPERTY(double overlayScale READ overlayScale NOTIFY overlayChanged)
    Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool viewerOpen READ viewerOpen NOTIFY viewerChanged)
    Q_PROPERTY(QVariantMap viewer READ viewer NOTIFY viewerChanged)
    Q_PROPERTY(int voiceTick READ voiceTick NOTIFY voiceChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QObject* bubbles READ bubbles CONSTANT)
    Q_PROPERTY(QObject* answers READ answers CONSTANT)
public:
    explicit GameHost(const HostOptions& options, QObject* parent = nullptr);
    ~GameHost() override;

    // Loads the story and the saved game; throws with a message naming the file at fault.
    void start();

    int currentDialog() const;
    int mode() const;
    QString partnerName() const;
    QString partnerAvatar() const;
    QString status() const;
    bool groupChat() const;
    bool badgeShown() const;
    QString badgeText() const;
    QString badgeIcon() const;
    double starOpacity() const;
    bool overlayShown() const;
    QString overlayPicture() const;
    double overlayOpacity() const;
    double overlayScale() const;
    bool viewerOpen() const;
    // The picture viewer on top: picture, sizes, centre and scale (physical pixels), panel, strip.
    QVariantMap viewer() const;
    int voiceTick() const { return voiceTick_; }
    QObject* rows() const;
    QObject* bubbles() const;
    QObject* answers() const;
    // The settings screen's adapter (QML: settingsScreen).
    SettingsScreen* settingsScreen() const;

    // The file behind a resource name, for pictures; empty when there is none.
    Q_INVOKABLE QString resourceUrl(const QString& name) const;
    // An icon multiplied by a tint of the colour tables.
    Q_INVOKABLE QString tinted(const QString& name, const QColor& tint) const;
    // The play control of the voice bubble at that position: icon, fill and time left.
    // `tick` is voiceTick, so that QML asks again when it moves.
    Q_INVOKABLE QVariantMap voiceState(const QString& clip, double seconds, int tick);
    Q_INVOKABLE void tapVoice(const QString& clip, double seconds);
    // Touches on the picture viewer on top, in physical pixels.
    Q_INVOKABLE void viewerTouchBegan(double x, double y, int taps);
    Q_INVOKABLE void viewerTouchMoved(double x, double y);
    Q_INVOKABLE void viewerTouchEnded(double x, double y);
    Q_INVOKABLE void closeViewer();
    // The first touch anywhere on the window, in physical pixels: a drag to the right goes back.
    Q_INVOKABLE void touchBegan(double x, double y);
    Q_INVOKABLE void touchEnded(double x, double y);

    // Taps, drags and keys, as the QML forwards them.
    Q_INVOKABLE void openRow(int origin);
    Q_INVOKABLE void answer(int index);
    Q_INVOKABLE void back();
    Q_INVOKABLE void tapBubble(int index);
    Q_INVOKABLE void tapReadMore(int index);
    Q_INVOKABLE void tapAvatar(int index);
    Q_INVOKABLE void openPartnerPhoto();
    // The history view moved: y is 1 at the top, 0 at the bottom, beyond while pulled past the ends.
    Q_INVOKABLE void historyScrolled(double y, double contentHeight);
    Q_INVOKABLE void historyReleased();
    // Page Up: older messages.
    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openAchievements();
    // The back key or a swipe: one step back.
    Q_INVOKABLE void stepBack();
    // The window's content size in physical pixels.
    Q_INVOKABLE void setScreenSize(int width, int height);
    // The alert dialogs for QML.
    QObject* alerts();
    Theme& theme();
    // Gives an engine what the QML needs: the game, its theme and alerts, the tinted icons.
    void exposeTo(QQmlEngine& engine);
    // Where the window's alerts (vibration) go.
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

signals:
    void screenChanged();
    void headerChanged();
    void badgeChanged();
    void overlayChanged();
    void modeChanged();
    void viewerChanged();
    void voiceChanged();

private:
    struct Impl;
    // Brings the QML's properties up to date with the models (after every frame).
    void sync();
    void afterInput();
    std::unique_ptr<Impl> d;
    bool simulated_ = false;
    int voiceTick_ = 0;
};

}  // namespace parlevo::app
