#include "AppMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "AppLog.h"
#include "GameHost.h"
#include "driver/CsGlobals.h"
#include "services/Autostart.h"
#include "services/DBusNotifications.h"
#include "services/Lifecycle.h"
#include "services/SessionBus.h"
#include "services/SingleInstance.h"
#include "services/Tray.h"
#include "services/QtAudio.h"
#include "platform/Device.h"
#include "platform/Log.h"

namespace parlevo::app {
namespace {

// The text font is chosen, not left to the machine: both families cover Cyrillic.
void chooseFont(QGuiApplication& app) {
    const QStringList families = QFontDatabase::families();
    for (const QString& f : {QStringLiteral("Roboto"), QStringLiteral("Noto Sans")}) {
        if (families.contains(f)) {
            QFont font(f);
            font.setPixelSize(16);
            app.setFont(font);
            return;
        }
    }
    platform::Log::warning("Neither Roboto nor Noto Sans is installed; the text uses the system font");
}

// The story and its media: installed next to the program (bin/../share/parlevo), else the folder
// of the source tree this program was built from.
QString defaultAssets() {
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/parlevo"));
    if (QFileInfo(installed + QStringLiteral("/story")).isDir()) return installed;
    return QStringLiteral(PARLEVO_BUNDLED_ASSETS);
}

}  // namespace

int run(int argc, char** argv) {
    selectMediaBackend();
    // A QApplication, for the tray icon's menu.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Parlevo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Parlevo"));
    QGuiApplication::setDesktopFileName(QStringLiteral(PARLEVO_APP_ID));
    // Every way out goes through the Lifecycle, which saves first; a window hidden to the tray or a
    // closed tray menu ends nothing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Parlevo: a story told as a chat messenger"));
    cli.addHelpOption();
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("The story and its media."), QStringLiteral("DIR"),
                                    defaultAssets());
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Where the game keeps its files."), QStringLiteral("DIR"));
    const QCommandLineOption events(QStringLiteral("events"), QStringLiteral("Print what happens as JSON lines."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size (default 432x768)."), QStringLiteral("WxH"),
                                  QStringLiteral("432x768"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("The whole log on stderr."));
    const QCommandLineOption developer(QStringLiteral("developer"), QStringLiteral("Offer the developer jump."));
    const QCommandLineOption hidden(QStringLiteral("hidden"),
                                    QStringLiteral("Start in the system tray, the window hidden (shown where there is no tray)."));
    cli.addOptions({assets, data, events, size, developer, verbose, hidden});
    cli.process(app);

    HostOptions options;
    options.assets = cli.value(assets).toStdString();
    options.data = cli.value(data).toStdString();
    options.events = cli.isSet(events);
    options.developer = cli.isSet(developer);
    const QStringList wh = cli.value(size).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
    const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    if (!okW || !okH || w < 200 || h < 300 || w > 10000 || h > 10000) {
        std::fprintf(stderr, "parlevo: --size takes WxH, at least 200x300, not \"%s\"\n", qPrintable(cli.value(size)));
        return 2;
    }
    options.size = QSize(w, h);

    const std::filesystem::path dataFolder =
        options.data.empty() ? platform::DesktopDevice::defaultDataFolder() : options.data;
    std::error_code made;
    std::filesystem::create_directories(dataFolder, made);
    AppLog log(dataFolder, cli.isSet(verbose));
    platform::Log::info("The story and its media come from " + options.assets.string());
    // The bus is asked in the background; the lock file alone decides who plays on the folder.
    SessionBus bus;
    // A second start on the same folder brings the running game's window back instead.
    SingleInstance instance(dataFolder);
    if (instance.claim() == SingleInstance::Claim::Elsewhere) {
        bus.waitUntilKnown();
        instance.useBus(bus.connection());
        std::fprintf(stderr, "parlevo: the game is already running on %s%s\n", dataFolder.c_str(),
                     bus.connection().isConnected() ? "; its window comes back" : "");
        return 0;
    }

    // Minimising pauses the story, restoring resumes it; every way out saves first. With a system tray
    // and background play on, closing the window sends it to the tray, where the game plays on, and
    // the tray brings it back. A termination signal from here on is kept until the event loop runs,
    // and then saves.
    std::unique_ptr<GameHost> host;
    Lifecycle lifecycle;
    lifecycle.catchTerminationSignals();
    lifecycle.onPause = [&host] {
        if (host) host->pause();
    };
    lifecycle.onFocus = [&host] {
        if (host) host->focus();
    };
    lifecycle.onBackground = [&host] {
        if (host) host->background();
    };
    lifecycle.onQuit = [&host] {
        if (host) host->quit();
    };
    // Qt looks for a tray over the bus: not before the bus is known.
    lifecycle.trayAvailable = [&bus] { return bus.known() && QSystemTrayIcon::isSystemTrayAvailable(); };

    chooseFont(app);
    app.setWindowIcon(QIcon(QString::fromStdString((options.assets / "app_icon_large.png").string())));

    try {
        host = std::make_unique<GameHost>(options);
        host->start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parlevo: %s\n", e.what());
        return 2;
    }

    // The login entry follows the stored switch; the settings change it through setStartAtLogin.
    std::optional<Autostart> autostart;
    if (const auto configHome = Autostart::defaultConfigHome()) {
        autostart.emplace(*configHome, QCoreApplication::applicationFilePath().toStdString());
        autostart->apply(driver::CsGlobals::startAtLogin);
    }
    struct Installed {
        explicit Installed(const Autostart* a) { useAutostart(a); }
        ~Installed() { useAutostart(nullptr); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    } installedAutostart(autostart ? &*autostart : nullptr);

    // What needs the bus starts once it is known and the window's first frame is drawn (or no window
    // is shown): the name a second start calls, the notifications, the tray icon (which waits for a
    // tray that comes later, a desktop panel starting after the game). Some of it asks the bus and
    // waits for the answer inside Qt.
    std::unique_ptr<Tray> tray;
    bool startHidden = false;
    bool frameDrawn = false;
    const auto useBus = [&] {
        if (tray || !bus.known() || !(frameDrawn || startHidden)) return;
        instance.useBus(bus.connection());
        if (DBusNotifications* notifications = host->desktopNotifications()) notifications->useBus(bus.connection());
        tray = std::make_unique<Tray>(lifecycle, app.windowIcon());
        tray->show();
    };
    QObject::connect(&bus, &SessionBus::ready, &app, useBus);
    QObject::connect(&instance, &SingleInstance::activationRequested, &lifecycle, &Lifecycle::restore);
    if (DBusNotifications* notifications = host->desktopNotifications())
        QObject::connect(notifications, &DBusNotifications::activated, &lifecycle, &Lifecycle::restore);
    // Starting in the tray needs to know whether there is one; the window is not shown anyway.
    if (cli.isSet(hidden)) bus.waitUntilKnown();
    startHidden = cli.isSet(hidden) && lifecycle.trayAvailable();
    if (cli.isSet(hidden) && !startHidden) platform::Log::info("There is no system tray to start in: the window is shown");

    host->onQuitRequested = [&lifecycle] { lifecycle.quit(); };
    QQmlApplicationEngine engine;
    host->exposeTo(engine);
    engine.setInitialProperties(
        {{QStringLiteral("width"), w}, {QStringLiteral("height"), h}, {QStringLiteral("visible"), !startHidden}});
    engine.load(QUrl(QStringLiteral("qrc:/Parlevo/Main.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow*>(engine.rootObjects().first());
    if (!window) return 2;
    const auto drawn = [&] {
        if (frameDrawn) return;
        frameDrawn = true;
        useBus();
    };
    if (auto* quick = qobject_cast<QQuickWindow*>(window))
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, &app,
            [&] {
                platform::Log::info("The window's first frame is drawn");
                drawn();
            },
            Qt::SingleShotConnection);
    // A window minimised before it drew anything still gets its notifications and tray icon.
    QTimer::singleShot(std::chrono::seconds(3), &app, drawn);
    useBus();
    host->setWindow(window);
    lifecycle.watch(window);
    if (startHidden) lifecycle.startInBackground();
    return app.exec();
}

}  // namespace parlevo::app
