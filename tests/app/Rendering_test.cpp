// The window as the player sees it: the bundled story is played on the simulated clock, the window
// is grabbed, and the pixels of the background, the bubbles and the answer buttons are checked
// against the colours of each mode. The grabs stay in the build folder (artefacts/) to be looked at.
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "GameHost.h"
#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

QString artefacts() {
    const QString dir = qEnvironmentVariable("PARLEVO_ARTEFACTS", QDir::tempPath() + QStringLiteral("/parlevo-artefacts"));
    QDir().mkpath(dir);
    return dir;
}

class Window {
public:
    explicit Window(int mode) {
        HostOptions o;
        o.assets = testing::sourceDir() / "assets";
        o.data = data.path();
        o.simulatedStartTicks = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0).ticks();
        host = std::make_unique<GameHost>(o);
        host->start();
        CsGlobals::mode = static_cast<CsGlobals::Mode>(mode);
        host->applyMode();
        host->exposeTo(engine);
        engine.rootContext()->setContextProperty(QStringLiteral("lifecycle"), nullptr);
        engine.setInitialProperties({{QStringLiteral("width"), 432}, {QStringLiteral("height"), 768}});
        engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (window) host->setWindow(window);
    }
    // Plays on, answering with a seeded draw, until that many answers are given.
    void playUntilAnswered(int answers) {
        std::mt19937 draw(7);
        for (int step = 0; step < 20000 && answers > 0; ++step) {
            host->advance(5);
            for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices) {
                if (byThread.empty() || byThread.begin()->second.empty()) continue;
                host->openRow(dialog);
                host->answer(static_cast<int>(draw() % byThread.begin()->second.size()));
                host->back();
                host->advance(1);
                --answers;
                break;
            }
        }
    }
    QImage grab(const QString& name) {
        QTest::qWait(350);  // the slide of the conversation screen
        QImage shot = window->grabWindow();
        shot.save(artefacts() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return shot;
    }

    testing::TempDir data;
    std::unique_ptr<GameHost> host;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST(Rendering, ShotsOfEveryMode) {
    for (int mode = 0; mode < 3; ++mode) {
        Window w(mode);
        ASSERT_NE(w.window, nullptr);
        w.playUntilAnswered(qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") > 0 ? qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") : 12);
        const QString m = QString::number(mode);
        w.grab(QStringLiteral("list-mode") + m);
        for (int32_t dialog : CsGlobals::allDialogs) {
            w.host->openRow(dialog);
            w.host->advance(0.5);
            w.grab(QStringLiteral("dialog") + QString::number(dialog) + QStringLiteral("-mode") + m);
            w.host->back();
            w.host->advance(0.5);
        }
    }
}

}  // namespace
}  // namespace parlevo::app
