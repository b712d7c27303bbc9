/*
 * Builds the platform services, the game on top of them and one adapter per screen, and joins
 * these to the QML engine, the window and the calls of the program's lifecycle. The services are
 * either the desktop's or recorders on a simulated clock, and the game reaches them through the
 * same Platform struct. A host is constructed, then started, then exposed to an engine and given
 * its window. Input and lifecycle calls go to the game's parts, and most are followed by
 * afterInput(), which lets the observer look at the result and wakes the frame loop. The current
 * dialog and the colour mode live in CsGlobals, outside the host.
 */
#include "GameHost.h"

#include <QCoreApplication>
#include <QHash>
#include <QJSEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <map>

#include <iostream>

#include "events/EventLines.h"
#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/ButtonOnPanelListOfDialogs.h"
#include "chat/ImageFullScreen.h"
#include "chat/InitListOfDialog.h"
#include "chat/NavigationController.h"
#include "chat/PictureViewers.h"
#include "chat/playAudioMessage.h"
#include "chat/opacityChange.h"
#include "chat/templateName.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "models/AchievementsScreen.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/EndingScreen.h"
#include "models/PanelBadge.h"
#include "models/PictureViewer.h"
#include "models/Presentation.h"
#include "models/SettingsScreen.h"
#include "models/StoryOverlay.h"
#include "models/TintedImages.h"
#include "settings/LayoutMetrics.h"
#include "theme/Theme.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Http.h"
#include "platform/Platform.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Simulated.h"
#include "services/AlertQueue.h"
#include "services/Autostart.h"
#include "services/DBusNotifications.h"
#include "services/FrameHost.h"
#include "services/QtAudio.h"
#include "services/QtBrowser.h"
#include "services/QtVibration.h"
#include "scene/Canvas.h"
#include "settings/WorkWithSettings.h"
#include "statistic/WebTextFileChecker.h"
#include "statistic/WorkWithAchievements.h"

// The QML module's types and files come with its static plugin.
Q_IMPORT_QML_PLUGIN(ParlevoPlugin)

namespace parlevo::app {

using driver::CsGlobals;

namespace {
// The statistics server over HTTP; none in tests on the simulated clock, where every request fails.
std::unique_ptr<platform::Http> network(const HostOptions& o, cli::Printer* printer) {
    std::unique_ptr<platform::Http> http;
    // A server factory in the options comes first, even on the simulated clock, so a test can
    // supply answers where requests would otherwise fail.
    if (o.server)
        http = o.server();
    else if (o.simulatedStartTicks)
        http = std::make_unique<platform::OfflineHttp>();
    else
        http = std::make_unique<platform::CurlHttp>();
    // The logging wrapper takes over whichever client was chosen, so offline and substituted
    // requests are printed as well.
    if (printer) http = std::make_unique<cli::LoggingHttp>(std::move(http), *printer);
    return http;
}
}  // namespace

// Members are built in the order they are declared, and the initialisers depend on it: the printer
// refers to a clock, http to the printer, the frame loop to the scheduler and http, and services
// points at them. Moving a declaration up or down can hand out a reference to something not built
// yet, or leave one behind when members are destroyed in reverse.
struct GameHost::Impl {
    // Both clocks exist in every run, so the simulated one needs a start value even on the
    // desktop, where it gets 0 ticks and services points at the system clock instead.
    explicit Impl(const HostOptions& o)
        : simulated(o.simulatedStartTicks.has_value()),
          simulatedClock(platform::DateTime::fromTicks(o.simulatedStartTicks.value_or(0))),
          resources(o.assets),
          device(o.data),
          printer(o.events ? std::make_unique<cli::Printer>(std::cout, o.simulatedStartTicks
                                                                         ? static_cast<const platform::Clock&>(simulatedClock)
                                                                         : clock)
                           : nullptr),
          http(network(o, printer.get())),
          frameLoop(scheduler, http.get()),
          recordedNotifications(simulatedClock),
          recordedAudio(resources),
          simulatedTime(simulatedClock, frameLoop),
          services{simulated ? static_cast<platform::Clock*>(&simulatedClock) : &clock,
                   &random, &resources, &device, &scheduler, &frameLoop, http.get()} {
        if (simulated) {
            // Tests: the phone's services only record what they are asked.
            services.notifications = &recordedNotifications;
            // A test may want the real notification class on the simulated clock. It then replaces
            // the recorder, and recordedNotifications is no longer what the game talks to.
            if (o.notifications) {
                notifications = o.notifications(simulatedClock);
                services.notifications = notifications.get();
            }
            services.alerts = &recordedAlerts;
            services.audio = &recordedAudio;
            services.vibration = &recordedVibration;
            services.browser = &recordedBrowser;
            // Recorded sound has no device to play it, so the frames move it forward by their
            // delta; the second function tells whether a sound is still playing.
            frameLoop.addFrameCallback([this](double delta) { recordedAudio.player.advance(delta); },
                                       [this] { return recordedAudio.player.isPlaying(); });
        } else {
            notifications = std::make_unique<DBusNotifications>(
                clock, QString::fromStdString((o.assets / "app_icon_large.png").string()));
            audio = std::make_unique<QtAudio>(resources);
            services.notifications = notifications.get();
            services.alerts = &alerts;
            services.audio = audio.get();
            services.vibration = &vibration;
            services.browser = &browser;
            // This is made for the desktop alone. In a simulated run frames stays null and time
            // moves through advance().
            frames = std::make_unique<FrameHost>(frameLoop, clock);
        }
        // The scope is opened last, when the pointers in services have been filled in for either
        // kind of run.
        scope = std::make_unique<platform::ScopedPlatform>(services);
    }

    bool simulated;
    platform::SystemClock clock;
    platform::SimulatedClock simulatedClock;
    platform::SystemRandom random;
    platform::FolderResources resources;
    platform::DesktopDevice device;
    platform::Scheduler scheduler;
    // What happens, as JSON lines on stdout (--events).
    std::unique_ptr<cli::Printer> printer;
    std::unique_ptr<platform::Http> http;
    platform::FrameLoop frameLoop;
    // The desktop's services.
    std::unique_ptr<DBusNotifications> notifications;
    // Null in a simulated run, like frames; start() returns before it uses either of them.
    std::unique_ptr<QtAudio> audio;
    AlertQueue alerts;
    QtVibration vibration{nullptr};
    QtBrowser browser;
    std::unique_ptr<FrameHost> frames;
    // Declared ahead of the game and the listenings because their callbacks write to it.
    Theme theme;
    // The recorders of a test run.
    platform::SimulatedNotifications recordedNotifications;
    platform::SimulatedAlerts recordedAlerts;
    platform::SimulatedAudio recordedAudio;
    platform::SimulatedVibration recordedVibration;
    platform::SimulatedBrowser recordedBrowser;
    platform::SimulatedTime simulatedTime;
    // Holds plain pointers to the members above, so this Impl must stay at one address; the host
    // keeps it behind a unique_ptr.
    platform::Platform services;
    // Declared after services and before the game, so on destruction the game is gone before the
    // scope ends, and the scope ends while services still exists.
    std::unique_ptr<platform::ScopedPlatform> scope;

    // The game itself, built by start().
    struct Game {
        Game(platform::Platform& p, platform::Http& http, cli::Printer* printer, bool developer)
            : canvas(p),
              bubbles(canvas),
              dialogue(canvas, bubbles),
              list(canvas),
              viewers(canvas),
              navigation(canvas),
              panel(canvas),
              settings(canvas, developer),
              checker(http, statistic::WebTextFileChecker::defaultBaseURL()),
              reporter(printer ? std::make_unique<cli::ReportingServer>(checker, *printer) : nullptr),
              driver(canvas) {
            // With a printer the exchange goes through the reporter, which is built around the
            // checker; otherwise the checker is used directly. The cast gives both branches of the
            // conditional one type.
            canvas.server = reporter ? static_cast<scene::ServerExchange*>(reporter.get()) : &checker;
        }
        // The reporter and the checker are destroyed before the canvas, which is declared first
        // and goes last. Clearing the pointer here keeps the canvas from holding the address of a
        // destroyed server meanwhile.
        ~Game() { canvas.server = nullptr; }
        // First, because the parts below are constructed with a reference to it.
        scene::Canvas canvas;
        chat::InitDialogue bubbles;
        chat::Controller_Dialog dialogue;
        chat::InitListOfDialog list;
        chat::PictureViewers viewers;
        chat::NavigationController navigation;
        chat::ButtonOnPanelListOfDialogs panel;
        settings::WorkWithSettings settings;
        statistic::WebTextFileChecker checker;
        std::unique_ptr<cli::ReportingServer> reporter;
        driver::mainComposition driver;
        statistic::WorkWithAchievements achievements{canvas};
    };
    std::unique_ptr<Game> game;
    std::unique_ptr<cli::Observer> observer;
    // One adapter per screen; they go before the game they listen to.
    std::unique_ptr<DialogRowsModel> list;
    std::unique_ptr<ConversationScreen> conversation;
    std::unique_ptr<SettingsScreen> settings;
    std::unique_ptr<AchievementsScreen> achievements;
    std::unique_ptr<PictureViewer> viewer;
    std::unique_ptr<StoryOverlay> overlay;
    std::unique_ptr<PanelBadge> badge;
    std::unique_ptr<EndingScreen> ending;
    // A copy of what screenOf() makes of the current dialog, renewed by the listener before
    // screenChanged is emitted.
    GameHost::Screen screen = GameHost::List;
    platform::Changed::Listening screenListening;
    platform::Changed::Listening markerListening;
    platform::Changed::Listening starListening;
};

namespace {
// The engines the hosts were given, for the QML singletons.
QHash<const QQmlEngine*, GameHost*>& engines() {
    // The key is the engine's address. An entry leaves when the engine is destroyed or when its
    // host is, whichever comes first, so a lookup does not return a host that is gone.
    static QHash<const QQmlEngine*, GameHost*> all;
    return all;
}

// Values from 0 up are dialogs, -2 and -3 have screens of their own, and whatever remains is the
// list. So 4 gives Conversation, -3 gives Achievements, and both -1 and -7 give List.
GameHost::Screen screenOf(int32_t current) {
    if (current >= 0) return GameHost::Conversation;
    if (current == -2) return GameHost::Settings;
    if (current == -3) return GameHost::Achievements;
    return GameHost::List;
}
}  // namespace

GameHost::GameHost(const HostOptions& options, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(options)), simulated_(options.simulatedStartTicks.has_value()) {
    // These globals outlive a host, so they are reset before the new game is built and before the
    // listeners below are attached to them.
    CsGlobals::resetAllCsGlobals();
    d->game = std::make_unique<Impl::Game>(d->services, *d->http, d->printer.get(), options.developer);
    if (d->printer) d->observer = std::make_unique<cli::Observer>(*d->printer);
    auto& g = *d->game;
    g.driver.isMobilePlatform = false;
    // An answer from a notification leaves work for the queue task.
    if (d->notifications) connect(d->notifications.get(), &DBusNotifications::answered, this, &GameHost::afterInput);
    // The adapters get this as a plain callback, so they can report input without knowing the
    // host.
    const auto afterInput = [this] { this->afterInput(); };
    // A tap on an answer and an answer given on a notification are told alike.
    const auto printAnswer = [this](int32_t dialog, const std::string& text, int32_t state) {
        // Without --events there is no printer, and the answer still takes its normal course in
        // the game.
        if (!d->printer) return;
        cli::Event e = d->printer->make("answer");
        d->printer->print(e.num("dialog", dialog).str("text", text).num("state", state));
    };
    d->list = std::make_unique<DialogRowsModel>(g.list, g.panel, g.settings, afterInput, nullptr);
    d->conversation = std::make_unique<ConversationScreen>(
        g.dialogue, g.bubbles, g.viewers,
        [printAnswer](const chat::AnswerButton& button, std::optional<int32_t> state) {
            // An empty state means there is no result to tell, so no event is printed for that
            // tap.
            if (state) printAnswer(button.dialog, button.text, *state);
        },
        afterInput, nullptr);
    g.driver.answeredFromNotification = printAnswer;
    d->achievements = std::make_unique<AchievementsScreen>(g.achievements, afterInput, nullptr);
    d->viewer = std::make_unique<PictureViewer>(g.viewers, afterInput, nullptr);
    d->overlay = std::make_unique<StoryOverlay>(g.bubbles.overlay, nullptr);
    d->badge = std::make_unique<PanelBadge>(g.driver, nullptr);
    d->ending = std::make_unique<EndingScreen>(g.list, g.driver, afterInput, nullptr);
    // The settings screen: a mode or font change recolours and resizes every screen; leaving it by
    // the back key or a swipe goes through the screen itself.
    d->settings = std::make_unique<SettingsScreen>(g.settings, nullptr);
    d->settings->afterInput = afterInput;
    g.settings.onAppearanceChanged = [this] { applyMode(); };
    g.navigation.closeSettings = [this] { d->game->settings.closeSettings(); };
    // "Запускать при входе" writes or removes the autostart entry (where the program installed one).
    g.settings.onStartAtLoginChanged = [](bool on) { setStartAtLogin(on); };
    // The listener below hears later changes only, so the value that already stands is read here
    // once.
    d->screen = screenOf(CsGlobals::currentDialog);
    d->screenListening = CsGlobals::currentDialog.changed.listen([this] {
        if (d->printer) {
            cli::Event e = d->printer->make("screen");
            d->printer->print(e.num("current", CsGlobals::currentDialog.get()));
        }
        // Stored before the signal goes out: a slot that calls screen() must already get the new
        // one.
        d->screen = screenOf(CsGlobals::currentDialog);
        emit screenChanged();
    });
    // New achievements turn the unread badge gold: the theme hears it with the markers.
    const auto achievementsSeen = [this] { d->theme.setNewAchievements(d->game->driver.isNewAchievements()); };
    // The theme holds a copy of the flag, so the driver is asked again whenever the marker or the
    // star changes.
    d->markerListening = g.driver.panelMarker.changed.listen(achievementsSeen);
    d->starListening = g.driver.starOpacity.changed.listen(achievementsSeen);
    // Comes last because it writes sizes into the game's parts and works the metrics out again,
    // and so needs the game, the device and the theme in place.
    setScreenSize(options.size.width(), options.size.height());
}

GameHost::~GameHost() {
    // One host may be registered for several engines, so the loop goes through the whole table.
    // erase() returns the next entry, which is why the iterator is advanced only when nothing was
    // erased.
    for (auto it = engines().begin(); it != engines().end();) it = it.value() == this ? engines().erase(it) : std::next(it);
    // The listenings stop before anything is torn down, since their callbacks use the game, the
    // printer and the theme. The adapters follow, as they were built on references to the game's
    // parts, and the game goes last.
    d->screenListening.stop();
    d->markerListening.stop();
    d->starListening.stop();
    d->list.reset();
    d->conversation.reset();
    d->settings.reset();
    d->achievements.reset();
    d->viewer.reset();
    d->overlay.reset();
    d->badge.reset();
    d->ending.reset();
    d->game.reset();
}

GameHost* GameHost::of(const QQmlEngine* engine) { return engines().value(engine, nullptr); }

GameHost* GameHost::create(QQmlEngine* engine, QJSEngine*) {
    GameHost* host = of(engine);
    // An object that a QML singleton factory returns would otherwise belong to the engine, which
    // would delete a host it does not own. The result is null for an engine that was not passed to
    // exposeTo(), so that call must come before the QML is loaded.
    if (host) QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

// Runs once after construction. The driver goes first because the mode, the lists and the
// achievement flag read below depend on what it loads.
void GameHost::start() {
    d->game->driver.start();
    // The colour mode came with the saved game; the metrics follow this window, not the stored ones.
    CsGlobals::InitializePlatform();
    applyMode();
    d->theme.setNewAchievements(d->game->driver.isNewAchievements());
    // No window or Lifecycle is needed in a simulated run, so the first focus is given here. The
    // return also keeps the run away from frames and audio, which are null in it.
    if (simulated_) {
        focus();
        return;
    }
    // The first focus of the window starts the story's tasks (Lifecycle calls focus()).
    if (d->observer)
        connect(d->frames.get(), &FrameHost::frameDone, this, [this] { d->observer->check(&d->game->canvas, &d->game->driver); });
    // A voice message that starts or stops outside any input must also get the frame loop to look
    // again.
    connect(&d->audio->player(), &QtVoicePlayer::changed, d->frames.get(), &FrameHost::wake);
    d->frames->start();
    // After frames->start(), so that the wake reaches a loop that is already running.
    afterInput();
}

AlertQueue* GameHost::alerts() const { return &d->alerts; }
EndingScreen* GameHost::ending() const { return d->ending.get(); }

Theme& GameHost::theme() const { return d->theme; }

void GameHost::exposeTo(QQmlEngine& engine) {
    // Must happen before engine.load(): the QML singletons find their host through this table.
    engines().insert(&engine, this);
    // By the time destroyed is emitted the engine is partly taken apart, so its address serves as
    // a key and is not followed. With the host as context, the connection ends if the host goes
    // first.
    connect(&engine, &QObject::destroyed, this, [e = &engine] { engines().remove(e); });
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider(QStringLiteral("tinted"), new TintedImages);
}

void GameHost::setWindow(QWindow* window) {
    d->vibration.setWindow(window);
    d->theme.followWindow(window);
    // Queued: with a render thread this runs while the thread draws the first frame, on the GUI
    // thread it runs after that frame, never inside its synchronisation.
    if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && !windowDrawn_)
        connect(
            quick, &QQuickWindow::afterSynchronizing, this,
            [this] {
                // Two calls of setWindow() before the first frame would leave two connections; the
                // flag lets the signal out once.
                if (windowDrawn_) return;
                windowDrawn_ = true;
                emit windowDrawnChanged();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QString GameHost::tinted(const QString& name, const QColor& tint) const { return TintedImages::address(name, tint); }

void GameHost::wake() {
    // There is no frame host in a simulated run, where this does nothing.
    if (d->frames) d->frames->wake();
}

// Follows whatever may have changed the game. The observer looks first, so that its events
// describe the state the input left and not one a later frame has moved on.
void GameHost::afterInput() {
    if (d->observer) d->observer->check(&d->game->canvas, &d->game->driver);
    // Input may have started something that moves: the loop looks again soon.
    wake();
}

GameHost::Screen GameHost::screen() const { return d->screen; }
int GameHost::currentDialog() const { return CsGlobals::currentDialog; }
DialogRowsModel* GameHost::list() const { return d->list.get(); }
ConversationScreen* GameHost::conversation() const { return d->conversation.get(); }
SettingsScreen* GameHost::settings() const { return d->settings.get(); }
AchievementsScreen* GameHost::achievements() const { return d->achievements.get(); }
PictureViewer* GameHost::viewer() const { return d->viewer.get(); }
StoryOverlay* GameHost::overlay() const { return d->overlay.get(); }
PanelBadge* GameHost::badge() const { return d->badge.get(); }

QString GameHost::resourceUrl(const QString& name) const { return app::resourceUrl(name.toStdString()); }

void GameHost::touchBegan(double x, double y) { d->game->navigation.touchBegan(static_cast<float>(x), static_cast<float>(y)); }

// Lifting the finger is where a gesture can take effect, so this call, unlike touchBegan(), is
// followed by afterInput().
void GameHost::touchEnded(double x, double y) {
    d->game->navigation.touchEnded(static_cast<float>(x), static_cast<float>(y));
    afterInput();
}

// In a simulated run the game's alerts go to recordedAlerts and not to the queue asked here.
void GameHost::stepBack() {
    // The back key closes what is in front only: an alert over everything, then an open picture
    // viewer, then the screen.
    if (d->alerts.isOpen())
        d->alerts.dismiss();
    else if (d->game->viewers.top())
        d->viewer->close();
    else
        d->game->navigation.backKey();
    afterInput();
}

void GameHost::setScreenSize(int width, int height) {
    // An empty size leaves the earlier one in force, so no layout is worked out from zero.
    if (width <= 0 || height <= 0) return;
    auto& g = *d->game;
    // In a wide window the list has its own pane and the bubbles their reading column; the QML
    // lays them out in the same widths (Theme's panes).
    const settings::PaneLayout panes = settings::paneLayout(width, height, d->theme.devicePixelRatio());
    // The list gets its pane's width, while bubbles and dialogue share the reading width and so
    // break their lines alike.
    g.list.screenWidth = panes.listWidth;
    g.bubbles.screenWidth = g.dialogue.screenWidth = panes.readingWidth;
    g.list.screenHeight = g.bubbles.screenHeight = g.dialogue.screenHeight = height;
    // The layout metrics follow the window, as they follow the screen on a phone.
    platform::Device::Screen screen = d->device.screen();
    // The device's screen is read, changed in two fields and written back, which keeps its other
    // values. InitializePlatform() has to come after setScreen(), or the metrics would be taken
    // from the previous size.
    screen.width = panes.readingWidth;
    screen.height = panes.metricsHeight;
    d->device.setScreen(screen);
    CsGlobals::InitializePlatform();
    // Pictures and the swipe navigation use the full window, not one pane of it.
    g.viewers.screenWidth = width;
    g.viewers.screenHeight = height;
    g.navigation.setScreenWidth(width);
    // Rows already built were laid out for the old width. The list is rebuilt here if it is the
    // current screen and has rows; an empty one is left alone, so a resize does not fill it early.
    if (CsGlobals::currentDialog == -1 && !g.list.rows.empty()) g.list.loadList();
}

// The theme and the templates are switched before anything is loaded, because the rows and bubbles
// are made from the templates in use. Loading first would show them in the old mode until the next
// change.
void GameHost::applyMode() {
    auto& g = *d->game;
    d->theme.followStore();
    g.bubbles.useTemplates(CsGlobals::mode);
    g.dialogue.useTemplates(CsGlobals::mode);
    g.list.useTemplates(CsGlobals::mode);
    g.list.loadList();
    // A conversation in front is drawn again in the new mode and size.
    if (CsGlobals::currentDialog >= 0) g.dialogue.load(CsGlobals::currentDialog);
    afterInput();
}

// The observer looks once, after the whole stretch has passed. A test that needs the state in
// between must advance in smaller steps.
void GameHost::advance(double seconds) {
    d->simulatedTime.advance(seconds);
    if (d->observer) d->observer->check(&d->game->canvas, &d->game->driver);
}

// The program points the callback at Lifecycle::quit, which saves before leaving. Without one, the
// event loop is ended directly and the driver's onQuit() is not called from here.
void GameHost::requestQuit() {
    if (onQuitRequested)
        onQuitRequested();
    else
        QCoreApplication::quit();
}

// Stays empty of the game's notifications on the desktop, or when the options supplied another
// service.
const platform::SimulatedNotifications& GameHost::recordedNotifications() const { return d->recordedNotifications; }

// Null in a simulated run without a notification factory, so callers must test it.
DBusNotifications* GameHost::desktopNotifications() const { return d->notifications.get(); }

void GameHost::pause() {
    // The driver pauses first, so the schedule printed below is the one it leaves behind.
    d->game->driver.onPause(true);
    if (!d->printer) return;
    for (const auto& entry : d->game->driver.schedule) {
        cli::Event e = d->printer->make("notification");
        e.str("text", entry.Text).str("fire", entry.FireTime.toIso());
        // Entries are printed even when the player has notifications switched off; "sent" carries
        // that switch, so false marks an entry that was planned but is not delivered.
        d->printer->print(e.flag("sent", CsGlobals::pushNotification));
    }
}

// Called by the Lifecycle on the desktop and by start() in a simulated run. afterInput() then
// wakes the frame loop for whatever the focus set going.
void GameHost::focus() {
    d->game->driver.onFocus(true);
    afterInput();
}

void GameHost::background() {
    d->game->driver.onBackground();
    afterInput();
}

// Lets the driver finish its work and leaves ending the event loop to the caller.
void GameHost::quit() { d->game->driver.onQuit(); }

}  // namespace parlevo::app
