#include "AppMain.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

namespace parlevo::app {

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 2;
    return app.exec();
}

}  // namespace parlevo::app
