#include "GameHost.h"

#include <QDateTime>
#include <QQmlContext>
#include <QTimer>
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
#include "models/AnswersModel.h"
#include "models/BubblesModel.h"
#include "models/DialogRowsModel.h"
#include "models/Presentation.h"
#include "models/SettingsScreen.h"
#include "models/TintedImages.h"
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
#include "models/AchievementsScreen.h"

namespace parlevo::app {

using driver::CsGlobals;

namespace {
// The statistics server over HTTP; none in tests on the simulated clock, where every request fails.
std::unique_ptr<platform::Http> network(const HostOptions& o, cli::Printer* printer) {
    std::unique_ptr<platform::Http> http;
    if (o.server)
        http = o.server();
    else if (o.simulatedStartTicks)
        http = std::make_unique<platform::OfflineHttp>();
    else
        http = std::make_unique<platform::CurlHttp>();
    if (printer) http = std::make_unique<cli::LoggingHttp>(std::move(http), *printer);
    return http;
}
}  // namespace

struct GameHost::Impl {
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
            if (o.notifications) {
                notifications = o.notifications(simulatedClock);
                services.notifications = notifications.get();
            }
            services.alerts = &recordedAlerts;
            services.audio = &recordedAudio;
            services.vibration = &recordedVibration;
            services.browser = &recordedBrowser;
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
            frames = std::make_unique<FrameHost>(frameLoop, clock);
        }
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
    std::unique_ptr<QtAudio> audio;
    AlertQueue alerts;
    QtVibration vibration{nullptr};
    QtBrowser browser;
    std::unique_ptr<FrameHost> frames;
    Theme theme;
    // The recorders of a test run.
    platform::SimulatedNotifications recordedNotifications;
    platform::SimulatedAlerts recordedAlerts;
    platform::SimulatedAudio recordedAudio;
    platform::SimulatedVibration recordedVibration;
    platform::SimulatedBrowser recordedBrowser;
    platform::SimulatedTime simulatedTime;
    platform::Platform services;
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
            canvas.server = reporter ? static_cast<scene::ServerExchange*>(reporter.get()) : &checker;
        }
        ~Game() { canvas.server = nullptr; }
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
        // The play controls of the voice bubbles shown, by clip.
        std::map<std::string, std::unique_ptr<chat::playAudioMessage>> voices;
        driver::mainComposition driver;
        statistic::WorkWithAchievements achievements{canvas};
    };
    std::unique_ptr<Game> game;
    std::unique_ptr<cli::Observer> observer;
    DialogRowsModel* rows = nullptr;
    BubblesModel* bubbleRows = nullptr;
    AnswersModel* answerRows = nullptr;
    AchievementsScreen* achievementsScreen = nullptr;
    SettingsScreen* settingsScreen = nullptr;

    // What the QML last heard, to announce only changes.
    uint64_t dialogueRevision = ~0ull;
    uint64_t overlayRevision = ~0ull;
    uint64_t viewersRevision = ~0ull;
    uint64_t voicesRevision = 0;
    int32_t lastScreen = -100;
    driver::PanelMarker lastMarker;
    double lastStar = -1;

};

GameHost::GameHost(const HostOptions& options, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(options)), simulated_(options.simulatedStartTicks.has_value()) {
    CsGlobals::resetAllCsGlobals();
    d->game = std::make_unique<Impl::Game>(d->services, *d->http, d->printer.get(), options.developer);
    if (d->printer) d->observer = std::make_unique<cli::Observer>(*d->printer);
    d->game->driver.isMobilePlatform = false;
    // An answer from a notification leaves work for the queue task.
    if (d->notifications) connect(d->notifications.get(), &DBusNotifications::answered, this, &GameHost::afterInput);
    d->rows = new DialogRowsModel(d->game->list, this);
    d->bubbleRows = new BubblesModel(d->game->bubbles, this);
    d->answerRows = new AnswersModel(d->game->dialogue, this);
    d->achievementsScreen = new AchievementsScreen(d->game->achievements, [this] { afterInput(); }, this);
    // The settings screen: a mode or font change recolours and resizes every screen; leaving it by
    // the back key or a swipe goes through the screen itself.
    d->settingsScreen = new SettingsScreen(d->game->settings, this);
    d->settingsScreen->afterInput = [this] { afterInput(); };
    d->game->settings.onAppearanceChanged = [this] { applyMode(); };
    d->game->navigation.closeSettings = [this] { d->game->settings.closeSettings(); };
    // "Запускать при входе" writes or removes the autostart entry (where the program installed one).
    d->game->settings.onStartAtLoginChanged = [](bool on) { setStartAtLogin(on); };
    setScreenSize(options.size.width(), options.size.height());
}

GameHost::~GameHost() {
    delete d->rows;
    delete d->bubbleRows;
    delete d->answerRows;
    delete d->achievementsScreen;
    delete d->settingsScreen;
    d->game.reset();
}

void GameHost::start() {
    d->game->driver.start();
    // The colour mode came with the saved game; the metrics follow this window, not the stored ones.
    CsGlobals::InitializePlatform();
    applyMode();
    if (simulated_) {
        focus();
        return;
    }
    // The first focus of the window starts the story's tasks (Lifecycle calls focus()).
    connect(d->frames.get(), &FrameHost::frameDone, this, &GameHost::sync);
    connect(&d->audio->player(), &QtVoicePlayer::changed, d->frames.get(), &FrameHost::wake);
    d->frames->start();
    afterInput();
}

QObject* GameHost::alerts() { return &d->alerts; }

Theme& GameHost::theme() { return d->theme; }

void GameHost::exposeTo(QQmlEngine& engine) {
    engine.rootContext()->setContextProperty(QStringLiteral("game"), this);
    engine.rootContext()->setContextProperty(QStringLiteral("theme"), &d->theme);
    engine.rootContext()->setContextProperty(QStringLiteral("alertQueue"), &d->alerts);
    engine.rootContext()->setContextProperty(QStringLiteral("achievementsScreen"), d->achievementsScreen);
    engine.rootContext()->setContextProperty(QStringLiteral("settingsScreen"), d->settingsScreen);
    engine.addImageProvider(QStringLiteral("tinted"), new TintedImages);
}

void GameHost::setWindow(QWindow* window) {
    d->vibration.setWindow(window);
    d->theme.followWindow(window);
}

QString GameHost::tinted(const QString& name, const QColor& tint) const { return TintedImages::address(name, tint); }

void GameHost::wake() {
    if (d->frames) d->frames->wake();
}

void GameHost::afterInput() {
    sync();
    // Input may have started something that moves: the loop looks again soon.
    wake();
}

void GameHost::sync() {
    auto& g = *d->game;
    if (d->observer) d->observer->check(&g.canvas, &g.driver);
    if (CsGlobals::currentDialog != d->lastScreen) {
        d->lastScreen = CsGlobals::currentDialog;
        if (d->printer) {
            cli::Event e = d->printer->make("screen");
            d->printer->print(e.num("current", CsGlobals::currentDialog));
        }
        emit screenChanged();
    }
    if (g.dialogue.revision != d->dialogueRevision) {
        d->dialogueRevision = g.dialogue.revision;
        emit headerChanged();
    }
    if (g.bubbles.overlay.revision != d->overlayRevision) {
        d->overlayRevision = g.bubbles.overlay.revision;
        emit overlayChanged();
    }
    if (g.viewers.revision != d->viewersRevision) {
        d->viewersRevision = g.viewers.revision;
        emit viewerChanged();
    }
    uint64_t voices = 0;
    for (const auto& [clip, control] : g.voices) voices += control->revision;
    if (voices != d->voicesRevision) {
        d->voicesRevision = voices;
        ++voiceTick_;
        emit voiceChanged();
    }
    d->settingsScreen->sync();
    if (d->theme.newAchievements() != g.driver.isNewAchievements()) d->theme.setNewAchievements(g.driver.isNewAchievements());
    if (!(g.driver.panelMarker == d->lastMarker) || g.driver.starOpacity != d->lastStar) {
        d->lastMarker = g.driver.panelMarker;
        d->lastStar = g.driver.starOpacity;
        emit badgeChanged();
    }
}

int GameHost::currentDialog() const { return CsGlobals::currentDialog; }
int GameHost::mode() const { return static_cast<int>(CsGlobals::mode); }
QString GameHost::partnerName() const { return qstr(d->game->dialogue.name); }
QString GameHost::partnerAvatar() const { return app::resourceUrl(d->game->dialogue.avatar); }
QString GameHost::status() const { return qstr(d->game->dialogue.status); }
bool GameHost::groupChat() const { return CsGlobals::currentDialog == driver::mainComposition::GroupChat; }
bool GameHost::badgeShown() const { return d->game->driver.panelMarker.shown; }
QString GameHost::badgeText() const { return qstr(d->game->driver.panelMarker.text); }
QString GameHost::badgeIcon() const { return app::resourceUrl(d->game->driver.panelMarker.sprite); }
double GameHost::starOpacity() const { return d->game->driver.starOpacity / 255.0; }
bool GameHost::overlayShown() const { return d->game->bubbles.overlay.shown; }
QString GameHost::overlayPicture() const {
    const auto& o = d->game->bubbles.overlay;
    return o.pictureFound ? app::resourceUrl(o.picture) : QString();
}
double GameHost::overlayOpacity() const { return d->game->bubbles.overlay.opacity; }
double GameHost::overlayScale() const { return d->game->bubbles.overlay.scaleX; }
QObject* GameHost::rows() const { return d->rows; }
QObject* GameHost::bubbles() const { return d->bubbleRows; }
QObject* GameHost::answers() const { return d->answerRows; }
SettingsScreen* GameHost::settingsScreen() const { return d->settingsScreen; }

QString GameHost::resourceUrl(const QString& name) const { return app::resourceUrl(name.toStdString()); }

namespace {
chat::playAudioMessage& voiceControl(std::map<std::string, std::unique_ptr<chat::playAudioMessage>>& voices,
                                     const QString& clip, double seconds) {
    auto& control = voices[clip.toStdString()];
    if (!control) control = std::make_unique<chat::playAudioMessage>(clip.toStdString(), seconds);
    return *control;
}
}  // namespace

QVariantMap GameHost::voiceState(const QString& clip, double seconds, int) {
    const chat::playAudioMessage& c = voiceControl(d->game->voices, clip, seconds);
    return {{QStringLiteral("icon"), qstr(c.icon)},
            {QStringLiteral("fill"), static_cast<double>(c.fill)},
            {QStringLiteral("remaining"), qstr(c.remaining)}};
}

void GameHost::tapVoice(const QString& clip, double seconds) {
    voiceControl(d->game->voices, clip, seconds).clickOnAudioMessage();
    afterInput();
}

bool GameHost::viewerOpen() const { return d->game->viewers.top() != nullptr; }

QVariantMap GameHost::viewer() const {
    const chat::ImageFullScreen* v = d->game->viewers.top();
    if (!v) return {};
    return {{QStringLiteral("picture"), v->pictureName.empty() ? QString() : app::resourceUrl(v->picture)},
            {QStringLiteral("width"), static_cast<double>(v->width)},
            {QStringLiteral("height"), static_cast<double>(v->height)},
            {QStringLiteral("strip"), static_cast<double>(v->stripHeight)},
            {QStringLiteral("elementWidth"), static_cast<double>(v->elementWidth)},
            {QStringLiteral("elementHeight"), static_cast<double>(v->elementHeight)},
            {QStringLiteral("x"), static_cast<double>(v->view.position.x)},
            {QStringLiteral("y"), static_cast<double>(v->view.position.y)},
            {QStringLiteral("scale"), static_cast<double>(v->view.scale)},
            {QStringLiteral("panel"), v->view.panelIsVisible},
            {QStringLiteral("depth"), static_cast<int>(d->game->viewers.viewers.size())}};
}

void GameHost::viewerTouchBegan(double x, double y, int taps) {
    if (chat::ImageFullScreen* v = d->game->viewers.top()) v->touchBegan(static_cast<float>(x), static_cast<float>(y), taps);
    afterInput();
}

void GameHost::viewerTouchMoved(double x, double y) {
    if (chat::ImageFullScreen* v = d->game->viewers.top()) v->touchMoved(static_cast<float>(x), static_cast<float>(y));
    afterInput();
}

void GameHost::viewerTouchEnded(double x, double y) {
    if (chat::ImageFullScreen* v = d->game->viewers.top()) v->touchEnded(static_cast<float>(x), static_cast<float>(y));
    afterInput();
}

void GameHost::closeViewer() {
    if (chat::ImageFullScreen* v = d->game->viewers.top()) v->close();
    afterInput();
}

void GameHost::touchBegan(double x, double y) { d->game->navigation.touchBegan(static_cast<float>(x), static_cast<float>(y)); }

void GameHost::touchEnded(double x, double y) {
    d->game->navigation.touchEnded(static_cast<float>(x), static_cast<float>(y));
    afterInput();
}

void GameHost::openRow(int origin) {
    d->game->list.tapRow(origin);
    afterInput();
}

void GameHost::answer(int index) {
    auto& g = *d->game;
    if (index < 0 || static_cast<size_t>(index) >= g.dialogue.answers.size()) return;
    const chat::AnswerButton button = g.dialogue.answers[static_cast<size_t>(index)];
    std::optional<int32_t> state;
    if (const auto it = CsGlobals::allCurrentChoices.find(button.dialog);
        it != CsGlobals::allCurrentChoices.end() && !it->second.empty()) {
        if (const auto a = it->second.begin()->second.find(button.text); a != it->second.begin()->second.end())
            state = a->second;
    }
    g.dialogue.tapAnswer(static_cast<size_t>(index));
    if (d->printer && state) {
        cli::Event e = d->printer->make("answer");
        d->printer->print(e.num("dialog", button.dialog).str("text", button.text).num("state", *state));
    }
    afterInput();
}

void GameHost::back() {
    if (CsGlobals::currentDialog < 0) return;
    d->game->dialogue.back();
    afterInput();
}

void GameHost::tapBubble(int index) {
    if (index >= 0) d->game->bubbles.tapBubble(static_cast<size_t>(index));
    afterInput();
}

void GameHost::tapReadMore(int index) {
    if (index >= 0) d->game->bubbles.tapReadMore(static_cast<size_t>(index));
}

void GameHost::tapAvatar(int index) {
    if (index >= 0) d->game->bubbles.tapAvatar(static_cast<size_t>(index));
    afterInput();
}

void GameHost::openPartnerPhoto() {
    d->game->viewers.openPh();
    afterInput();
}

void GameHost::historyScrolled(double y, double contentHeight) {
    d->game->bubbles.OnScrollChange(static_cast<float>(y), static_cast<float>(contentHeight));
}

void GameHost::historyReleased() {
    d->game->bubbles.OnDrop();
    afterInput();
}

void GameHost::loadOlder() {
    d->game->bubbles.pullLoad();
    afterInput();
}

void GameHost::openSettings() {
    d->game->settings.openSettings();
    afterInput();
}

void GameHost::openAchievements() {
    d->game->panel.openAchievements();
    afterInput();
}

void GameHost::stepBack() {
    // An open picture viewer is in front of every screen: the back key closes it first.
    if (d->game->viewers.top())
        closeViewer();
    else
        d->game->navigation.backKey();
    afterInput();
}

void GameHost::setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    auto& g = *d->game;
    g.list.screenWidth = g.bubbles.screenWidth = g.dialogue.screenWidth = width;
    g.list.screenHeight = g.bubbles.screenHeight = g.dialogue.screenHeight = height;
    // The layout metrics follow the window, as they follow the screen on a phone.
    platform::Device::Screen screen = d->device.screen();
    screen.width = width;
    screen.height = height;
    d->device.setScreen(screen);
    CsGlobals::InitializePlatform();
    g.viewers.screenWidth = width;
    g.viewers.screenHeight = height;
    g.navigation.setScreenWidth(width);
    if (CsGlobals::currentDialog == -1 && !g.list.rows.empty()) g.list.loadList();
}

void GameHost::applyMode() {
    auto& g = *d->game;
    d->theme.followStore();
    g.bubbles.useTemplates(CsGlobals::mode);
    g.dialogue.useTemplates(CsGlobals::mode);
    g.list.useTemplates(CsGlobals::mode);
    g.list.loadList();
    // A conversation in front is drawn again in the new mode and size.
    if (CsGlobals::currentDialog >= 0) g.dialogue.load(CsGlobals::currentDialog);
    emit modeChanged();
    afterInput();
}

void GameHost::advance(double seconds) {
    d->simulatedTime.advance(seconds);
    sync();
}

const platform::SimulatedNotifications& GameHost::recordedNotifications() const { return d->recordedNotifications; }

DBusNotifications* GameHost::desktopNotifications() const { return d->notifications.get(); }

void GameHost::pause() {
    d->game->driver.onPause(true);
    if (!d->printer) return;
    for (const auto& entry : d->game->driver.schedule) {
        cli::Event e = d->printer->make("notification");
        e.str("text", entry.Text).str("fire", entry.FireTime.toIso());
        d->printer->print(e.flag("sent", CsGlobals::pushNotification));
    }
}

void GameHost::focus() {
    d->game->driver.onFocus(true);
    afterInput();
}

void GameHost::background() {
    d->game->driver.onBackground();
    afterInput();
}

void GameHost::quit() { d->game->driver.onQuit(); }

}  // namespace parlevo::app
