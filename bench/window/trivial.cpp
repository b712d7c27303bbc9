// The floor the window's start-up is held against: a Qt Quick Controls window with one label, in the
// same style as the game's, measured from process start to its first frame.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

#include "Probe.h"

int main(int argc, char** argv) {
    using namespace parlevo::bench;
    const int64_t mainAt = nowNs();
    QGuiApplication app(argc, argv);
    const int64_t appAt = nowNs();
    int64_t windowAt = 0, loadedAt = 0;
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    FrameProbe* probe = nullptr;
    whenWindowAppears([&](QQuickWindow* window) {
        windowAt = nowNs();
        probe = new FrameProbe(window, {}, &app);
        probe->onFrame = [&, probe](size_t i) {
            if (i != 0) return;
            std::string source;
            const double ms = msSinceProcessStart(probe->frame(0).swapped, &source);
            std::printf("mode=trivial start_ms=%.1f rss_kb=%ld main_ms=%.1f app_ms=%.1f window_ms=%.1f loaded_ms=%.1f clock=%s\n", ms,
                        probe->readyRssKb(), msSinceProcessStart(mainAt), msSinceProcessStart(appAt), msSinceProcessStart(windowAt),
                        msSinceProcessStart(loadedAt), source.c_str());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        };
    });
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bench/Trivial.qml")));
    loadedAt = nowNs();
    if (engine.rootObjects().isEmpty()) return 2;
    return app.exec();
}
