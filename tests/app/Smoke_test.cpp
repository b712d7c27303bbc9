/*
 * Loads Main.qml from the resources; a failed load leaves no root object.
 */
#include <QQmlApplicationEngine>
#include <gtest/gtest.h>

TEST(AppSmoke, MainWindowLoads) {
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    EXPECT_FALSE(engine.rootObjects().isEmpty());
}
